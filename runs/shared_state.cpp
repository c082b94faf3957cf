/*
 * Holds the settings and sizes that threads share. Changes, saves and clean records each read,
 * compute and replace the settings under settings_mutex_, so none overwrites another's result.
 * Readers go through the snapshot's own short lock and do not wait for a file write in progress.
 */
#include "runs/shared_state.h"

#include "core/settings_store.h"

namespace tidora {

SharedState::SharedState(std::vector<Category> category_list, bool admin_rights,
                         SettingsModel settings)
    : categories(std::move(category_list)), admin(admin_rights), settings_(std::move(settings)) {}

void SharedState::log(const std::string& message, const std::string& tag) {
    ui_queue.post(LogMessage{message, tag});
}

// `change` works on a copy, so the settings in force stand if it throws. It runs under
// settings_mutex_ and must not call update_settings, save_settings_file or record_clean, which
// would lock it again.
void SharedState::update_settings(const std::function<void(SettingsModel&)>& change) {
    std::lock_guard lock(settings_mutex_);
    SettingsModel changed = *settings_.get();
    change(changed);
    settings_.set(std::move(changed));
}

bool SharedState::save_settings_file() {
    std::lock_guard lock(settings_mutex_);
    std::shared_ptr<const SettingsModel> current = settings_.get();
    SettingsSave save = save_settings_keeping_counters(*current);
    if (save.failed)
        log(unsaved_settings_warning(), "warn");
    // Must come before save.model is moved from; `current` still holds the record from before the
    // save.
    const bool counters_changed = save.model.lifetime_freed != current->lifetime_freed ||
                                  save.model.last_cleaned != current->last_cleaned;
    // Taken even when the counters stand: what a failed save left unsaved
    // goes with the next one.
    settings_.set(std::move(save.model));
    if (counters_changed)
        post(LifetimeUpdatedMessage{});
    return !save.failed;
}

void SharedState::record_clean(std::uint64_t freed, const std::string& when) {
    std::lock_guard lock(settings_mutex_);
    SettingsSave save = save_clean_counters(*settings_.get(), freed, when);
    if (save.failed)
        log(unsaved_settings_warning(), "warn");
    settings_.set(std::move(save.model));
}

void SharedState::set_category_size(const std::string& key, std::uint64_t bytes) {
    std::lock_guard lock(sizes_mutex_);
    category_sizes_[key] = bytes;
}

std::optional<std::uint64_t> SharedState::category_size(const std::string& key) const {
    std::lock_guard lock(sizes_mutex_);
    auto it = category_sizes_.find(key);
    if (it == category_sizes_.end())
        return std::nullopt;
    return it->second;
}

} // namespace tidora
