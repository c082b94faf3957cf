// What the system says about the process, its user and their folders: the
// environment, the known folders, the accounts, the running executable and
// the language (platform_*.cpp, user_profile.cpp).
//
// As everywhere in platform/, a failure gives a neutral answer (false, 0,
// nullopt, an empty text), never an exception, and texts are UTF-8 (converted
// to UTF-16 for the Windows calls).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidora::platform {

// The value of an environment variable, or nullopt when it is not set.
// On Windows names are matched without regard to case, as the system does.
std::optional<std::string> get_env(const std::string& name);

// The user's home folder (USERPROFILE on Windows, HOME elsewhere); may be empty.
std::string home_folder();

// Folders as the system itself names them. On Windows the environment is
// never read for them: the Windows folder comes from
// GetSystemWindowsDirectoryW, the user's known folders from
// SHGetKnownFolderPath. Elsewhere only the user's folders exist: the
// account's home folder from the user database, "/home" as the folder of all
// homes, and the XDG user folders as the desktop finds them (user-dirs.dirs
// below the home folder, their usual names where it names none). nullopt
// where the system has no such folder or the call fails.
enum class KnownFolder {
    windows,
    local_app_data,
    local_app_data_low, // AppData\LocalLow, where sandboxed programs keep their data
    roaming_app_data,
    program_files,
    program_files_x86,
    program_data,
    users, // the folder that holds every user's profile
    profile,
    desktop,
    documents,
    downloads,
    pictures,
    music,
    videos,
    onedrive,
};
std::optional<std::string> known_folder(KnownFolder folder);

// The profile folder of the user this process runs as, as the system records
// it (Windows: GetUserProfileDirectoryW for the process token, which reads
// the machine's ProfileList, not the user's own registry values); elsewhere
// the account's home from the user database. nullopt when it cannot be read.
std::optional<std::string> process_user_profile();

// Whether `folder` lies strictly inside that profile, both taken where they
// really lead (real_path, where the folder exists) and compared by the Windows
// path rules; false when the profile is unknown. An elevated process trusts
// the user's own folder settings only that far.
bool inside_process_user_profile(const std::string& folder);

// The folder that holds the running executable; the current folder if unknown.
std::filesystem::path executable_folder();

// The running executable's own path and the process's command-line arguments,
// argument 0 included, as the system reports them.
std::string executable_path();
std::vector<std::string> command_line_arguments();

// Whether this process runs as the superuser (POSIX effective user id 0),
// who may delete any user's files. False on Windows, where an elevated
// process has rules of its own (is_user_an_admin).
bool is_superuser();

// The effective user id of this process; nullopt on Windows.
std::optional<std::uint32_t> effective_user_id();

// One account's home folder from the user database.
struct AccountHome {
    std::string folder;
    // A person's account, one in the range of user ids that login tools hand
    // out (UID_MIN to UID_MAX of /etc/login.defs, 1000 to 60000 if unset),
    // not one that a service runs as with a system folder for its home.
    bool person = false;
};

// The home folders of every account of the user database (getpwent), in its
// order, each once; empty on Windows, where the Users folder holds every
// profile.
std::vector<AccountHome> account_homes();

// kernel32 GetUserDefaultUILanguage mapped to a locale name such as "de_DE";
// empty off Windows or when the identifier has no name.
std::string user_interface_locale_name();

// The process's default locale name (setlocale / LANG on POSIX); may be empty.
std::string default_locale_name();

} // namespace tidora::platform
