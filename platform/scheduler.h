// The system's daily task that starts the scheduled clean: on Windows a task
// of the Task Scheduler (its COM interface, ITaskService), elsewhere a
// systemd user timer (scheduler_windows.cpp, scheduler_posix.cpp). The
// program itself decides at each run whether a clean is due; the system only
// starts it once a day at a quiet hour.
//
// Everything goes through Scheduler, so that the window and tidora-cli can be
// tested against a fake; system_scheduler() is the real one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidora::platform {

// One task, as registered and as read back. On Windows every field has its
// counterpart in the task's definition; a systemd timer keeps what it can
// (see scheduler_posix.cpp), and reads the rest back as the defaults below.
struct TaskDefinition {
    // Windows: the task folder ("\Tidora", or "\" where a standard user may
    // not create that folder) and the task's name. Linux: the folder of the
    // user's units and their common stem ("tidora-clean").
    std::string folder;
    std::string name;
    // Windows: the account the task runs as, with its interactive token and
    // no stored password; it runs with highest privileges only when set up
    // from an elevated process.
    std::string user;
    bool highest_privileges = false;
    // The program by its full path, and its arguments.
    std::string program;
    std::vector<std::string> arguments;
    // Once a day at this local time ("03:00").
    std::string daily_start = "03:00";
    // A missed day's run catches up as soon as the machine is on again.
    bool start_when_available = true;
    bool disallow_start_on_batteries = true;
    bool stop_on_batteries = true;
    std::chrono::minutes time_limit{60};
    // A run while one is under way is not started (TASK_INSTANCES_IGNORE_NEW).
    bool one_instance = true;
    bool wake_to_run = false;

    bool operator==(const TaskDefinition&) const = default;
};

// Where the task lives, in the form the system's own tools name it
// ("\Tidora\Tidora clean for max", "~/.config/systemd/user/tidora-clean.timer").
std::string task_location(const TaskDefinition& task);

// How a request to the system ended.
enum class SchedulerOutcome {
    done,
    refused,         // the system said no; `message` holds its words
    no_user_manager, // Linux: no systemd user manager answers; `message` is the crontab line to use
    // Linux: systemd starts no program whose path holds a quote, an
    // apostrophe, a backslash or a control character; `message` is the path.
    unusable_program,
};

struct SchedulerResult {
    SchedulerOutcome outcome = SchedulerOutcome::done;
    std::string message;

    bool done() const { return outcome == SchedulerOutcome::done; }
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Registers `task`, replacing a task of the same name. On a refusal
    // nothing of it stays behind: no new folder, no unit file, no task.
    virtual SchedulerResult register_task(const TaskDefinition& task) = 0;
    // Removes the task named as `task` (in either folder on Windows); done
    // also when there was none.
    virtual SchedulerResult remove_task(const TaskDefinition& task) = 0;
    // The task named as `task` as the system holds it, or nullopt.
    virtual std::optional<TaskDefinition> registered(const TaskDefinition& task) = 0;
};

// The system's own scheduler, or the one set_system_scheduler put in its place.
Scheduler& system_scheduler();
// A new instance of the system's own (scheduler_windows.cpp, scheduler_posix.cpp).
std::unique_ptr<Scheduler> native_scheduler();
// For tests: `scheduler` answers system_scheduler() until it is called with
// nullptr. The caller keeps it alive meanwhile.
void set_system_scheduler(Scheduler* scheduler);

// ---- the task Tidora registers

// The task folder on Windows, and the name of this user's task there: the
// user name without the domain, so that two accounts each have their own.
inline constexpr const char* WINDOWS_TASK_FOLDER = "\\Tidora";
std::string windows_task_name(const std::string& user_name);
// The stem of the systemd units.
inline constexpr const char* SYSTEMD_UNIT_NAME = "tidora-clean";

// Windows: `program_folder`\tidora.exe --scheduled-clean, a windowless
// program, since a console program started by a task flashes a console
// window at every run; as `user_id`, named after `user_name`, with highest
// privileges when `elevated`.
TaskDefinition windows_clean_task(const std::string& program_folder, const std::string& user_name,
                                  const std::string& user_id, bool elevated);
// Linux: `program_folder`/tidora-cli clean --scheduled, its units in
// `unit_folder`.
TaskDefinition systemd_clean_task(const std::string& program_folder,
                                  const std::string& unit_folder);
// The task for this system, this user and this process's folder; `elevated`
// as the process runs.
TaskDefinition scheduled_clean_task(bool elevated);

// The user's name without a domain (Windows GetUserNameW; elsewhere the
// account's name); empty when unknown.
std::string user_name();

// ---- systemd, which tests run without a user manager

#ifndef _WIN32
// The folder of the user's own units: $XDG_CONFIG_HOME/systemd/user, by
// default ~/.config/systemd/user.
std::string systemd_user_unit_folder();

// The text of the two units for `task`.
std::string systemd_service_text(const TaskDefinition& task);
std::string systemd_timer_text(const TaskDefinition& task);
// The crontab line that does the timer's work where no user manager runs.
std::string crontab_line(const TaskDefinition& task);

// A program run to its end: whether it started, its exit status and what it
// wrote to its standard output and error together.
struct ProcessResult {
    bool started = false;
    int exit_status = -1;
    std::string output;
};
// Runs the program `arguments[0]` (found on PATH) with the rest as its
// arguments, never through a shell.
using RunProcess = std::function<ProcessResult(const std::vector<std::string>& arguments)>;
ProcessResult run_process(const std::vector<std::string>& arguments);

// The systemd user timer scheduler, calling systemctl through `run`.
std::unique_ptr<Scheduler> systemd_scheduler(RunProcess run);
#endif

} // namespace tidora::platform
