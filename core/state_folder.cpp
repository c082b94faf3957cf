#include "core/state_folder.h"

#include <mutex>
#include <system_error>

#include "platform/platform.h"

namespace tidora {
namespace {

struct StateFolder {
    std::mutex mutex;
    bool resolved = false;
    std::filesystem::path folder;
};

// Never destroyed: a worker may still write a log or the settings while the
// process runs its static destructors.
StateFolder& state() {
    static StateFolder* instance = new StateFolder;
    return *instance;
}

std::filesystem::path resolve_state_folder() {
    std::string base = platform::get_env("APPDATA").value_or("");
    if (base.empty())
        base = platform::home_folder();
    // Without a home the folder would land wherever the process happens to
    // start; the program's own folder is at least a fixed place.
    if (base.empty())
        return platform::executable_folder();

    std::filesystem::path folder = platform::path_from_utf8(base) / "Tidora";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return platform::executable_folder();
    return folder;
}

} // namespace

std::filesystem::path state_folder() {
    StateFolder& current = state();
    std::lock_guard lock(current.mutex);
    if (!current.resolved) {
        current.folder = resolve_state_folder();
        current.resolved = true;
    }
    return current.folder;
}

void reload_state_folder() {
    std::filesystem::path folder = resolve_state_folder();
    StateFolder& current = state();
    std::lock_guard lock(current.mutex);
    current.folder = std::move(folder);
    current.resolved = true;
}

std::filesystem::path CONFIG_FILE() {
    return state_folder() / "settings.json";
}
std::filesystem::path LOG_FILE() {
    return state_folder() / "cleaner_log.txt";
}
std::filesystem::path CRASH_LOG_FILE() {
    return state_folder() / "crash_log.txt";
}
std::filesystem::path UNREADABLE_CONFIG_FILE() {
    return state_folder() / "settings.json.unreadable";
}

std::filesystem::path resource_path(std::string_view file_name) {
    return platform::executable_folder() / platform::path_from_utf8(std::string(file_name));
}

} // namespace tidora
