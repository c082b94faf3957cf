// Reading and writing settings.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tidora {

// ordered_json keeps the members in file order, so unknown keys keep their
// places and a new file gets its keys in the order they are first set.
using Settings = nlohmann::ordered_json;

// The deepest nesting of arrays and objects that a settings file may have
// ("{}" has 1). Writing a document back, and copying it, recurse once per
// level: measured, copying takes 208 bytes of stack per level on Windows
// (168 on Linux) and writing 160, and the AddressSanitizer builds of the
// tests take up to 3 KiB per level. 1000 levels so need a tenth of the 2 MiB
// stack that every thread of the program has on Windows, and 3 MiB of the
// 8 MiB that the sanitizer builds run with, which leaves room for the callers'
// frames. Deeper files are unusable.
inline constexpr int MAX_SETTINGS_NESTING = 1000;

// The object that the settings text `text` holds; nullopt when the text is
// not UTF-8, not JSON, holds something other than an object, or nests deeper
// than MAX_SETTINGS_NESTING.
std::optional<Settings> parse_settings_text(std::string_view text);

// What load_settings_keeping_unusable read.
struct LoadedSettings {
    Settings data = Settings::object(); // the file's object, or an empty one
    // The file was there but could not be used (parse_settings_text refused
    // it); `data` is then empty and the next save would replace the file.
    bool unusable = false;
    // Where a copy of the unusable file was kept, byte for byte; empty when
    // the file was usable or the copy could not be written.
    std::filesystem::path kept_as;
    // Elevated, something is at the settings file's name that may not be read
    // (a link, a file with several names): `data` is empty, and no save of
    // this process replaces what is there, so the user's own settings and
    // link come back at the next standard start.
    bool left_alone = false;
};

// Reads CONFIG_FILE. A file that is there but unusable is first copied to
// UNREADABLE_CONFIG_FILE (replacing an older copy; owner-only on POSIX, and
// no more open than the file itself), so that the next save,
// which writes the defaults over it, loses nothing of what the user wrote.
// A missing or unreadable file gives an empty object and keeps nothing; so
// does one that read_state_file refuses (elevated, a link): its target is
// never copied beside the user's files.
LoadedSettings load_settings_keeping_unusable();

// load_settings_keeping_unusable().data.
Settings load_settings();

// The object CONFIG_FILE holds now, for a save that must not undo what
// another process wrote since start-up; nullopt when the file is missing,
// unreadable, refused or unusable. Nothing is kept aside: that happens once,
// at start-up.
std::optional<Settings> read_usable_settings();

// The "warn" line for a settings file left alone (LoadedSettings::left_alone).
std::string left_alone_settings_warning();

// The "warn" line for the log, in the current language, that tells the user
// their settings could not be read and names the copy at `kept_as`.
std::string unreadable_settings_warning(const std::filesystem::path& kept_as);

// Writes `data` to CONFIG_FILE: two-space indent, raw UTF-8, no final line
// break, CR LF line ends on Windows. The new content goes to a new temporary
// file in the same folder that then replaces the old file, so an interrupted
// write leaves the previous file whole (replace_state_file). False when the
// write failed: the settings stay in memory, the next save tries again, and
// the caller tells the user (unsaved_settings_warning). A state kept in
// memory by design (a refused folder, a file left alone) is no failure.
bool save_settings(const Settings& data);

// The "warn" line for a save that failed.
std::string unsaved_settings_warning();

// The text save_settings writes for `data` (without the CR LF conversion).
std::string settings_text(const Settings& data);

} // namespace tidora
