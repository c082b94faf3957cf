// settings.json as two processes share it: the window and tidora-cli both
// save it, the one perhaps while the other cleans. Each read, change and
// write of the file is one step under a lock across processes, so neither
// loses what the other has just written, and the counters of cleaning
// (lifetime_freed, last_cleaned) are always taken as the file has them
// rather than as this process read them at start-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/settings_model.h"

namespace tidora {

// The longest a save waits for another process's save to end. Such a save
// holds the lock only to read and write one small file; one that holds it
// longer is stalled, and the save goes ahead without the lock rather than
// leaving the window hanging.
inline constexpr auto SETTINGS_LOCK_WAIT = std::chrono::seconds(5);

// What a save wrote, or would have written.
struct SettingsSave {
    SettingsModel model;
    // The file could not be written. `model` then still holds everything for
    // the next save, the counters of its cleans among them (unsaved_freed),
    // and the user is to be told (unsaved_settings_warning).
    bool failed = false;
};

// Writes `model` to settings.json, with its counters replaced by those the
// file holds now, which may have grown through another process's clean, plus
// the model's unsaved ones. Everything else is written from `model`. Where
// the file is missing, unreadable or unusable, `model`'s own counters are
// written. Returns the model as written.
SettingsSave save_settings_keeping_counters(SettingsModel model);

// The end of a clean run: adds `freed` bytes and the time `when`, with the
// model's unsaved counters, to the counters as settings.json holds them now,
// and writes them back into the file's own object, which otherwise stays as
// it is, so that the selection, exclusions and thresholds another process
// saved meanwhile stand. Where the file is missing, unreadable or unusable,
// `model` is written with its own counters plus the run's. Returns `model`
// with the counters written; when the write fails, the run's part stays
// unsaved in it for the next save. A scheduled clean passes the time it was
// decided (`scheduled_at`), which is stored as last_auto_clean in the same
// write.
SettingsSave save_clean_counters(
    SettingsModel model, std::uint64_t freed, const std::string& when,
    std::optional<std::chrono::system_clock::time_point> scheduled_at = std::nullopt);

} // namespace tidora
