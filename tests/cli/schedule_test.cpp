// `tidora-cli schedule` against a fake scheduler: what it registers, what it
// saves, and that a refusal changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "cli/windowless.h"
#include "core/settings_file.h"
#include "core/state_folder.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/scheduler.h"
#include "platform/system_kind.h"
#include "tests/cli/cli_run.h"
#include "tests/runs/runs_test_support.h"
#include "tests/support/fake_scheduler.h"

namespace tidora::cli {
namespace {

using testing::FakeScheduler;

// Reads in binary mode so that line endings are not translated on Windows and two reads can be
// compared byte for byte. A file that cannot be opened gives an empty string, not a failure.
std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own instance, so a task held or a refusal set in one test does not reach the
// next. The tests never pass the scheduler to run_cli; they set it up and read it through this
// member.
class ScheduleTest : public ::testing::Test {
protected:
    testing::RunsEnvironment env;
    FakeScheduler scheduler;
};

TEST_F(ScheduleTest, RegistersTheDailyTaskAndSavesThePeriodAndTheLowSpaceFigure) {
    // Neither key belongs to the schedule. They are here so that the checks after the run can tell
    // a save that merges into the file from one that replaces it.
    env.write_settings(R"({"keep_recent_hours": 5, "lifetime_freed": 7})");
    const Caught caught = run_cli({"schedule", "weekly", "--low-space", "10"});
    ASSERT_EQ(caught.status, EXIT_DONE) << caught.error;
    EXPECT_EQ(caught.error, "");

    // An assertion, not an expectation, because the optional is dereferenced just below.
    ASSERT_TRUE(scheduler.held);
    const std::string folder = platform::path_to_utf8(platform::executable_folder());
    const platform::TaskDefinition& task = *scheduler.held;
    // A plain if on a constant, so both branches have to compile on every platform. On Windows the
    // task starts tidora.exe with one argument; elsewhere it starts tidora-cli with two, and the
    // folder is a path under the test's own root.
    if (platform::IS_WINDOWS) {
        EXPECT_EQ(task.folder, R"(\Tidora)");
        EXPECT_EQ(task.name, "Tidora clean for " + platform::user_name());
        EXPECT_EQ(task.program, folder + R"(\tidora.exe)");
        EXPECT_EQ(task.arguments, std::vector<std::string>{"--scheduled-clean"});
        EXPECT_FALSE(task.highest_privileges);
    } else {
        EXPECT_EQ(task.folder, (env.root / "home/.config/systemd/user").string());
        EXPECT_EQ(task.name, "tidora-clean");
        EXPECT_EQ(task.program, folder + "/tidora-cli");
        EXPECT_EQ(task.arguments, (std::vector<std::string>{"clean", "--scheduled"}));
    }
    // The start is daily although the period asked for is weekly. No checked field of the task
    // carries the period; it is found in the settings, as the next checks show.
    EXPECT_EQ(task.daily_start, "03:00");

    const Settings saved = env.read_settings();
    EXPECT_EQ(saved["auto_clean"], "weekly");
    // The figure came in as the text "10" and is saved as a number.
    EXPECT_EQ(saved["auto_clean_low_space_gb"], 10);
    EXPECT_EQ(saved["keep_recent_hours"], 5);
    EXPECT_EQ(saved["lifetime_freed"], 7);

    // What was set up, read back from the system: a task set up without
    // elevation skips the administrator categories, and says so.
    EXPECT_EQ(caught.output,
              t("schedule_task", {{"location", platform::task_location(task)}}) + "\n" +
                  t("schedule_runs",
                    {{"time", "03:00"},
                     {"command", "\"" + task.program + "\" " + task.arguments.front() +
                                     (task.arguments.size() > 1 ? " " + task.arguments[1] : "")}}) +
                  "\n" + t("schedule_without_elevation") + "\n" +
                  t("schedule_period", {{"period", "weekly"}}) + "\n" +
                  t("schedule_low_space", {{"gb", 10}}) + "\n");
}

TEST_F(ScheduleTest, AnElevatedSetUpRunsWithHighestPrivilegesOnWindows) {
    ASSERT_EQ(run_cli({"schedule", "daily"}, AS_ADMINISTRATOR).status, EXIT_DONE);
    ASSERT_TRUE(scheduler.held);
    // The constant is the expected value itself: true on Windows, false elsewhere even though the
    // run was made as administrator.
    EXPECT_EQ(scheduler.held->highest_privileges, platform::IS_WINDOWS);
    const Caught shown = run_cli({"schedule"}, AS_ADMINISTRATOR);
    // Both sides are booleans: on Windows the notice has to be absent, and elsewhere it has to be
    // present.
    EXPECT_EQ(shown.output.find(t("schedule_without_elevation")) == std::string::npos,
              platform::IS_WINDOWS)
        << shown.output;
}

TEST_F(ScheduleTest, ARefusalLeavesTheSettingsByteForByteAndSaysOneLine) {
    // Starts from daily and 3, values that differ from both changes tried below, so that a save
    // made in spite of the refusal would alter the bytes.
    ASSERT_EQ(run_cli({"schedule", "daily", "--low-space", "3"}).status, EXIT_DONE);
    const std::string before = file_bytes(env.settings_file());
    struct RefusalCase {
        platform::SchedulerResult result;
        std::string line;
    };
    // Each outcome carries one text, which its message takes under a different name: message, line
    // or path. The expected line is built from the same text that the fake returns.
    const std::vector<RefusalCase> cases = {
        {{platform::SchedulerOutcome::refused, "Access is denied. (0x80070005)"},
         t("schedule_refused", {{"message", "Access is denied. (0x80070005)"}})},
        {{platform::SchedulerOutcome::no_user_manager, "0 3 * * * \"/opt/tidora-cli\" clean"},
         t("schedule_no_user_manager", {{"line", "0 3 * * * \"/opt/tidora-cli\" clean"}})},
        {{platform::SchedulerOutcome::unusable_program, "/opt/it's/tidora-cli"},
         t("schedule_unusable_program", {{"path", "/opt/it's/tidora-cli"}})},
    };
    for (const RefusalCase& c : cases) {
        // The refusal stays in force until it is replaced or reset, so one assignment covers both
        // commands of the inner loop.
        scheduler.refusal = c.result;
        // One command sets a task up and the other removes it, so both directions are refused. The
        // second also shows that --json prints nothing on standard output when the command fails.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"schedule", "monthly", "--low-space", "20"},
              std::vector<std::string>{"schedule", "off", "--json"}}) {
            const Caught caught = run_cli(arguments);
            EXPECT_EQ(caught.status, EXIT_FAILED) << c.line;
            EXPECT_EQ(caught.output, "") << c.line;
            EXPECT_EQ(caught.error, "tidora-cli: " + c.line + "\n");
            // Holds only if nothing is saved before the scheduler has accepted. Comparing bytes
            // also catches a rewrite that keeps the values but changes the layout.
            EXPECT_EQ(file_bytes(env.settings_file()), before) << c.line;
        }
    }
    // And it is logged.
    std::ifstream log(env.log_file());
    std::stringstream logged;
    logged << log.rdbuf();
    EXPECT_NE(logged.str().find(cases.front().line), std::string::npos) << logged.str();
}

