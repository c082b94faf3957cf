/*
 * Keeps what the window thread and the scan and clean workers share, and gathers it into the
 * settings file. Selection flags sit in a map whose entries are fixed at construction, so lookups
 * need no lock and only the atomic values change. Sizes have a mutex apart from the settings one,
 * because save_settings_file holds the latter while it writes: a scan storing a size does not wait
 * for that. The getters here return copies, so callers hold no reference into guarded data.
 */
#include "app/shared_state.h"

#include <algorithm>
#include <limits>

#include "core/app_constants.h"
#include "core/messages.h"
#include "core/theme.h"

namespace tidora {

SharedState::SharedState(const std::vector<std::string>& category_keys, bool admin_rights)
    : admin(admin_rights), category_keys_(category_keys) {
    for (const std::string& key : category_keys_)
        selected_.emplace(key, std::make_unique<std::atomic<bool>>(false));
}

void SharedState::log(const std::string& message, const std::string& tag) {
    ui_queue.post(LogMessage{message, tag});
}

bool SharedState::is_selected(const std::string& key) const {
    auto it = selected_.find(key);
    return it != selected_.end() && it->second->load();
}

void SharedState::set_selected(const std::string& key, bool selected) {
    if (auto it = selected_.find(key); it != selected_.end())
        it->second->store(selected);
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

SharedState::Lifetime SharedState::lifetime() const {
    std::lock_guard lock(settings_mutex_);
    return lifetime_;
}

void SharedState::set_lifetime(Lifetime lifetime) {
    std::lock_guard lock(settings_mutex_);
    lifetime_ = std::move(lifetime);
}

void SharedState::record_clean(std::uint64_t freed, std::string when) {
    std::lock_guard lock(settings_mutex_);
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // Caps the sum at the signed maximum instead of overflowing: with 10 bytes of room left, a run
    // that freed 25 adds 10. A negative total counts as 0 here, so the subtraction itself cannot
    // overflow.
    std::uint64_t room = static_cast<std::uint64_t>(max - std::max<std::int64_t>(0, lifetime_.freed));
    lifetime_.freed += static_cast<std::int64_t>(std::min(freed, room));
    lifetime_.last_cleaned = std::move(when);
}

void SharedState::set_last_normal_geometry(const WindowGeometry& geometry) {
    std::lock_guard lock(settings_mutex_);
    last_normal_geometry_ = geometry;
}

std::optional<WindowGeometry> SharedState::last_normal_geometry() const {
    std::lock_guard lock(settings_mutex_);
    return last_normal_geometry_;
}

void SharedState::set_settings(Settings settings) {
    std::lock_guard lock(settings_mutex_);
    settings_ = std::move(settings);
}

Settings SharedState::settings() const {
    std::lock_guard lock(settings_mutex_);
    return settings_;
}

void SharedState::save_settings_file() {
    // Held until the file is written. The mutex is not recursive, so the fields are read directly
    // below; calling lifetime() or settings() here would lock it twice.
    std::lock_guard lock(settings_mutex_);
    Settings selected = Settings::object();
    for (const std::string& key : category_keys_)
        selected[key] = is_selected(key);
    // Replaced whole, so a key that is not in category_keys_ drops out of this object, while
    // unknown keys beside it stay.
    settings_["selected_categories"] = std::move(selected);
    settings_["lifetime_freed"] = lifetime_.freed;
    settings_["last_cleaned"] = lifetime_.last_cleaned;
    settings_["language"] = std::string(CURRENT_LANG());
    settings_["theme"] = std::string(CURRENT_THEME());
    settings_["exclusions"] = *exclusions.get();
    settings_["threshold_yellow_mb"] = threshold_yellow.load() / BYTES_PER_MB;
    settings_["threshold_red_mb"] = threshold_red.load() / BYTES_PER_MB;
    // Without a recorded geometry, a window_geometry already in the settings object stays as it
    // is.
    if (last_normal_geometry_)
        settings_["window_geometry"] = geometry_to_json(*last_normal_geometry_);
    save_settings(settings_);
}

} // namespace tidora
