// The scheduled clean's daily task: the definition Tidora builds, the
// systemd units it writes (checked by systemd-analyze, with the user manager
// played by a fake) and, on Windows, the real Task Scheduler.
#include "platform/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/environment.h"
#include "platform/paths.h"

namespace tidora::platform {
namespace {

namespace fs = std::filesystem;

// One row for each privilege level; the name labels a failed check, since both rows run through
// the same expectations.
struct WindowsTaskCase {
    const char* name;
    bool elevated;
};

TEST(SchedulerTask, WindowsTaskRunsTheWindowlessEntryOncADayWithItsSettings) {
    // The first element names its type so that the list's type can be deduced; the bare braces
    // after it give nothing to deduce from.
    for (const WindowsTaskCase& c : {WindowsTaskCase{"elevated", true}, {"standard", false}}) {
        const TaskDefinition task = windows_clean_task(R"(C:\Program Files\Tidora)", "Max Muster",
                                                       R"(PC\Max Muster)", c.elevated);
        // The expectation is built field by field and compared as a whole, so a field left unset
        // here is expected to keep its default.
        TaskDefinition expected;
        expected.folder = R"(\Tidora)";
        expected.name = "Tidora clean for Max Muster";
        expected.user = R"(PC\Max Muster)";
        expected.highest_privileges = c.elevated;
        expected.program = R"(C:\Program Files\Tidora\tidora.exe)";
        expected.arguments = {"--scheduled-clean"};
        expected.daily_start = "03:00";
        expected.start_when_available = true;
        expected.disallow_start_on_batteries = true;
        expected.stop_on_batteries = true;
        expected.time_limit = std::chrono::hours(1);
        expected.one_instance = true;
        expected.wake_to_run = false;
        EXPECT_EQ(task, expected) << c.name;
        // The location is the folder, a backslash and the task's name, joined into one path.
        EXPECT_EQ(task_location(task), R"(\Tidora\Tidora clean for Max Muster)") << c.name;
    }
}

TEST(SchedulerTask, SystemdTaskRunsTheCommandLineCleanOnceADay) {
    // The first argument is the folder of the program, the second the folder for the units.
    // Neither has to exist, because building a definition is checked here without registering it.
    const TaskDefinition task = systemd_clean_task("/opt/tidora", "/home/max/.config/systemd/user");
    EXPECT_EQ(task.folder, "/home/max/.config/systemd/user");
    EXPECT_EQ(task.name, "tidora-clean");
    EXPECT_EQ(task.program, "/opt/tidora/tidora-cli");
    EXPECT_EQ(task.arguments, (std::vector<std::string>{"clean", "--scheduled"}));
    EXPECT_EQ(task.daily_start, "03:00");
    EXPECT_FALSE(task.highest_privileges);
    EXPECT_TRUE(task.start_when_available);
    EXPECT_TRUE(task.disallow_start_on_batteries);
    EXPECT_EQ(task.time_limit, std::chrono::hours(1));
    EXPECT_FALSE(task.wake_to_run);
    // Where the Windows task's location ends in its plain name, this one is a file path:
    // "tidora-clean" gains the ending ".timer", the unit that gets enabled.
    EXPECT_EQ(task_location(task), "/home/max/.config/systemd/user/tidora-clean.timer");
}

// A scheduler that answers every request with `answer`, and remembers them.
class CountingScheduler : public Scheduler {
public:
    // Keeps a copy of the task, so a second registration replaces the first.
    SchedulerResult register_task(const TaskDefinition& task) override {
        held = task;
        return {};
    }
    // Forgets the held task whichever one is named, as there is room for a single task.
    SchedulerResult remove_task(const TaskDefinition&) override {
        held.reset();
        return {};
    }
    // Answers with the task registered last, without comparing it to the one asked about; empty
    // before a registration and after a removal.
    std::optional<TaskDefinition> registered(const TaskDefinition&) override { return held; }
    std::optional<TaskDefinition> held;
};

TEST(SchedulerTask, AReplacementAnswersUntilItIsTakenAway) {
    CountingScheduler fake;
    // The reference is taken before the replacement, so that its address can be compared once the
    // replacement is gone.
    Scheduler& native = system_scheduler();
    // The fake lives on this test's stack, so it must be taken away again before the test returns.
    // The check in between is an EXPECT, which goes on after a failure and still reaches the
    // reset.
    set_system_scheduler(&fake);
    EXPECT_EQ(&system_scheduler(), &fake);
    // Null is the request to go back to the system's own scheduler, which must be the very same
    // object as before.
    set_system_scheduler(nullptr);
    EXPECT_EQ(&system_scheduler(), &native);
}

#ifndef _WIN32

// A folder of its own below the system's temporary folder.
class PrivateFolder {
public:
    PrivateFolder() {
        // Shared by all objects of this class: two folders made within one tick of the clock still
        // get different names, while the clock's reading keeps separate runs apart.
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("tidora-scheduler-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 std::to_string(++counter));
        fs::create_directories(path_);
    }
    ~PrivateFolder() {
        // With an error code the removal reports failure instead of throwing, which a destructor
        // must not do. Symbolic links below the folder are removed as themselves, so the target of
        // the tidora-cli link stays.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads the bytes as they are, without translating line ends. A file that cannot be opened gives
// an empty string, just as an empty file does.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The user manager as a test plays it: it answers `state` to
// is-system-running, and `refusal` (exit status 1) to the command that
// starts with `refused_verb`.
struct FakeSystemctl {
    std::string state = "running";
    // Compared with the third argument, which is the verb in a call such as "systemctl --user
    // enable --now tidora-clean.timer".
    std::string refused_verb;
    std::string refusal;
    std::vector<std::vector<std::string>> calls;

    // The function holds a pointer to this object, so the fake must outlive the scheduler that is
    // given it; the tests declare the fake first for that reason. Each call is recorded before it
    // is answered, refused ones included.
    RunProcess runner() {
        return [this](const std::vector<std::string>& arguments) {
            calls.push_back(arguments);
            ProcessResult result;
            result.started = true;
            result.exit_status = 0;
            // The size is checked first because a shorter command has no third argument to look
            // at.
            if (arguments.size() >= 3 && arguments[2] == "is-system-running") {
                result.output = state + "\n";
                // Only "running" exits with 0. A state of "offline" answers "offline" and a line
                // end with status 1.
                result.exit_status = state == "running" ? 0 : 1;
            } else if (arguments.size() >= 3 && arguments[2] == refused_verb) {
                result.output = refusal + "\n";
                result.exit_status = 1;
            }
            return result;
        };
    }
    // A call counts only if all its arguments match in the same order; when it came among the
    // other calls is not checked.
    bool called(const std::vector<std::string>& arguments) const {
        for (const auto& call : calls)
            if (call == arguments)
                return true;
        return false;
    }
};

// A program for ExecStart that exists, in a folder whose name holds every
// character a unit file must escape.
struct TaskInPrivateFolders {
    // Declared before the task, and holding both the program and the units, so everything a test
    // writes here goes away with it.
    PrivateFolder root;
    TaskDefinition task;

    TaskInPrivateFolders() {
        // The space needs quotes, and the percent sign and the dollar sign have meanings of their
        // own in a unit file.
        const fs::path program_folder = root.path() / "Pro gram 100% $HOME";
        fs::create_directories(program_folder);
        // The link makes the program's path lead to something executable, which systemd-analyze
        // looks for when it verifies ExecStart.
        fs::create_symlink("/bin/true", program_folder / "tidora-cli");
        // The unit folder is named but not created, so a test can tell from its absence that
        // nothing was written. It lies below "config", which verify_unit passes as the
        // configuration folder.
        task = systemd_clean_task(program_folder.string(),
                                  (root.path() / "config/systemd/user").string());
    }
    fs::path unit(const char* suffix) const {
        return fs::path(task.folder) / (std::string(SYSTEMD_UNIT_NAME) + suffix);
    }
};

// systemd-analyze's verdict on `unit`: its exit status and its error stream.
struct Verdict {
    // Stays at -1 unless the command ended by itself, so it cannot be mistaken for an exit status,
    // which is 0 to 255.
    int status = -1;
    std::string errors;
};

// The paths go into the shell command between single quotes, so neither may contain one. The
// folder is the private root, whose odd characters are only in the program folder below it.
Verdict verify_unit(const fs::path& folder, const fs::path& unit) {
    const fs::path errors = folder / "verify-errors.txt";
    // Units of the user's own, without a running systemd: the runtime folder
    // is private, and the configuration folder is the one the units are in.
    const std::string command = "XDG_RUNTIME_DIR='" + (folder / "runtime").string() +
                                "' XDG_CONFIG_HOME='" + (folder / "config").string() +
                                "' systemd-analyze --user verify '" + unit.string() + "' 2>'" +
                                errors.string() + "' >/dev/null";
    fs::create_directories(folder / "runtime");
    // Replaces the permissions with full access for the owner and none for others, as a runtime
    // folder is expected to have.
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit status itself. When the shell cannot find
    // systemd-analyze it exits with 127, so a missing tool fails the check instead of passing
    // unnoticed.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(errors)};
}

TEST(SystemdScheduler, WritesUnitsThatSystemdAcceptsAndEnablesTheTimer) {
    TaskInPrivateFolders here;
    FakeSystemctl systemctl;
    const auto scheduler = systemd_scheduler(systemctl.runner());
    const SchedulerResult result = scheduler->register_task(here.task);
    ASSERT_TRUE(result.done()) << result.message;
    EXPECT_TRUE(systemctl.called({"systemctl", "--user", "daemon-reload"}));
    EXPECT_TRUE(systemctl.called({"systemctl", "--user", "enable", "--now", "tidora-clean.timer"}));

    const std::string service = read_text(here.unit(".service"));
    EXPECT_NE(service.find("Type=oneshot\n"), std::string::npos) << service;
    EXPECT_NE(service.find(R"(ExecStart="/)"), std::string::npos) << service;
    // A percent sign starts a specifier in a unit file, so "100%" must be written as "100%%"; the
    // dollar sign in the program's path stands as it is. Each argument has its own quotes.
    EXPECT_NE(service.find(R"(Pro gram 100%% $HOME/tidora-cli" "clean" "--scheduled")"),
              std::string::npos)
        << service;
    const std::string timer = read_text(here.unit(".timer"));
    // The definition's "03:00" becomes a calendar expression for every date, with the seconds
    // added.
    EXPECT_NE(timer.find("OnCalendar=*-*-* 03:00:00\n"), std::string::npos) << timer;
    // Lets systemd make up for a start missed while the machine was off, the counterpart of
    // start_when_available.
    EXPECT_NE(timer.find("Persistent=true\n"), std::string::npos) << timer;

    for (const char* suffix : {".service", ".timer"}) {
        const Verdict verdict = verify_unit(here.root.path(), here.unit(suffix));
        EXPECT_EQ(verdict.status, 0) << suffix << ": " << verdict.errors;
        // A warning can appear on the error stream although the exit status is 0, so the stream
        // must be empty too.
        EXPECT_EQ(verdict.errors, "") << suffix;
    }

    // Read back as it was meant, the escapes undone.
    const std::optional<TaskDefinition> found = scheduler->registered(here.task);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, here.task);
}

TEST(SystemdScheduler, RemovingDisablesTheTimerAndDeletesBothUnits) {
    TaskInPrivateFolders here;
    FakeSystemctl systemctl;
    const auto scheduler = systemd_scheduler(systemctl.runner());
    // Registering first gives the removal something to delete; without the ASSERT, the checks for
    // missing files below could pass for the wrong reason.
    ASSERT_TRUE(scheduler->register_task(here.task).done());
    const SchedulerResult result = scheduler->remove_task(here.task);
    ASSERT_TRUE(result.done()) << result.message;
    EXPECT_TRUE(
        systemctl.called({"systemctl", "--user", "disable", "--now", "tidora-clean.timer"}));
    EXPECT_FALSE(fs::exists(here.unit(".service")));
    EXPECT_FALSE(fs::exists(here.unit(".timer")));
    EXPECT_FALSE(scheduler->registered(here.task));
    // Removing what is not there is no failure.
    EXPECT_TRUE(scheduler->remove_task(here.task).done());
}

TEST(SystemdScheduler, ARefusedEnableLeavesTheUnitsAsTheyWere) {
    TaskInPrivateFolders here;
    FakeSystemctl systemctl;
    // Only this verb is refused; the state query and the daemon-reload still succeed, so
    // registration gets as far as enabling the timer.
    systemctl.refused_verb = "enable";
    systemctl.refusal = "Failed to enable unit: Access denied";
    const auto scheduler = systemd_scheduler(systemctl.runner());
    SchedulerResult result = scheduler->register_task(here.task);
    EXPECT_EQ(result.outcome, SchedulerOutcome::refused);
    // The fake ends its output with a line end and the expected message has none, so the scheduler
    // must trim it.
    EXPECT_EQ(result.message, "Failed to enable unit: Access denied");
    EXPECT_FALSE(fs::exists(here.unit(".service")));
    EXPECT_FALSE(fs::exists(here.unit(".timer")));

    // Units that stood there before come back unchanged.
    fs::create_directories(here.task.folder);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next registration reads or replaces it.
    std::ofstream(here.unit(".timer")) << "earlier timer\n";
    std::ofstream(here.unit(".service")) << "earlier service\n";
    result = scheduler->register_task(here.task);
    EXPECT_EQ(result.outcome, SchedulerOutcome::refused);
    EXPECT_EQ(read_text(here.unit(".timer")), "earlier timer\n");
    EXPECT_EQ(read_text(here.unit(".service")), "earlier service\n");
}

TEST(SystemdScheduler, WithoutAUserManagerWritesNothingAndNamesTheCrontabLine) {
    // The first is a state the manager can report, the second an error text in its place; the fake
    // exits with 1 for both.
    for (const char* state : {"offline", "Failed to connect to bus: No medium found"}) {
        TaskInPrivateFolders here;
        FakeSystemctl systemctl;
        systemctl.state = state;
        const auto scheduler = systemd_scheduler(systemctl.runner());
        const SchedulerResult result = scheduler->register_task(here.task);
        EXPECT_EQ(result.outcome, SchedulerOutcome::no_user_manager) << state;
        EXPECT_EQ(result.message, crontab_line(here.task)) << state;
        EXPECT_FALSE(fs::exists(here.task.folder)) << state;
        // The one call is the question about the manager's state; no reload or enable may follow
        // it.
        EXPECT_EQ(systemctl.calls.size(), 1u) << state;
    }
}

TEST(SystemdScheduler, RefusesAProgramPathThatSystemdCannotStart) {
    // A single quote, a double quote, a backslash and a line break are each refused, unlike the
    // space, percent sign and dollar sign in the other tests' path.
    for (const char* folder :
         {"/opt/it's", "/opt/say \"x\"", "/opt/back\\slash", "/opt/new\nline"}) {
        TaskInPrivateFolders here;
        here.task.program = std::string(folder) + "/tidora-cli";
        FakeSystemctl systemctl;
        const SchedulerResult result =
            systemd_scheduler(systemctl.runner())->register_task(here.task);
        EXPECT_EQ(result.outcome, SchedulerOutcome::unusable_program) << folder;
        // The message carries the path itself, so that a caller can show which program was
        // refused.
        EXPECT_EQ(result.message, here.task.program) << folder;
        EXPECT_FALSE(fs::exists(here.task.folder)) << folder;
    }
}

TEST(SystemdScheduler, TheCrontabLineQuotesForTheShellAndForCron) {
    TaskDefinition task = systemd_clean_task("/opt/my \"tools\" 100% $x", "/unused");
    // "03:00" becomes minute 0 and hour 3. The shell needs the backslash before the inner quotes
    // and the dollar sign; cron needs it before the percent sign, which it would otherwise read as
    // a line break.
    EXPECT_EQ(crontab_line(task),
              R"(0 3 * * * "/opt/my \"tools\" 100\% \$x/tidora-cli" clean --scheduled)");
}

TEST(SystemdScheduler, TheUnitFolderFollowsXdgConfigHome) {
    // The variable belongs to the whole process, so its value is kept and put back for later
    // tests; an empty optional means it was not set and must be unset again.
    const std::optional<std::string> saved = get_env("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(systemd_user_unit_folder(), "/somewhere/config/systemd/user");
    // A relative value counts as unset.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(systemd_user_unit_folder(), home_folder() + "/.config/systemd/user");
    if (saved)
        setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(SystemdScheduler, RunsAProgramWithItsArgumentsAndCatchesBothStreams) {
    // With "sh -c" the argument after the script becomes $0, so "x" does not change the output.
    // The expected text has both streams in the order they were written, and 3 is the script's own
    // status.
    const ProcessResult result = run_process({"sh", "-c", "echo out; echo err >&2; exit 3", "x"});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.output, "out\nerr\n");
    // A program that cannot be found is reported as not started, not as one that ran and failed.
    EXPECT_FALSE(run_process({"tidora-no-such-program-here"}).started);
}

#else

// The real Task Scheduler. Under wine this shows the folder, the name, a
// daily registration, the read-back and the removal; wine keeps neither the
// trigger nor the action in the task it stores (so neither is read back
// there), refuses weekly and monthly triggers and runs no task, so neither
// the run at 03:00 nor what it starts can be seen here.
TEST(TaskScheduler, RegistersReadsBackAndRemovesTheUsersDailyTask) {
    // The " test" at the end of the name keeps this task apart from the daily task the same user
    // may really have.
    const TaskDefinition task = windows_clean_task(path_to_utf8(executable_folder()),
                                                   user_name() + " test", user_name(), false);
    Scheduler& scheduler = system_scheduler();
    // Clears what an interrupted earlier run may have left; the result is ignored because usually
    // there is nothing to remove.
    scheduler.remove_task(task);
    ASSERT_FALSE(scheduler.registered(task));

    const SchedulerResult result = scheduler.register_task(task);
    ASSERT_TRUE(result.done()) << result.message;
    const std::optional<TaskDefinition> found = scheduler.registered(task);
    ASSERT_TRUE(found);
    // The fields are checked one by one, since comparing the whole definition would include the
    // program and start time that wine does not give back.
    EXPECT_EQ(found->folder, R"(\Tidora)");
    EXPECT_EQ(found->name, "Tidora clean for " + user_name() + " test");
    EXPECT_FALSE(found->highest_privileges);
    // The settings travel in the task's XML, which wine keeps.
    EXPECT_TRUE(found->start_when_available);
    EXPECT_TRUE(found->disallow_start_on_batteries);
    EXPECT_TRUE(found->stop_on_batteries);
    EXPECT_EQ(found->time_limit, std::chrono::hours(1));
    EXPECT_TRUE(found->one_instance);
    EXPECT_FALSE(found->wake_to_run);

    // Registering again replaces the task.
    ASSERT_TRUE(scheduler.register_task(task).done());
    ASSERT_TRUE(scheduler.registered(task));

    const SchedulerResult removed = scheduler.remove_task(task);
    ASSERT_TRUE(removed.done()) << removed.message;
    EXPECT_FALSE(scheduler.registered(task));
}

#endif

} // namespace
} // namespace tidora::platform