// A settings file that cannot be written takes the task back to how the
// system held it, so that the system never runs what the file does not name.
TEST_F(ScheduleTest, ASettingsFileThatCannotBeWrittenTakesTheTaskBack) {
    // Set up as administrator while the later runs are not. On Windows the held task therefore has
    // highest privileges, and taking it back means restoring that very definition, not building a
    // new one from the current run.
    ASSERT_EQ(run_cli({"schedule", "weekly", "--low-space", "2"}, AS_ADMINISTRATOR).status,
              EXIT_DONE);
    // A copy, since the runs below change what the scheduler holds.
    const platform::TaskDefinition elevated = *scheduler.held;
    const std::string before = file_bytes(env.settings_file());
    use_predictable_temporary_names(true);
    // With predictable names the save goes through this path. A directory standing there makes the
    // write fail, while the settings file itself stays readable.
    const std::filesystem::path blocker = env.settings_file().string() + ".tmp";
    std::filesystem::create_directory(blocker);
    struct Case {
        std::vector<std::string> arguments;
        std::optional<platform::TaskDefinition> held_after;
    };
    // Removal has to put the task back, and replacement has to undo the new one; both end with the
    // same elevated definition.
    for (const Case& c : {Case{{"schedule", "off"}, elevated},
                          Case{{"schedule", "daily", "--low-space", "9"}, elevated}}) {
        SCOPED_TRACE(c.arguments[1]);
        const Caught caught = run_cli(c.arguments);
        EXPECT_EQ(caught.status, EXIT_FAILED);
        // Two lines in a fixed order, each with its own prefix: first that the settings were not
        // saved, then what that means for the schedule.
        EXPECT_EQ(caught.error, "tidora-cli: " + unsaved_settings_warning() +
                                    "\ntidora-cli: " + t("schedule_not_saved") + "\n");
        EXPECT_EQ(scheduler.held, c.held_after);
        EXPECT_EQ(file_bytes(env.settings_file()), before);
        // What it shows is what the file and the system still hold.
        EXPECT_NE(caught.output.find(t("schedule_period", {{"period", "weekly"}})),
                  std::string::npos)
            << caught.output;
    }
    // With no task before, the new one goes again.
    std::filesystem::remove(blocker);
    // The blocker is away for this one run so that "off" can be saved and the task really goes. It
    // returns before the next run, whose rollback then has to end with no task at all.
    ASSERT_EQ(run_cli({"schedule", "off"}).status, EXIT_DONE);
    std::filesystem::create_directory(blocker);
    EXPECT_EQ(run_cli({"schedule", "monthly"}).status, EXIT_FAILED);
    EXPECT_FALSE(scheduler.held);
    std::filesystem::remove(blocker);
    use_predictable_temporary_names(false);
}

