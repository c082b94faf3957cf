#include "runs/category_dispatch.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/windows_update.h"

namespace tidora {
namespace {

// One folder; false to stop before the next. The in-use check runs just
// before the folder is cleaned, not when the run starts: a browser closed
// meanwhile has its cache cleaned.
bool handle_folder(const SharedState& state, const CategoryFolder& folder, const CategoryWork& work,
                   std::vector<std::string>& programs_told) {
    const bool held_by_program = !folder.program.empty();
    const bool asked = held_by_program ? bool(work.program_running) : bool(work.folder_in_use);
    if (asked && folder.in_use && folder.in_use()) {
        if (!held_by_program) {
            work.folder_in_use(folder);
        } else if (std::find(programs_told.begin(), programs_told.end(), folder.program) ==
                   programs_told.end()) {
            programs_told.push_back(folder.program);
            work.program_running(folder.program);
        }
        return true;
    }
    // Read per folder, so a settings commit applies from the next one on.
    const std::shared_ptr<const SettingsModel> settings = state.settings();
    return !work.folder || work.folder(folder, *settings);
}

void handle_folders(const SharedState& state, const Category& category, const CategoryWork& work) {
    std::vector<std::string> programs_told;
    for (const CategoryFolder& folder : category.folders) {
        if (!handle_folder(state, folder, work, programs_told))
            return;
    }
    if (!category.find_folders)
        return;
    const FoundFolders found = category.find_folders();
    if (work.warning) {
        for (const std::string& line : found.warnings)
            work.warning(line);
    }
    for (const CategoryFolder& folder : found.folders) {
        if (!handle_folder(state, folder, work, programs_told))
            return;
    }
}

} // namespace

CategoryWay handle_category(const SharedState& state, const Category& category,
                            const CategoryWork& work) {
    if (work.needs_administrator && needs_administrator(category, state.admin)) {
        work.needs_administrator();
        return CategoryWay::needs_administrator;
    }
    if (work.held) {
        // Asked only where a hold matters: it may ask the system.
        if (const std::string hold = category_hold_key(category.key); !hold.empty()) {
            work.held(hold);
            return CategoryWay::held;
        }
    }
    if (work.begin)
        work.begin();
    if (category.action == CategoryAction::empty_recycle_bin) {
        if (work.recycle_bin)
            work.recycle_bin();
        return CategoryWay::recycle_bin;
    }
    handle_folders(state, category, work);
    return CategoryWay::folders;
}

} // namespace tidora
