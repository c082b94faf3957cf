// How a run goes through one category: whether it may, whether Windows
// Update holds it, the recycle bin or the folders one by one, each with the
// settings in force when it is reached. The status scan, the clean run and
// the preview give their own work for each way; the order of the questions
// and the folder rules live here once.
#pragma once

#include <functional>
#include <string>

#include "core/settings_model.h"
#include "engine/categories.h"
#include "runs/shared_state.h"

namespace tidora {

// The way handle_category took.
enum class CategoryWay {
    needs_administrator, // refused: the category needs rights this process lacks
    held,                // left alone: Windows Update is at work on its folder
    recycle_bin,         // the recycle bin's work ran
    folders,             // the folders' work ran, for each or up to a stop
};

// A run's work for each way. A way whose work is not given is not a stop:
// without `needs_administrator` a category that needs the rights is handled
// as any other (the scan measures what it may not clean), and so on.
struct CategoryWork {
    // The category needs an administrator and the state's process is none.
    std::function<void()> needs_administrator;
    // Windows Update holds the category; `hold_key` is the catalogue key of
    // the line that says why (category_hold_key).
    std::function<void(const std::string& hold_key)> held;
    // Once the category is neither refused nor held, before the recycle bin
    // or the first folder.
    std::function<void()> begin;
    std::function<void()> recycle_bin;
    // One folder, with the settings in force as the run reaches it: a
    // settings change applies from the next folder on. Returns false to stop
    // before the next folder.
    std::function<bool(const CategoryFolder& folder, const SettingsModel& settings)> folder;
    // A folder whose own check (CategoryFolder::in_use) says that it is in
    // use, in place of `folder`. Without it the check is not asked at all:
    // measuring a folder in use is harmless.
    std::function<void(const CategoryFolder& folder)> folder_in_use;
    // The same for folders that a running program holds (those with a
    // CategoryFolder::program), told once per program and category however
    // many of its folders are left.
    std::function<void(const std::string& program)> program_running;
    // A line on what stood in the way of finding the category's folders (a
    // browser's list of profiles that cannot be used), before its folders.
    std::function<void(const std::string& line)> warning;
};

// Goes through `category` for a run over `state` (its rights, its settings)
// and says which way it took. The folders are the category's own, then those
// its `find_folders` finds as the run reaches it. A scan, a clean and a preview all go through
// here; a front that has no SharedState of its own builds one, as tidora-cli
// does for its scan and its clean.
CategoryWay handle_category(const SharedState& state, const Category& category,
                            const CategoryWork& work);

} // namespace tidora
