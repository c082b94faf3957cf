/*
 * Decides whether a start of the daily task should clean, words the reason for the log, and
 * matches the system's task to the setting. scheduled_clean_due weighs free space and the time
 * since the last scheduled clean; its result feeds scheduled_clean_line, which needs the same
 * settings. apply_auto_clean changes the task and restore_task undoes that, given the definition
 * read before the change. The one piece of shared state is the test probe, kept behind
 * probe_mutex.
 */
#include "runs/scheduled_clean.h"

#include <algorithm>
#include <mutex>

#include "core/messages.h"
#include "core/size_text.h"
#include "platform/paths.h"

namespace tidora {

namespace {

std::mutex probe_mutex;
FreeSpaceProbe test_probe;

} // namespace

std::optional<std::chrono::hours> auto_clean_period(std::string_view setting) {
    using std::chrono::hours;
    if (setting == "daily")
        return hours(24);
    if (setting == "weekly")
        return hours(7 * 24);
    if (setting == "monthly")
        return hours(30 * 24);
    return std::nullopt;
}

std::optional<ScheduledCleanDue> scheduled_clean_due(const SettingsModel& settings,
                                                     std::chrono::system_clock::time_point now,
                                                     const FreeSpaceProbe& free_space) {
    const std::optional<std::chrono::hours> period = auto_clean_period(settings.auto_clean);
    if (!period)
        return std::nullopt;
    // The figure must be above zero before the cast, as a negative one would wrap to a huge limit.
    // With 5 GB the limit is 5368709120 bytes, and exactly that much free is not yet low.
    if (settings.auto_clean_low_space_gb > 0 && free_space) {
        const std::uint64_t limit =
            static_cast<std::uint64_t>(settings.auto_clean_low_space_gb) * BYTES_PER_GB;
        if (const std::optional<std::uint64_t> free = free_space(); free && *free < limit)
            return ScheduledCleanDue{ScheduledCleanReason::low_space, *free};
    }
    const std::optional<std::chrono::system_clock::time_point>& last = settings.last_auto_clean;
    // The future check comes before the subtraction, whose negative result would never reach the
    // period. Weekly is 168 - 12 = 156 hours: a start 144 hours after the last clean passes, the
    // next, at about 168, cleans.
    if (!last || *last > now || now - *last >= *period - SCHEDULE_GRACE)
        return ScheduledCleanDue{};
    return std::nullopt;
}

int scheduled_keep_recent_hours(const SettingsModel& settings) {
    return std::max(settings.keep_recent_hours, SCHEDULED_KEEP_RECENT_HOURS);
}

std::string scheduled_clean_line(const SettingsModel& settings, const ScheduledCleanDue& due) {
    const int hours = scheduled_keep_recent_hours(settings);
    if (due.reason == ScheduledCleanReason::period)
        return t("log_auto_clean_scheduled", {{"hours", hours}});
    const std::uint64_t limit =
        static_cast<std::uint64_t>(settings.auto_clean_low_space_gb) * BYTES_PER_GB;
    return t("log_auto_clean_low_space", {{"free", human_readable_size(due.free_bytes)},
                                          {"limit", human_readable_size(limit)},
                                          {"hours", hours}});
}

std::optional<std::uint64_t> temporary_drive_free_bytes(const std::vector<Category>& categories) {
    {
        // The test probe runs with probe_mutex held, so it must not call set_free_space_probe
        // itself.
        std::lock_guard lock(probe_mutex);
        if (test_probe)
            return test_probe();
    }
    for (const Category& category : categories)
        if (category.key == "user_temp" && !category.folders.empty())
            return platform::free_disk_bytes(category.folders.front().path);
    // Without a user_temp folder the space is unknown, and only the period can make a clean due.
    return std::nullopt;
}

void set_free_space_probe(FreeSpaceProbe probe) {
    std::lock_guard lock(probe_mutex);
    test_probe = std::move(probe);
}

platform::SchedulerResult apply_auto_clean(platform::Scheduler& scheduler,
                                           const platform::TaskDefinition& task,
                                           std::string_view period) {
    // Every text but "off" registers the task, so callers pass a period that auto_clean_period
    // knows; another would leave daily starts that never clean.
    return period == "off" ? scheduler.remove_task(task) : scheduler.register_task(task);
}

platform::SchedulerResult restore_task(platform::Scheduler& scheduler,
                                       const platform::TaskDefinition& task,
                                       const std::optional<platform::TaskDefinition>& before) {
    // An empty `before` means there was no task, so undoing the change is removing it.
    return before ? scheduler.register_task(*before) : scheduler.remove_task(task);
}

// Meant for a result that is not `done`, which would be worded as a refusal here.
std::string scheduler_failure_line(const platform::SchedulerResult& result) {
    switch (result.outcome) {
    case platform::SchedulerOutcome::no_user_manager:
        return t("schedule_no_user_manager", {{"line", result.message}});
    case platform::SchedulerOutcome::unusable_program:
        return t("schedule_unusable_program", {{"path", result.message}});
    case platform::SchedulerOutcome::refused:
    case platform::SchedulerOutcome::done:
        break;
    }
    return t("schedule_refused", {{"message", result.message}});
}

} // namespace tidora
