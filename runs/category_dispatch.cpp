#include "runs/category_dispatch.h"

#include <memory>

#include "engine/windows_update.h"

namespace tidora {
namespace {

// One folder; false to stop before the next. The in-use check runs just
// before the folder is cleaned, not when the run starts: a browser closed
// meanwhile has its cache cleaned.
bool handle_folder(const SharedState& state, const CategoryFolder& folder,
                   const CategoryWork& work) {
    if (work.folder_in_use && folder.in_use && folder.in_use()) {
        work.folder_in_use(folder);
        return true;
    }
    // Read per folder, so a settings commit applies from the next one on.
    const std::shared_ptr<const SettingsModel> settings = state.settings();
    return !work.folder || work.folder(folder, *settings);
}

void handle_folders(const SharedState& state, const Category& category, const CategoryWork& work) {
    for (const CategoryFolder& folder : category.folders) {
        if (!handle_folder(state, folder, work))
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
        if (!handle_folder(state, folder, work))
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