TEST_F(ScheduleTest, OffRemovesTheTaskAndSavesOff) {
    ASSERT_EQ(run_cli({"schedule", "monthly", "--low-space", "4"}).status, EXIT_DONE);
    const Caught caught = run_cli({"schedule", "off"});
    ASSERT_EQ(caught.status, EXIT_DONE) << caught.error;
    EXPECT_FALSE(scheduler.held);
    const Settings saved = env.read_settings();
    EXPECT_EQ(saved["auto_clean"], "off");
    // Turning the schedule off keeps the low-space figure, so 4 is still in the file and in the
    // output below.
    EXPECT_EQ(saved["auto_clean_low_space_gb"], 4);
    // The file holds the fixed word "off", while the output shows the translated text for it.
    EXPECT_EQ(caught.output, t("schedule_not_registered") + "\n" +
                                 t("schedule_period", {{"period", t("schedule_period_off")}}) +
                                 "\n" + t("schedule_low_space", {{"gb", 4}}) + "\n");
}

// What the installer runs when the program is removed: tidora.exe
// --remove-schedule, which writes nowhere but the settings and the log, and
// leaves a file that already says "off" as it is.
TEST_F(ScheduleTest, TheWindowlessRemovalIsScheduleOff) {
    // No period is named and no task is held, so there is nothing to change. The call still
    // succeeds, and the file is not even rewritten.
    env.write_settings(R"({"language": "en"})");
    EXPECT_EQ(run_without_window({REMOVE_SCHEDULE_ARGUMENT}, false), EXIT_DONE);
    EXPECT_EQ(file_bytes(env.settings_file()), R"({"language": "en"})");

    ASSERT_EQ(run_cli({"schedule", "daily", "--low-space", "6"}).status, EXIT_DONE);
    scheduler.refusal =
        platform::SchedulerResult{platform::SchedulerOutcome::refused, "Access is denied."};
    EXPECT_EQ(run_without_window({REMOVE_SCHEDULE_ARGUMENT}, false), EXIT_FAILED);
    // A refused removal leaves task and settings agreeing with each other: still held, still
    // "daily".
    EXPECT_TRUE(scheduler.held);
    EXPECT_EQ(env.read_settings()["auto_clean"], "daily");
    // The windowless call returns only a status, so the log is where the reason for the failure is
    // looked for.
    std::ifstream log(env.log_file());
    std::stringstream logged;
    logged << log.rdbuf();
    EXPECT_NE(logged.str().find("Access is denied."), std::string::npos) << logged.str();

    // With the refusal lifted, the same call can be repeated and completes the removal.
    scheduler.refusal.reset();
    EXPECT_EQ(run_without_window({REMOVE_SCHEDULE_ARGUMENT}, false), EXIT_DONE);
    EXPECT_FALSE(scheduler.held);
    EXPECT_EQ(env.read_settings()["auto_clean"], "off");
    EXPECT_EQ(env.read_settings()["auto_clean_low_space_gb"], 6);
}

