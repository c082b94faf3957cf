// Cleaning on its own: the system starts one task a day, and this decides
// whether that day's start cleans. A clean is due when the chosen period has
// passed since the last scheduled clean, or when the drive of the user's
// temporary folder runs low on free space.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_model.h"
#include "engine/categories.h"
#include "platform/scheduler.h"

namespace tidora {

// GB as the settings count them.
inline constexpr std::uint64_t BYTES_PER_GB = 1024ull * 1024 * 1024;

// A scheduled clean keeps at least the files of the last day, whatever the
// keep-recent setting: nobody watches it start, and a program running then
// (an installer unpacking, a build) must not lose its temporary files.
inline constexpr int SCHEDULED_KEEP_RECENT_HOURS = 24;

// How much sooner than its full period a scheduled clean is due. The daily
// task starts at about the same hour each day, but a few seconds earlier or
// later, or hours later when it catches up a day the machine was off; with
// the full period a daily clean would fall to every other day whenever
// today's start came a little earlier than yesterday's.
inline constexpr std::chrono::hours SCHEDULE_GRACE{12};

// Why a scheduled clean is due.
enum class ScheduledCleanReason {
    period,    // the period has passed since the last scheduled clean, or none has run
    low_space, // the free space is below the setting's figure
};

struct ScheduledCleanDue {
    ScheduledCleanReason reason = ScheduledCleanReason::period;
    std::uint64_t free_bytes = 0; // for low_space: the figure that made it due
};

// The free bytes of the drive that holds the user's temporary folder; nullopt
// where the system cannot tell.
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>()>;

// The period of the setting auto_clean: a day, a week, or 30 days for
// "monthly" (a fixed length, as the system's own storage clean-up counts it,
// so that no month's length or time zone changes when the clean comes);
// nullopt for "off" and anything else.
std::optional<std::chrono::hours> auto_clean_period(std::string_view setting);

// Whether a scheduled clean is due at `now`, and why; nullopt when it is not.
// With auto_clean "off" it never is, and `free_space` is not asked. Otherwise
// it is due when the free space is below auto_clean_low_space_gb GB (0 turns
// that off; a figure the system cannot give never makes it due), when no
// scheduled clean has run, when the last one lies in the future (the clock
// was set back; waiting for it would stop the cleans for as long), and when
// the period less SCHEDULE_GRACE has passed since it. Low space is named
// before the period when both hold, being the more pressing reason.
std::optional<ScheduledCleanDue> scheduled_clean_due(const SettingsModel& settings,
                                                     std::chrono::system_clock::time_point now,
                                                     const FreeSpaceProbe& free_space);

// The hours of recent files a scheduled clean keeps: the setting, at least
// SCHEDULED_KEEP_RECENT_HOURS.
int scheduled_keep_recent_hours(const SettingsModel& settings);

// The activity log's line that says a clean was started on its own, and why.
std::string scheduled_clean_line(const SettingsModel& settings, const ScheduledCleanDue& due);

// The free bytes of the drive that holds the user's temporary folder as the
// catalogue `categories` names it (the folder of the category user_temp), or
// what a test set with set_free_space_probe.
std::optional<std::uint64_t> temporary_drive_free_bytes(const std::vector<Category>& categories);

// For tests only: the figure temporary_drive_free_bytes gives from now on; an
// empty probe gives the system's answer back.
void set_free_space_probe(FreeSpaceProbe probe);

// What the settings dialog and tidora-cli schedule do before they save a new
// period: register (or replace) `task` for "daily", "weekly" or "monthly",
// remove it for "off". The task itself is the same for every period, since
// the program decides at each daily start whether a clean is due.
platform::SchedulerResult apply_auto_clean(platform::Scheduler& scheduler,
                                           const platform::TaskDefinition& task,
                                           std::string_view period);

// Puts the task back as `before` (read from the system before the change)
// held it, after a change whose settings could not be stored: the system then
// never starts a schedule that the settings file does not name.
platform::SchedulerResult restore_task(platform::Scheduler& scheduler,
                                       const platform::TaskDefinition& task,
                                       const std::optional<platform::TaskDefinition>& before);

// The one line, for the user and the activity log, that tells why the system
// did not do what was asked.
std::string scheduler_failure_line(const platform::SchedulerResult& result);

} // namespace tidora
