#include "runs/category_dispatch.h"

#include <memory>

#include "engine/windows_update.h"

namespace tidora {
namespace {

void handle_folders(const SharedState& state, const Category& category, const CategoryWork& work) {
    for (const CategoryFolder& folder : category.folders) {
        if (work.folder_in_use && folder.in_use && folder.in_use()) {
            work.folder_in_use(folder);
            continue;
        }
        // Read per folder, so a settings commit applies from the next one on.
        const std::shared_ptr<const SettingsModel> settings = state.settings();
        if (work.folder && !work.folder(folder, *settings))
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
