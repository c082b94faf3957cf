// What the interface thread shares with the scan and clean workers.
//
// Workers keep this object alive through a shared_ptr, so a scan or a clean
// run that is still going when the window closes never touches freed state.
// Every field is safe by construction: the category list and the settings are
// immutable snapshots replaced whole, the run mark is an atomic, and the sizes
// and the settings file each sit behind a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/settings_model.h"
#include "engine/categories.h"
#include "runs/ui_queue.h"

namespace tidora {

// An immutable value that can be replaced whole while readers keep the one
// they took.
template <typename T> class Snapshot {
public:
    explicit Snapshot(T value = {}) : value_(std::make_shared<const T>(std::move(value))) {}
    std::shared_ptr<const T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        auto replacement = std::make_shared<const T>(std::move(value));
        std::lock_guard lock(mutex_);
        value_ = std::move(replacement);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> value_;
};

class SharedState {
public:
    SharedState(std::vector<Category> categories, bool admin, SettingsModel settings);

    UiQueue ui_queue;
    Snapshot<std::vector<Category>> categories;
    std::atomic<bool> is_cleaning{false};
    const bool admin;
    // An administrator's runs are elevated runs: the engine trusts the
    // folders it is given only as far as an elevated process may.
    Elevation elevation() const { return admin ? Elevation::elevated : Elevation::standard; }

    // Posts a "log" line; any thread, never blocks.
    void log(const std::string& message, const std::string& tag = "info");
    void post(UiMessage message) { ui_queue.post(std::move(message)); }

    // The settings in force. A reader keeps the record it took, whole, while
    // the interface thread replaces it.
    std::shared_ptr<const SettingsModel> settings() const { return settings_.get(); }
    // Changes the settings as one step: two changes from different threads
    // never lose each other's part.
    void update_settings(const std::function<void(SettingsModel&)>& change);
    bool is_selected(const std::string& key) const { return settings()->is_selected(key); }

    // Writes the settings in force to settings.json, but with the counters
    // of cleaning as the file holds them now, which another process's clean
    // may have raised (save_settings_keeping_counters); the settings in force
    // take those counters too, and the lifetime line is told when they
    // changed. Saves from several threads never interleave, and each file
    // holds one consistent record. False when the file could not be written.
    bool save_settings_file();

    // The end of a clean run: adds `freed` bytes and the time `when` to the
    // counters as settings.json holds them, saves them there
    // (save_clean_counters) and takes them into the settings in force.
    void record_clean(std::uint64_t freed, const std::string& when);

    // The sizes of the last scan, by category key.
    void set_category_size(const std::string& key, std::uint64_t bytes);
    std::optional<std::uint64_t> category_size(const std::string& key) const;

private:
    // Held by update_settings, save_settings_file and record_clean, so a save
    // never writes a record that a change is about to replace. Other
    // processes are kept apart by the lock file of settings_store.
    std::mutex settings_mutex_;
    Snapshot<SettingsModel> settings_;

    mutable std::mutex sizes_mutex_;
    std::map<std::string, std::uint64_t> category_sizes_;
};

} // namespace tidora
