#include "platform/scheduler.h"

#include <mutex>

namespace tidora::platform {

namespace {

std::mutex scheduler_mutex;
Scheduler* replacement = nullptr;

// A folder and a name joined by `separator`, without doubling it.
std::string joined(const std::string& folder, const std::string& name, char separator) {
    if (!folder.empty() && folder.back() == separator)
        return folder + name;
    return folder + separator + name;
}

} // namespace

std::string task_location(const TaskDefinition& task) {
    if (task.folder.starts_with("\\"))
        return joined(task.folder, task.name, '\\');
    return joined(task.folder, task.name + ".timer", '/');
}

Scheduler& system_scheduler() {
    std::lock_guard lock(scheduler_mutex);
    if (replacement != nullptr)
        return *replacement;
    // Made once and kept to the end of the process.
    static const std::unique_ptr<Scheduler> native = native_scheduler();
    return *native;
}

void set_system_scheduler(Scheduler* scheduler) {
    std::lock_guard lock(scheduler_mutex);
    replacement = scheduler;
}

std::string windows_task_name(const std::string& user_name) {
    return "Tidora clean for " + user_name;
}

TaskDefinition windows_clean_task(const std::string& program_folder, const std::string& user_name,
                                  const std::string& user_id, bool elevated) {
    TaskDefinition task;
    task.folder = WINDOWS_TASK_FOLDER;
    task.name = windows_task_name(user_name);
    task.user = user_id;
    task.highest_privileges = elevated;
    task.program = joined(program_folder, "tidora.exe", '\\');
    task.arguments = {"--scheduled-clean"};
    return task;
}

TaskDefinition systemd_clean_task(const std::string& program_folder,
                                  const std::string& unit_folder) {
    TaskDefinition task;
    task.folder = unit_folder;
    task.name = SYSTEMD_UNIT_NAME;
    task.program = joined(program_folder, "tidora-cli", '/');
    task.arguments = {"clean", "--scheduled"};
    // systemd can start a timer's service only when on mains power
    // (ConditionACPower); it cannot stop one that runs when the power goes.
    task.stop_on_batteries = false;
    return task;
}

} // namespace tidora::platform
