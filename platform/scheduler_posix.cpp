// The scheduled clean as a systemd user timer: tidora-clean.timer starts
// tidora-clean.service once a day, and the service runs tidora-cli clean
// --scheduled, which decides itself whether a clean is due. The units live in
// the user's own unit folder and are enabled through the user manager, so no
// rights beyond the user's are needed. Where no user manager answers (a
// container, a session without systemd) nothing is written and the caller is
// given the crontab line that does the same.
#include "platform/scheduler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/paths.h"

extern char** environ;

namespace tidora::platform {

namespace fs = std::filesystem;

namespace {

// One word of a unit's command line: in double quotes with backslashes and
// quotes escaped, control characters as C escapes, and the unit's own
// specifiers ("%") doubled so that they stand for themselves; in the
// arguments, where systemd expands variables, "$" too.
std::string systemd_word(const std::string& text, bool argument) {
    std::string word = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            word += '\\';
            word += c;
        } else if (c == '%' || (c == '$' && argument)) {
            word += c;
            word += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            static const char* const DIGITS = "0123456789abcdef";
            word += "\\x";
            word += DIGITS[byte >> 4];
            word += DIGITS[byte & 0xf];
        } else {
            word += c;
        }
    }
    return word + "\"";
}

std::string systemd_command(const TaskDefinition& task) {
    std::string command = systemd_word(task.program, false);
    for (const std::string& argument : task.arguments)
        command += " " + systemd_word(argument, true);
    return command;
}

// The words of a command line as systemd_word writes them (and plain words).
std::vector<std::string> systemd_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    const auto hex = [](char c) {
        return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0';
    };
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at == line.size())
            break;
        std::string word;
        const bool quoted = line[at] == '"';
        if (quoted)
            ++at;
        for (; at < line.size(); ++at) {
            const char c = line[at];
            if (quoted ? c == '"' : c == ' ')
                break;
            if (c == '\\' && at + 1 < line.size()) {
                const char next = line[++at];
                if (next == 'x' && at + 2 < line.size()) {
                    word += static_cast<char>(hex(line[at + 1]) * 16 + hex(line[at + 2]));
                    at += 2;
                } else {
                    word += next;
                }
            } else if ((c == '%' || (c == '$' && !words.empty())) && at + 1 < line.size() &&
                       line[at + 1] == c) {
                word += c;
                ++at;
            } else {
                word += c;
            }
        }
        if (quoted && at < line.size())
            ++at;
        words.push_back(word);
    }
    return words;
}

// The settings of a unit file, the last of each key.
std::optional<std::map<std::string, std::string>> read_unit(const fs::path& file) {
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == '[' || equals == std::string::npos)
            continue;
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

std::optional<std::string> file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written beside the file and renamed over it, so that the user manager never
// reads half a unit.
bool write_file(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error)
        fs::remove(temporary, error);
    return !error;
}

// What a program said, on one line.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    return text;
}

class SystemdScheduler : public Scheduler {
public:
    explicit SystemdScheduler(RunProcess run) : run_(std::move(run)) {}

