// `tidora-cli clean --scheduled` and `clean --if-free-below`, run in this
// process against a private state folder and temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "core/clean_run_lock.h"
#include "core/messages.h"
#include "core/size_text.h"
#include "tests/cli/cli_run.h"
#include "tests/runs/scheduled_clean_support.h"

namespace tidora::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::SystemClock;

class ScheduledCleanCli : public ::testing::Test {
protected:
    testing::RunsEnvironment env;
    // Later than any real change time of the tree's files.
    const SystemClock::time_point now = SystemClock::now() + 1000h;
    const testing::EngineClockAt clock{now};

    std::string read_log() const {
        std::ifstream in(env.log_file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A file changed a minute ago and one changed two days ago.
    void make_new_and_old() const {
        testing::write_file_at(env.temp() / "new.tmp", 100, now - 1min);
        testing::write_file_at(env.temp() / "sub" / "old.tmp", 1000, now - 48h);
    }
};

// With keep-recent 0 the scheduled clean still keeps a day's files; it says
// in one line of the log that it ran on its own, before the lines of the run,
// adds to lifetime_freed and stores its time. The next start that day finds
// nothing due and leaves no trace.
TEST_F(ScheduledCleanCli, ADueCleanKeepsADaysFilesAndIsLoggedOnce) {
    testing::write_scheduled_settings(env, "daily", 0, std::nullopt);
    make_new_and_old();

    const Caught cleaned = run_cli({"clean", "--scheduled", "--json"});
    ASSERT_EQ(cleaned.status, EXIT_DONE) << cleaned.error;
    EXPECT_TRUE(fs::exists(env.temp() / "new.tmp"));
    EXPECT_FALSE(fs::exists(env.temp() / "sub"));
    const std::string line = t("log_auto_clean_scheduled", {{"hours", 24}});
    const std::string log = read_log();
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_LT(log.find(line), log.find(t("log_clean_started"))) << log;
    const SettingsModel saved = read_settings(env.read_settings(), {}, "en");
    EXPECT_EQ(saved.lifetime_freed, 1007);
    ASSERT_TRUE(saved.last_auto_clean);
    EXPECT_EQ(utc_time_text(*saved.last_auto_clean), utc_time_text(now));
    EXPECT_EQ(saved.keep_recent_hours, 0); // the user's own setting stays

    testing::write_file_at(env.temp() / "later.tmp", 10, now - 48h);
    const std::string settings_before = env.read_settings().dump();
    const testing::EngineClockAt an_hour_later(now + 1h);
    const Caught not_due = run_cli({"clean", "--scheduled", "--json"});
    EXPECT_EQ(not_due.status, EXIT_DONE);
    EXPECT_EQ(not_due.output, "");
    EXPECT_EQ(read_log(), log);
    EXPECT_EQ(env.read_settings().dump(), settings_before);
    EXPECT_TRUE(fs::exists(env.temp() / "later.tmp"));
}

// Off, or not yet due: nothing is cleaned, logged, printed or stored.
TEST_F(ScheduledCleanCli, NothingDueLeavesNoTrace) {
    make_new_and_old();
    for (const auto& [period, since] :
         {std::pair{"off", 400 * 24h}, std::pair{"weekly", 72h}, std::pair{"monthly", 20 * 24h}}) {
        SCOPED_TRACE(period);
        testing::write_scheduled_settings(env, period, 0, now - since);
        const std::string settings_before = env.read_settings().dump();
        const Caught caught = run_cli({"clean", "--scheduled"});
        EXPECT_EQ(caught.status, EXIT_DONE);
        EXPECT_EQ(caught.output, "");
        EXPECT_EQ(caught.error, "");
        EXPECT_FALSE(fs::exists(env.log_file()));
        EXPECT_EQ(env.read_settings().dump(), settings_before);
        EXPECT_TRUE(fs::exists(env.temp() / "sub" / "old.tmp"));
    }
}

// A drive low on space makes a weekly clean due the day after the last one,
// and the line names the figures; with enough space it waits.
TEST_F(ScheduledCleanCli, LowSpaceMakesTheCleanDueAndIsNamed) {
    testing::write_scheduled_settings(env, "weekly", 5, now - 24h);
    make_new_and_old();
    {
        const testing::FreeSpaceAt plenty(6 * BYTES_PER_GB);
        EXPECT_EQ(run_cli({"clean", "--scheduled"}).status, EXIT_DONE);
        EXPECT_FALSE(fs::exists(env.log_file()));
    }
    const testing::FreeSpaceAt little(BYTES_PER_GB);
    const Caught cleaned = run_cli({"clean", "--scheduled", "--quiet"});
    ASSERT_EQ(cleaned.status, EXIT_DONE) << cleaned.error;
    EXPECT_EQ(cleaned.output, "");
    EXPECT_FALSE(fs::exists(env.temp() / "sub"));
    const std::string line =
        t("log_auto_clean_low_space", {{"free", human_readable_size(BYTES_PER_GB)},
                                       {"limit", human_readable_size(5 * BYTES_PER_GB)},
                                       {"hours", 24}});
    EXPECT_NE(read_log().find(line), std::string::npos) << read_log();
    EXPECT_EQ(read_log().find(t("log_auto_clean_scheduled", {{"hours", 24}})), std::string::npos);
}

// While the window or another clean holds the lock, a due clean gives 4 and
// changes nothing, so that the next day's start tries again.
TEST_F(ScheduledCleanCli, ADueCleanWhileAnotherRunsGivesFourAndChangesNothing) {
    testing::write_scheduled_settings(env, "daily", 0, std::nullopt);
    make_new_and_old();
    const std::string settings_before = env.read_settings().dump();
    std::optional<CleanRunLock> other = try_lock_clean_run();
    ASSERT_TRUE(other && other->holds_file());
    const Caught busy = run_cli({"clean", "--scheduled"});
    EXPECT_EQ(busy.status, EXIT_BUSY);
    EXPECT_TRUE(fs::exists(env.temp() / "sub" / "old.tmp"));
    EXPECT_FALSE(fs::exists(env.log_file()));
    EXPECT_EQ(env.read_settings().dump(), settings_before);
}

TEST_F(ScheduledCleanCli, ChoosingCategoriesOrAgesIsAUsageError) {
    testing::write_scheduled_settings(env, "daily", 0, std::nullopt);
    make_new_and_old();
    const Caught caught = run_cli({"clean", "--scheduled", "--only", "user_temp"});
    EXPECT_EQ(caught.status, EXIT_USAGE);
    EXPECT_TRUE(fs::exists(env.temp() / "sub" / "old.tmp"));
    EXPECT_FALSE(fs::exists(env.log_file()));
}

// `clean --if-free-below` is a plain clean with its options, run only while
// the drive has less free space than it names.
TEST_F(ScheduledCleanCli, IfFreeBelowCleansOnlyWhenTheDriveIsThatFull) {
    make_new_and_old();
    const testing::FreeSpaceAt free(2 * BYTES_PER_GB);
    const std::vector<std::string> words = {"clean", "--only", "user_temp", "--older-than", "0"};
    auto with_limit = [&](const char* gigabytes) {
        std::vector<std::string> line = words;
        line.insert(line.end(), {"--if-free-below", gigabytes});
        return line;
    };
    const Caught enough = run_cli(with_limit("2"));
    EXPECT_EQ(enough.status, EXIT_DONE);
    EXPECT_EQ(enough.output, "");
    EXPECT_FALSE(fs::exists(env.log_file()));
    EXPECT_TRUE(fs::exists(env.temp() / "new.tmp"));

    const Caught cleaned = run_cli(with_limit("3"));
    EXPECT_EQ(cleaned.status, EXIT_DONE) << cleaned.error;
    EXPECT_FALSE(fs::exists(env.temp() / "new.tmp")); // --older-than 0 holds
    EXPECT_FALSE(fs::exists(env.temp() / "sub"));
    EXPECT_NE(read_log().find(t("log_clean_started")), std::string::npos);
    EXPECT_EQ(read_log().find(t("log_auto_clean_scheduled", {{"hours", 24}})), std::string::npos);
}

} // namespace
} // namespace tidora::cli
