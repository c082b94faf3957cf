// The program's state folder and the files in it.
//
// A standard user's folder is %APPDATA%\Tidora (the home folder when APPDATA
// is unset or empty), created with its parents when it is first resolved; if
// it cannot be created, the program's own folder is used instead.
//
// Elevated, the program writes into a folder that a standard user may
// change, with rights that user lacks. Its folder is then "Tidora" in the
// roaming application data folder as the system names it, never as APPDATA
// says, and that "Tidora" must be a real folder, not a link or junction,
// opened relative to the open parent. A folder that is refused leaves the
// program with its settings in memory and no file written anywhere: the
// program's own folder, which the zip leaves writable by the user, is no
// fallback then.
//
// Root on POSIX takes the folder from the environment as a standard user
// does, but trusts it only when every folder from "/" down to it belongs to
// root and nobody else may write into it (a sticky folder such as /tmp
// excepted on the way); otherwise it keeps its settings in memory, as an
// elevated program does with a refused folder. Like the elevated program it
// reads no settings file through a link.
//
// On POSIX the folder is created owner-only (0700) and its files (0600);
// an existing folder of the user's own is brought to that at each start.
//
// The folder is opened once, at the first call, and every file in it is
// reached relative to that open folder rather than through a path, so that a
// folder swapped for a link afterwards still leads nowhere else. Any thread
// may use it; a reload replaces the open folder whole, and a writer holding
// the old one finishes in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/directory.h"

namespace tidora {

enum class StateFolderMode {
    standard, // APPDATA or the home folder; the program folder as the fallback
    elevated, // the system's roaming application data folder; no fallback
    // POSIX root: APPDATA or the home folder, trusted only when nobody but
    // root can have changed the way to it; no fallback
    superuser,
};

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view UNREADABLE_SETTINGS_FILE_NAME = "settings.json.unreadable";
inline constexpr std::string_view ACTIVITY_LOG_FILE_NAME = "cleaner_log.txt";
inline constexpr std::string_view CRASH_LOG_FILE_NAME = "crash_log.txt";
// Empty files whose locks keep two processes apart (the window and
// tidora-cli): one for a whole clean run, one for each read, change and
// write of settings.json.
inline constexpr std::string_view CLEAN_RUN_LOCK_FILE_NAME = "clean_run.lock";
inline constexpr std::string_view SETTINGS_LOCK_FILE_NAME = "settings.json.lock";

// The state folder's path, for showing it; the files are never reached through it.
std::filesystem::path state_folder();

// The folder the state is kept in once resolved, else the folder resolving
// would choose; nothing is created, so the engine may ask before start-up
// settles which folder to keep out of a clean.
std::filesystem::path state_folder_location();

std::filesystem::path CONFIG_FILE();    // settings.json
std::filesystem::path LOG_FILE();       // cleaner_log.txt
std::filesystem::path CRASH_LOG_FILE(); // crash_log.txt
// settings.json.unreadable: the last settings file that could not be used.
std::filesystem::path UNREADABLE_CONFIG_FILE();

// Whether the elevated program, or root, refused its folder (or could not
// open it) and so keeps its settings in memory only.
bool state_folder_refused();

// The "warn" line for the log, in the current language, that names the
// refused folder (and, for root, why).
std::string refused_state_folder_warning();

// The content of the file `name` in the state folder; nullopt when it is
// missing, unreadable or refused. A standard user's file may be a link (a
// dotfiles manager's, say); elevated or as root, a link or a file with
// another hard link is refused: through it the program would read, with
// rights the user lacks, whatever the user pointed it at. `permissions`,
// where given, receives the file's POSIX permission bits.
std::optional<std::string> read_state_file(std::string_view name,
                                           std::uint32_t* permissions = nullptr);

// Whether the elevated or root's rules refused the settings file although something is
// there (a link, a file with several names), after read_state_file gave
// nothing. If so, replace_state_file leaves that name alone from then on,
// until the state folder is resolved again: the user's own settings, or link,
// come back at the next standard start.
bool settings_file_left_unread();

// Whether settings.json lives in memory only, by design: the folder was
// refused or could not be opened, or the elevated rules left the file alone
// (settings_file_left_unread). A save then writes nothing and is no failure.
bool settings_kept_in_memory();

// Appends `text` to the file `name` in the state folder in one write,
// creating the file where missing. False when it is refused (a link, a file
// with another hard link, no regular file) or cannot be written.
bool append_to_state_file(std::string_view name, std::string_view text);

// Tries once, without waiting, for the lock on the file `name` in the state
// folder, created where missing (platform::Directory::try_lock_file: refused
// when it is a link, has another hard link, is no regular file or, on POSIX,
// belongs to another user; neither held nor busy then). nullopt when there is
// nothing to lock: the folder was refused, or could not be opened, and the
// state lives in memory only.
std::optional<platform::FileLockAttempt> try_lock_state_file(std::string_view name);

// The path of the file `name` in the state folder, for showing it.
std::filesystem::path state_file_path(std::string_view name);

// Replaces the file `name` in the state folder with `content` in one step,
// through a new temporary file beside it named by temporary_name_for, which
// gets the POSIX `permissions` (never more than the owner's reading and
// writing). False when that fails; `name` is then left as it was.
bool replace_state_file(std::string_view name, std::string_view content,
                        std::uint32_t permissions = platform::OWNER_ONLY_FILE_MODE);

// The name of a new temporary file for replacing `file_name`:
// "<file_name>.<16 hex digits>.tmp", the digits random, so that nobody can
// plant a link at the name before the program writes there.
std::string temporary_name_for(std::string_view file_name);

// For tests: makes temporary_name_for give "<file_name>.tmp", the name that
// could be planted ahead if the names were predictable, or random names again.
void use_predictable_temporary_names(bool predictable);

// For tests: closes the state folder, so that a test can remove the folder
// it made (Windows removes no folder that a process holds open); nothing is
// read or written then until the next reload.
void close_state_folder();

// Resolves the state folder again from the environment, elevated when the
// system says the user is an administrator (never off Windows), by root's
// rules when the process runs as root (never on Windows). Start-up
// relies on the first call doing this; tests call the form that names the
// mode after pointing APPDATA elsewhere, since wine always answers
// "administrator".
void reload_state_folder();
void reload_state_folder(StateFolderMode mode);

// The program's own folder joined with `file_name`; existence is not checked.
std::filesystem::path resource_path(std::string_view file_name);

} // namespace tidora
