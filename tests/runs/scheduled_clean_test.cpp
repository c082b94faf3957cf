// Whether the daily task's start cleans: by the period since the last
// scheduled clean, and by the free space of the temporary folder's drive.
#include "runs/scheduled_clean.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/messages.h"

namespace tidora {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Runs the decision on a table of settings, where each row brings its own last run and free space,
// so the real drive is not read. The second test covers what follows a decision to clean: how many
// hours of files are kept, and the log line that has to name those same hours. Settings are built
// in memory, so neither test needs a settings file; the language is the one thing set globally,
// and the second test sets it before it compares texts.
TEST(ScheduledClean, IsDueByThePeriodOrByLowSpaceAndNeverWhenOff) {
    const system_clock::time_point now = sys_days{2026y / December / 17} + 3h;
    constexpr std::uint64_t GB = BYTES_PER_GB;
    // Rows fill these fields by position, so a new or moved field means changing the rows too.
    struct Case {
        const char* name;
        const char* period;
        std::optional<system_clock::duration> since_last; // nullopt: none has run
        std::int64_t low_space_gb;
        std::optional<std::uint64_t> free_bytes;
        std::optional<ScheduledCleanReason> due;
    };
    const auto period = ScheduledCleanReason::period;
    const auto low_space = ScheduledCleanReason::low_space;
    // The rows pin both sides of each limit. Weekly is not due after 6 days but is due at 7 days
    // less 10 minutes, so the slack lies between those; monthly turns at 30 days. Low space is
    // strict: with a figure of 10, one byte under 10 GB is due and exactly 10 GB is not.
    const Case cases[] = {
        {"off, even with no space left", "off", std::nullopt, 10, 0, std::nullopt},
        {"off, a year since the last", "off", days(365), 0, std::nullopt, std::nullopt},
        {"daily, none has run", "daily", std::nullopt, 0, std::nullopt, period},
        {"daily, a day ago", "daily", days(1), 0, std::nullopt, period},
        // Today's start came a few minutes before yesterday's hour.
        {"daily, a day less ten minutes ago", "daily", 24h - 10min, 0, std::nullopt, period},
        {"daily, after a catch-up this morning", "daily", 11h, 0, std::nullopt, std::nullopt},
        {"daily, an hour ago", "daily", 1h, 0, std::nullopt, std::nullopt},
        {"weekly, six days ago", "weekly", days(6), 0, std::nullopt, std::nullopt},
        {"weekly, a week less ten minutes ago", "weekly", days(7) - 10min, 0, std::nullopt, period},
        {"weekly, nine days ago", "weekly", days(9), 0, std::nullopt, period},
        {"monthly, 29 days ago", "monthly", days(29), 0, std::nullopt, std::nullopt},
        {"monthly, 30 days ago", "monthly", days(30), 0, std::nullopt, period},
        {"stored in the future: the clock was set back", "weekly", -days(40), 0, std::nullopt,
         period},
        {"low space below", "monthly", days(2), 10, 10 * GB - 1, low_space},
        {"low space exactly at the figure", "monthly", days(2), 10, 10 * GB, std::nullopt},
        {"low space above", "daily", 1h, 10, 50 * GB, std::nullopt},
        {"low space unknown", "daily", 1h, 10, std::nullopt, std::nullopt},
        {"low space off, no space left", "weekly", days(1), 0, 0, std::nullopt},
        {"low space and period at once: low space named", "daily", days(3), 1, GB / 2, low_space},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsModel settings;
        settings.auto_clean = c.period;
        settings.auto_clean_low_space_gb = c.low_space_gb;
        // A negative distance lands in the future: -days(40) stores a last run 40 days after now.
        if (c.since_last)
            settings.last_auto_clean = now - *c.since_last;
        int asked = 0;
        const std::optional<ScheduledCleanDue> due = scheduled_clean_due(settings, now, [&] {
            ++asked;
            return c.free_bytes;
        });
        // Has to stop the test on a mismatch, because *c.due below would otherwise read an empty
        // optional.
        ASSERT_EQ(due.has_value(), c.due.has_value());
        if (due) {
            EXPECT_EQ(due->reason, *c.due);
            if (due->reason == low_space) {
                EXPECT_EQ(due->free_bytes, *c.free_bytes);
            }
        }
        // Off asks nothing of the system; the free space is asked only for a figure.
        EXPECT_EQ(asked, std::string(c.period) != "off" && c.low_space_gb > 0 ? 1 : 0);
    }
}

TEST(ScheduledClean, KeepsAtLeastADaysFilesAndSaysWhyItRan) {
    SettingsModel settings;
    settings.language = "en";
    set_language("en");
    // The floor is 24 hours: 0 is raised to 24, while 72 stays. The last pass leaves 72 in
    // settings, and both lines below expect it.
    for (const auto& [setting, kept] : {std::pair{0, 24}, std::pair{24, 24}, std::pair{72, 72}}) {
        settings.keep_recent_hours = setting;
        EXPECT_EQ(scheduled_keep_recent_hours(settings), kept);
    }
    settings.auto_clean_low_space_gb = 20;
    EXPECT_EQ(scheduled_clean_line(settings, {ScheduledCleanReason::period, 0}),
              t("log_auto_clean_scheduled", {{"hours", 72}}));
    EXPECT_EQ(
        scheduled_clean_line(settings, {ScheduledCleanReason::low_space, 3 * BYTES_PER_GB}),
        t("log_auto_clean_low_space", {{"free", "3.0 GB"}, {"limit", "20.0 GB"}, {"hours", 72}}));
}

} // namespace
} // namespace tidora