    SchedulerResult register_task(const TaskDefinition& task) override {
        // systemd refuses to start a program whose path holds these, however
        // it is quoted.
        if (task.program.find_first_of("\"'\\") != std::string::npos ||
            std::any_of(task.program.begin(), task.program.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return {SchedulerOutcome::unusable_program, task.program};
        if (!user_manager_answers())
            return {SchedulerOutcome::no_user_manager, crontab_line(task)};
        const fs::path folder = path_from_utf8(task.folder);
        const fs::path service = unit_file(task, ".service"), timer = unit_file(task, ".timer");
        // What stood there before comes back when the system refuses the new units.
        const std::optional<std::string> old_service = file_text(service);
        const std::optional<std::string> old_timer = file_text(timer);
        std::error_code error;
        fs::create_directories(folder, error);
        std::string failure;
        if (error)
            failure = task.folder + ": " + error.message();
        else if (!write_file(service, systemd_service_text(task)) ||
                 !write_file(timer, systemd_timer_text(task)))
            failure = task.folder + ": " + std::strerror(errno);
        else if (std::optional<std::string> refused = systemctl({"daemon-reload"}))
            failure = *refused;
        else if (std::optional<std::string> refused =
                     systemctl({"enable", "--now", task.name + ".timer"}))
            failure = *refused;
        if (failure.empty())
            return {};
        systemctl({"disable", "--now", task.name + ".timer"});
        restore(service, old_service);
        restore(timer, old_timer);
        if (old_timer)
            systemctl({"enable", "--now", task.name + ".timer"});
        systemctl({"daemon-reload"});
        return {SchedulerOutcome::refused, failure};
    }

    SchedulerResult remove_task(const TaskDefinition& task) override {
        const fs::path timer = unit_file(task, ".timer");
        std::error_code error;
        const bool manager = user_manager_answers();
        if (manager && fs::exists(timer, error))
            if (std::optional<std::string> refused =
                    systemctl({"disable", "--now", task.name + ".timer"}))
                return {SchedulerOutcome::refused, *refused};
        // Without a user manager the timer's enabling link goes by hand.
        fs::remove(path_from_utf8(task.folder) / "timers.target.wants" / (task.name + ".timer"),
                   error);
        for (const fs::path& file : {unit_file(task, ".service"), timer}) {
            fs::remove(file, error);
            if (error)
                return {SchedulerOutcome::refused, path_to_utf8(file) + ": " + error.message()};
        }
        if (manager)
            systemctl({"daemon-reload"});
        return {};
    }

    std::optional<TaskDefinition> registered(const TaskDefinition& task) override {
        auto service = read_unit(unit_file(task, ".service"));
        auto timer = read_unit(unit_file(task, ".timer"));
        if (!service || !timer)
            return std::nullopt;
        TaskDefinition found;
        found.folder = task.folder;
        found.name = task.name;
        std::vector<std::string> command = systemd_words((*service)["ExecStart"]);
        if (!command.empty()) {
            found.program = command.front();
            found.arguments.assign(command.begin() + 1, command.end());
        }
        found.disallow_start_on_batteries = (*service)["ConditionACPower"] == "true";
        found.stop_on_batteries = false;
        const std::string limit = (*service)["TimeoutStartSec"];
        found.time_limit =
            std::chrono::minutes(limit.ends_with("min") ? std::atoi(limit.c_str()) : 0);
        const std::string calendar = (*timer)["OnCalendar"];
        // "*-*-* 03:00:00" is every day at 03:00.
        if (calendar.starts_with("*-*-* ") && calendar.size() == 14 && calendar.ends_with(":00"))
            found.daily_start = calendar.substr(6, 5);
        else
            found.daily_start = calendar;
        found.start_when_available = (*timer)["Persistent"] == "true";
        found.wake_to_run = (*timer)["WakeSystem"] == "true";
        return found;
    }

private:
    static fs::path unit_file(const TaskDefinition& task, const char* suffix) {
        return path_from_utf8(task.folder) / (task.name + suffix);
    }

    static void restore(const fs::path& file, const std::optional<std::string>& text) {
        std::error_code error;
        if (text)
            write_file(file, *text);
        else
            fs::remove(file, error);
    }

    // A user manager answers when it names its state at all, whatever the
    // state: "degraded" still runs timers. Without one, systemctl says
    // "offline" or that it cannot reach the bus.
    bool user_manager_answers() {
        const ProcessResult result = run_({"systemctl", "--user", "is-system-running"});
        if (!result.started)
            return false;
        const std::string state = one_line(result.output);
        for (const char* answer :
             {"initializing", "starting", "running", "degraded", "maintenance", "stopping"})
            if (state == answer)
                return true;
        return false;
    }

    // systemctl --user `arguments`; nullopt when it did it, else its words.
    std::optional<std::string> systemctl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"systemctl", "--user"});
        const ProcessResult result = run_(arguments);
        if (result.started && result.exit_status == 0)
            return std::nullopt;
        std::string words = one_line(result.output);
        if (words.empty())
            words =
                "systemctl --user " + arguments[2] +
                (result.started ? " failed (exit status " + std::to_string(result.exit_status) + ")"
                                : " could not be started");
        return words;
    }

    RunProcess run_;
};

} // namespace

