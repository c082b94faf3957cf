// The program's own entry for the system's scheduled task, run in this
// process as tidora.exe --scheduled-clean runs it: the scheduled clean,
// without a display, a window or a console.
#include "cli/windowless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/arguments.h"
#include "core/messages.h"
#include "tests/runs/scheduled_clean_support.h"

namespace tidora::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Windowless, TheScheduledCleanRunsWithoutADisplay) {
    testing::RunsEnvironment env;
    const std::optional<std::string> display = test::environment("DISPLAY");
    test::restore_environment("DISPLAY", std::nullopt);
    const testing::SystemClock::time_point now = testing::SystemClock::now() + 1000h;
    const testing::EngineClockAt clock(now);
    testing::write_scheduled_settings(env, "weekly", 0, now - 8 * 24h, 7);
    testing::write_file_at(env.temp() / "new.tmp", 100, now - 1min);
    testing::write_file_at(env.temp() / "old.tmp", 1000, now - 48h);

    // A standard user's catalogue, whose folders this environment names; wine
    // would always answer "administrator". Any other start opens the window.
    EXPECT_EQ(run_without_window({}, false), std::nullopt);
    EXPECT_EQ(run_without_window({"--scheduled-clean"}, false), EXIT_DONE);
    test::restore_environment("DISPLAY", display);

    EXPECT_TRUE(fs::exists(env.temp() / "new.tmp"));
    EXPECT_FALSE(fs::exists(env.temp() / "old.tmp"));
    std::ifstream in(env.log_file(), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find(t("log_auto_clean_scheduled", {{"hours", 24}})), std::string::npos)
        << log.str();
    const SettingsModel saved = read_settings(env.read_settings(), {}, "en");
    EXPECT_EQ(saved.lifetime_freed, 1007);
    ASSERT_TRUE(saved.last_auto_clean);
    EXPECT_EQ(utc_time_text(*saved.last_auto_clean), utc_time_text(now));
    // Done for the week: the next start finds nothing due.
    EXPECT_EQ(run_without_window({"--scheduled-clean"}, false), EXIT_DONE);
    std::ifstream again(env.log_file(), std::ios::binary);
    std::stringstream unchanged;
    unchanged << again.rdbuf();
    EXPECT_EQ(unchanged.str(), log.str());
}

} // namespace
} // namespace tidora::cli
