// The program's state folder and the files in it.
//
// The folder is %APPDATA%\Tidora (the home folder when APPDATA is unset or
// empty), created when it is first resolved; if it cannot be created, the
// program's own folder is used instead. The paths are resolved once, at the
// first call, and read from any thread afterwards.
#pragma once

#include <filesystem>
#include <string_view>

namespace tidora {

std::filesystem::path state_folder();
std::filesystem::path CONFIG_FILE();    // settings.json
std::filesystem::path LOG_FILE();       // cleaner_log.txt
std::filesystem::path CRASH_LOG_FILE(); // crash_log.txt
// settings.json.unreadable: the last settings file that could not be used.
std::filesystem::path UNREADABLE_CONFIG_FILE();

// Resolves the state folder again from the environment. Start-up relies on the
// first call doing this; tests call it after pointing APPDATA elsewhere.
void reload_state_folder();

// The program's own folder joined with `file_name`; existence is not checked.
std::filesystem::path resource_path(std::string_view file_name);

} // namespace tidora