std::string systemd_user_unit_folder() {
    std::string config = get_env("XDG_CONFIG_HOME").value_or("");
    // A relative XDG_CONFIG_HOME counts as unset, as freedesktop.org's base
    // directory rules have it, so units never land below the working folder.
    if (config.empty() || config.front() != '/')
        config = home_folder() + "/.config";
    return config + "/systemd/user";
}

std::string systemd_service_text(const TaskDefinition& task) {
    std::string text = "# Written by Tidora: its scheduled clean, which decides itself whether a\n"
                       "# clean is due. Remove with: tidora-cli schedule off\n"
                       "[Unit]\n"
                       "Description=Tidora scheduled clean\n";
    if (task.disallow_start_on_batteries)
        text += "ConditionACPower=true\n";
    text += "\n[Service]\n"
            "Type=oneshot\n"
            "ExecStart=" +
            systemd_command(task) +
            "\n"
            "TimeoutStartSec=" +
            std::to_string(task.time_limit.count()) +
            "min\n"
            // A quiet hour's clean gives way to anything the user does.
            "Nice=19\n"
            "IOSchedulingClass=idle\n";
    return text;
}

std::string systemd_timer_text(const TaskDefinition& task) {
    return "# Written by Tidora. Remove with: tidora-cli schedule off\n"
           "[Unit]\n"
           "Description=Tidora scheduled clean, once a day\n"
           "\n[Timer]\n"
           "OnCalendar=*-*-* " +
           task.daily_start +
           ":00\n"
           "Persistent=" +
           (task.start_when_available ? "true" : "false") +
           "\n"
           "WakeSystem=" +
           (task.wake_to_run ? "true" : "false") +
           "\n"
           "\n[Install]\n"
           "WantedBy=timers.target\n";
}

std::string crontab_line(const TaskDefinition& task) {
    // For the shell that cron starts: double quotes with \ " $ ` escaped; and
    // for cron itself, which reads a bare "%" as a new line, "\%".
    const auto quoted = [](const std::string& text) {
        std::string word = "\"";
        for (const char c : text) {
            if (c == '\\' || c == '"' || c == '$' || c == '`' || c == '%')
                word += '\\';
            word += c;
        }
        return word + "\"";
    };
    const auto plain = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
    };
    const std::size_t colon = task.daily_start.find(':');
    const int hour = std::atoi(task.daily_start.c_str());
    const int minute =
        colon == std::string::npos ? 0 : std::atoi(task.daily_start.c_str() + colon + 1);
    // The program in quotes always, as a path is expected to be.
    std::string line =
        std::to_string(minute) + " " + std::to_string(hour) + " * * * " + quoted(task.program);
    for (const std::string& argument : task.arguments)
        line += " " + (plain(argument) ? argument : quoted(argument));
    return line;
}

ProcessResult run_process(const std::vector<std::string>& arguments) {
    ProcessResult result;
    if (arguments.empty())
        return result;
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t count = read(pipe_ends[0], buffer, sizeof buffer);
            if (count > 0)
                result.output.append(buffer, static_cast<std::size_t>(count));
            else if (count == 0 || errno != EINTR)
                break;
        }
    }
    close(pipe_ends[0]);
    if (spawned != 0)
        return result;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // posix_spawnp reports a program it could not find as exit status 127.
    result.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::unique_ptr<Scheduler> systemd_scheduler(RunProcess run) {
    return std::make_unique<SystemdScheduler>(std::move(run));
}

std::unique_ptr<Scheduler> native_scheduler() {
    return systemd_scheduler(run_process);
}

std::string user_name() {
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}

TaskDefinition scheduled_clean_task(bool) {
    return systemd_clean_task(path_to_utf8(executable_folder()), systemd_user_unit_folder());
}

} // namespace tidora::platform