TEST_F(ScheduleTest, ShowsWhatTheSystemHoldsNotWhatTheFileSays) {
    // The file says weekly, but the system holds no task.
    env.write_settings(R"({"auto_clean": "weekly"})");
    Caught caught = run_cli({"schedule", "--json"});
    ASSERT_EQ(caught.status, EXIT_DONE) << caught.error;
    auto document = nlohmann::json::parse(caught.output);
    EXPECT_TRUE(document["registered"].is_null());
    EXPECT_EQ(document["auto_clean"], "weekly");
    // The file names no figure, and a missing one is reported as 0.
    EXPECT_EQ(document["auto_clean_low_space_gb"], 0);
    // Showing the schedule makes no request of the scheduler, even when the file and the system
    // disagree.
    EXPECT_TRUE(scheduler.requests.empty());

    ASSERT_EQ(run_cli({"schedule", "daily"}).status, EXIT_DONE);
    caught = run_cli({"schedule", "--json"});
    document = nlohmann::json::parse(caught.output);
    const platform::TaskDefinition& task = *scheduler.held;
    EXPECT_EQ(document["registered"]["location"], platform::task_location(task));
    EXPECT_EQ(document["registered"]["program"], task.program);
    EXPECT_EQ(document["registered"]["daily_start"], "03:00");
    EXPECT_EQ(document["registered"]["time_limit_minutes"], 60);
    // True on every platform here, because the task was set up by a run without administrator
    // rights.
    EXPECT_EQ(document["administrator_categories_skipped"], true);
    EXPECT_EQ(document["auto_clean"], "daily");
}

// Uses no fixture, since parsing needs neither settings nor a scheduler. The word is the argument
// that gets the blame: a surplus period, an option that does not fit the command, or a value out
// of range. For example, "daily weekly" blames "weekly", and --low-space without a period blames
// the option, not its 3.
TEST(ScheduleArguments, RefusesWhatTheCommandCannotUse) {
    struct BadCase {
        std::vector<std::string> arguments;
        std::string word;
    };
    const std::vector<BadCase> cases = {
        {{"schedule", "yearly"}, "yearly"},
        {{"schedule", "daily", "weekly"}, "weekly"},
        {{"schedule", "off", "--low-space", "3"}, "--low-space"},
        {{"schedule", "--low-space", "3"}, "--low-space"},
        {{"scan", "--low-space", "3"}, "--low-space"},
        {{"schedule", "daily", "--low-space", "-1"}, "-1"},
        {{"schedule", "daily", "--low-space", "2000000"}, "2000000"},
        {{"schedule", "--only", "user_temp"}, "--only"},
    };
    for (const BadCase& c : cases) {
        const auto parsed = parse_arguments(c.arguments);
        // Gives null when parsing succeeded, which the assertion stops on before the pointer is
        // used.
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << c.word;
        EXPECT_EQ(error->word, c.word);
    }
    // The accepted counterpart: the value may be joined with an equals sign, and 0 is within range
    // where -1 is not.
    const auto parsed = parse_arguments({"schedule", "monthly", "--low-space=0"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    EXPECT_EQ(std::get<Options>(parsed).schedule_period, "monthly");
    EXPECT_EQ(std::get<Options>(parsed).low_space_gb, 0);
}

} // namespace
} // namespace tidora::cli
