// What the tests of the scheduled clean share: settings that choose it, a
// moved engine clock and files of a given age, in a RunsEnvironment.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/settings_model.h"
#include "engine/categories.h"
#include "engine/clock.h"
#include "runs/scheduled_clean.h"
#include "tests/runs/runs_test_support.h"

namespace tidora::testing {

using SystemClock = std::chrono::system_clock;

// Moves the engine's now, which the walks' age rule and the schedule read:
// a file's change time follows the real clock and cannot be set back, so
// only a later now makes a file old.
struct EngineClockAt {
    explicit EngineClockAt(SystemClock::time_point at) {
        set_engine_clock([at] { return at; });
    }
    ~EngineClockAt() { set_engine_clock({}); }
    EngineClockAt(const EngineClockAt&) = delete;
    EngineClockAt& operator=(const EngineClockAt&) = delete;
};

// The free space the scheduled clean sees, for as long as it lives.
struct FreeSpaceAt {
    explicit FreeSpaceAt(std::optional<std::uint64_t> bytes) {
        set_free_space_probe([bytes] { return bytes; });
    }
    ~FreeSpaceAt() { set_free_space_probe({}); }
    FreeSpaceAt(const FreeSpaceAt&) = delete;
    FreeSpaceAt& operator=(const FreeSpaceAt&) = delete;
};

// A file of `bytes` bytes last changed at `when`.
inline void write_file_at(const fs::path& path, std::size_t bytes, SystemClock::time_point when) {
    write_file(path, bytes);
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

// Settings that clean the temporary folder alone on a schedule, keeping no
// file for its age unless the scheduled clean does.
inline void write_scheduled_settings(const RunsEnvironment& env, const std::string& period,
                                     std::int64_t low_space_gb,
                                     std::optional<SystemClock::time_point> last,
                                     std::int64_t lifetime_freed = 7) {
    SettingsModel settings =
        settings_selecting(build_categories(Elevation::standard), {"user_temp"});
    settings.auto_clean = period;
    settings.auto_clean_low_space_gb = low_space_gb;
    settings.last_auto_clean = last;
    settings.lifetime_freed = lifetime_freed;
    env.write_settings(write_settings(settings).dump(2));
}

} // namespace tidora::testing
