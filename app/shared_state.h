// The part of the controller's state that worker threads share.
//
// Workers keep this object alive through a shared_ptr, so a scan or a clean
// run that is still going when the window closes never touches freed state.
// Every field is safe by construction: lists are immutable snapshots replaced
// whole, flags and thresholds are atomics, and the rest sits behind one lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_queue.h"
#include "core/settings_file.h"
#include "engine/categories.h"
#include "engine/exclusions.h"
#include "window/window_frame.h"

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
    // `category_keys` fixes the selection flags for the life of the state.
    SharedState(const std::vector<std::string>& category_keys, bool admin);

    UiQueue ui_queue;
    Snapshot<std::vector<Category>> categories;
    Snapshot<ExclusionList> exclusions;
    std::atomic<std::int64_t> threshold_yellow{0};
    std::atomic<std::int64_t> threshold_red{0};
    std::atomic<bool> is_cleaning{false};
    const bool admin;

    // Posts a "log" line; any thread, never blocks.
    void log(const std::string& message, const std::string& tag = "info");
    void post(UiMessage message) { ui_queue.post(std::move(message)); }

    // Selection flags, mirrored from the check buttons' Tcl variables (which
    // own them) so that workers can read them. Unknown keys read false.
    bool is_selected(const std::string& key) const;
    void set_selected(const std::string& key, bool selected);
    const std::vector<std::string>& category_keys() const { return category_keys_; }

    // The sizes of the last scan, by category key.
    void set_category_size(const std::string& key, std::uint64_t bytes);
    std::optional<std::uint64_t> category_size(const std::string& key) const;

    // Lifetime counters.
    struct Lifetime {
        std::int64_t freed = 0;
        std::string last_cleaned;
    };
    Lifetime lifetime() const;
    void set_lifetime(Lifetime lifetime);
    // Adds `freed` and stamps `when`, as one step.
    void record_clean(std::uint64_t freed, std::string when);

    // The window's last normal geometry, written as window_geometry.
    void set_last_normal_geometry(const WindowGeometry& geometry);
    std::optional<WindowGeometry> last_normal_geometry() const;

    // The settings object as read at start-up; unknown keys live on in it.
    void set_settings(Settings settings);
    Settings settings() const;

    // Fills the settings object from the fields and writes the file, as one
    // step under one lock, so two saves never interleave and each file holds
    // one consistent state.
    void save_settings_file();

private:
    std::vector<std::string> category_keys_;
    std::map<std::string, std::unique_ptr<std::atomic<bool>>> selected_;

    mutable std::mutex sizes_mutex_;
    std::map<std::string, std::uint64_t> category_sizes_;

    mutable std::mutex settings_mutex_; // guards the fields below and the file
    Settings settings_ = Settings::object();
    Lifetime lifetime_;
    std::optional<WindowGeometry> last_normal_geometry_;
};

} // namespace tidora
