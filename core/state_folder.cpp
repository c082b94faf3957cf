#include "core/state_folder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "core/messages.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/system_kind.h"

namespace tidora {
namespace {

constexpr const char* FOLDER_NAME = "Tidora";

// What one resolution found; never changed afterwards, so a writer holding it
// needs no lock.
struct Snapshot {
    std::filesystem::path folder;
    StateFolderMode mode = StateFolderMode::standard;
    std::optional<platform::Directory> directory; // none: nothing is written
    bool refused = false;
    // Set once the settings file was left unread under the elevated rules:
    // no save of this folder's life replaces what is at its name then. Shared,
    // so that the immutable snapshot can carry this one late fact.
    std::shared_ptr<std::atomic<bool>> settings_left_alone =
        std::make_shared<std::atomic<bool>>(false);
};

struct CurrentSnapshot {
    std::mutex mutex;
    std::shared_ptr<const Snapshot> snapshot;
};

// Never destroyed: a worker may still write a log or the settings while the
// process runs its static destructors.
CurrentSnapshot& current() {
    static CurrentSnapshot* instance = new CurrentSnapshot;
    return *instance;
}

std::atomic<bool>& predictable_temporary_names() {
    static std::atomic<bool>* predictable = new std::atomic<bool>(false);
    return *predictable;
}

StateFolderMode mode_of_this_process() {
    if (platform::is_user_an_admin())
        return StateFolderMode::elevated;
    return platform::is_superuser() ? StateFolderMode::superuser : StateFolderMode::standard;
}

// The folder that holds "Tidora". An elevated program does not take it from
// the environment, which the user who started it may have set; and the shell
// names the roaming folder from the user's own registry values, so it counts
// only inside the user's profile.
std::string base_folder(StateFolderMode mode) {
    if (platform::IS_WINDOWS && mode == StateFolderMode::elevated)
        return platform::known_folder(platform::KnownFolder::roaming_app_data).value_or("");
    std::string base = platform::get_env("APPDATA").value_or("");
    if (base.empty())
        base = platform::home_folder();
    return base;
}

std::filesystem::path folder_in(const std::string& base) {
    return platform::path_from_utf8(base) / FOLDER_NAME;
}

// The state folder's own rights, and those of the files in it, taken from
// everyone but its owner: an earlier version left them as the umask made
// them, so that any user could read the settings and the log of what was
// deleted, and open the lock file to hold its lock. Each file is changed
// through a handle opened without following a link; another user's file, a
// link or a file with another name is left as it is (the lock then refuses
// the clean).
void restrict_to_owner(const platform::Directory& folder) {
    if constexpr (platform::IS_WINDOWS)
        return; // the profile's inherited rights keep other users out
    folder.restrict_to_owner();
    std::vector<platform::DirEntry> entries;
    folder.read_entries(entries);
    for (const platform::DirEntry& entry : entries)
        if (entry.kind == platform::EntryKind::file)
            folder.restrict_file_to_owner(entry.name);
}

Snapshot resolve_standard() {
    const std::string base = base_folder(StateFolderMode::standard);
    if (!base.empty()) {
        const std::filesystem::path folder = folder_in(base);
        std::error_code ignored;
        std::filesystem::create_directories(folder.parent_path(), ignored);
        // Created owner-only from the start; a user's own link at the name
        // (a dotfiles manager's, say) is followed.
        std::optional<platform::Directory> directory;
        if (auto parent = platform::Directory::open(platform::path_to_utf8(folder.parent_path())))
            directory = parent->open_or_create_child(FOLDER_NAME);
        if (!directory)
            directory = platform::Directory::open(platform::path_to_utf8(folder));
        if (directory) {
            restrict_to_owner(*directory);
            return Snapshot{folder, StateFolderMode::standard, std::move(directory)};
        }
    }
    // Without a home the folder would land wherever the process happens to
    // start; the program's own folder is at least a fixed place.
    const std::filesystem::path own = platform::executable_folder();
    return Snapshot{own, StateFolderMode::standard,
                    platform::Directory::open(platform::path_to_utf8(own))};
}

Snapshot resolve_elevated() {
    const std::string base = base_folder(StateFolderMode::elevated);
    Snapshot snapshot{{}, StateFolderMode::elevated, std::nullopt, true};
    if (base.empty())
        return snapshot;
    snapshot.folder = folder_in(base);
    // The base may be reached through a link the system made, as long as it
    // really lies in the user's profile: the shell names it from the user's
    // own registry values, which could point it, or a junction on its way,
    // at a system folder. "Tidora" inside it is the user's to change.
    std::optional<platform::Directory> parent = platform::Directory::open(base);
    if (platform::IS_WINDOWS && parent &&
        !platform::inside_process_user_profile(parent->final_path().value_or("")))
        parent.reset();
    if (parent)
        snapshot.directory = parent->open_or_create_child(FOLDER_NAME);
    if (snapshot.directory)
        restrict_to_owner(*snapshot.directory);
    snapshot.refused = !snapshot.directory;
    return snapshot;
}

// Root takes its folder from the environment like a standard user, but
// HOME may be another user's (su without "-", sudo -E), who could then point
// the settings, logs and locks root writes at any file of the system. So
// the folder counts only when nobody but root can have changed the way to
// it, the rule sshd applies to a user's keys; otherwise the settings stay in
// memory. The folder is opened through the very handles checked, so nothing
// swapped in after the check is used.
Snapshot resolve_superuser() {
    const std::string base = base_folder(StateFolderMode::superuser);
    Snapshot snapshot{{}, StateFolderMode::superuser, std::nullopt, true};
    if (base.empty())
        return snapshot;
    snapshot.folder = folder_in(base);
    if (std::optional<platform::Directory> parent =
            platform::Directory::open_trusted_by_superuser(platform::absolute_path(base))) {
        std::optional<platform::Directory> folder = parent->open_or_create_child(FOLDER_NAME);
        if (folder && folder->belongs_to_superuser_alone()) {
            restrict_to_owner(*folder);
            snapshot.directory = std::move(folder);
        }
    }
    snapshot.refused = !snapshot.directory;
    return snapshot;
}

std::shared_ptr<const Snapshot> resolve(StateFolderMode mode) {
    switch (mode) {
    case StateFolderMode::elevated:
        return std::make_shared<const Snapshot>(resolve_elevated());
    case StateFolderMode::superuser:
        return std::make_shared<const Snapshot>(resolve_superuser());
    case StateFolderMode::standard:
        break;
    }
    return std::make_shared<const Snapshot>(resolve_standard());
}

std::shared_ptr<const Snapshot> snapshot() {
    CurrentSnapshot& state = current();
    std::lock_guard lock(state.mutex);
    if (!state.snapshot)
        state.snapshot = resolve(mode_of_this_process());
    return state.snapshot;
}

std::string random_hex_digits() {
    std::uint64_t value = 0;
    try {
        std::random_device source;
        value = (std::uint64_t{source()} << 32) ^ source();
    } catch (const std::exception&) {
        // No source of randomness: the name is still new to this process,
        // and the create that must be new refuses whatever was planted.
        static std::atomic<std::uint64_t> counter{0};
        value = static_cast<std::uint64_t>(
                    std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (++counter << 48);
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text(16, '0');
    for (char& digit : text) {
        digit = DIGITS[value & 0xF];
        value >>= 4;
    }
    return text;
}

} // namespace

std::filesystem::path state_folder() {
    return snapshot()->folder;
}

std::filesystem::path state_folder_location() {
    {
        CurrentSnapshot& state = current();
        std::lock_guard lock(state.mutex);
        if (state.snapshot)
            return state.snapshot->folder;
    }
    const StateFolderMode mode = mode_of_this_process();
    const std::string base = base_folder(mode);
    if (!base.empty())
        return folder_in(base);
    return mode == StateFolderMode::standard ? platform::executable_folder()
                                             : std::filesystem::path();
}

bool state_folder_refused() {
    return snapshot()->refused;
}

std::string refused_state_folder_warning() {
    const std::shared_ptr<const Snapshot> folder = snapshot();
    const char* key = folder->mode == StateFolderMode::superuser ? "log_state_folder_untrusted"
                                                                 : "log_state_folder_refused";
    return t(key, {{"path", platform::path_to_utf8(folder->folder)}});
}

std::optional<std::string> read_state_file(std::string_view name, std::uint32_t* permissions) {
    const std::shared_ptr<const Snapshot> folder = snapshot();
    if (!folder->directory)
        return std::nullopt;
    const bool through_link = folder->mode == StateFolderMode::standard;
    return folder->directory->read_whole_file(std::string(name), through_link, permissions);
}

bool settings_file_left_unread() {
    const std::shared_ptr<const Snapshot> folder = snapshot();
    const bool left_unread = folder->mode != StateFolderMode::standard && folder->directory &&
                             folder->directory->entry_exists(std::string(SETTINGS_FILE_NAME));
    if (left_unread)
        *folder->settings_left_alone = true;
    return left_unread;
}

bool settings_kept_in_memory() {
    const std::shared_ptr<const Snapshot> folder = snapshot();
    return !folder->directory || *folder->settings_left_alone;
}

bool append_to_state_file(std::string_view name, std::string_view text) {
    const std::shared_ptr<const Snapshot> folder = snapshot();
    return folder->directory && folder->directory->append_to_file(std::string(name), text);
}

std::optional<platform::FileLockAttempt> try_lock_state_file(std::string_view name) {
    const std::shared_ptr<const Snapshot> folder = snapshot();
    if (!folder->directory)
        return std::nullopt;
    return folder->directory->try_lock_file(std::string(name));
}

std::filesystem::path state_file_path(std::string_view name) {
    return state_folder() / platform::path_from_utf8(std::string(name));
}

bool replace_state_file(std::string_view name, std::string_view content,
                        std::uint32_t permissions) {
    const std::shared_ptr<const Snapshot> folder = snapshot();
    if (name == SETTINGS_FILE_NAME && *folder->settings_left_alone)
        return false;
    return folder->directory &&
           folder->directory->replace_file_contents(std::string(name), content,
                                                    temporary_name_for(name), permissions);
}

std::string temporary_name_for(std::string_view file_name) {
    std::string name(file_name);
    if (!predictable_temporary_names())
        name += "." + random_hex_digits();
    return name + ".tmp";
}

void use_predictable_temporary_names(bool predictable) {
    predictable_temporary_names() = predictable;
}

void close_state_folder() {
    CurrentSnapshot& state = current();
    std::lock_guard lock(state.mutex);
    if (state.snapshot)
        state.snapshot = std::make_shared<const Snapshot>(
            Snapshot{state.snapshot->folder, state.snapshot->mode, std::nullopt, false});
}

void reload_state_folder() {
    reload_state_folder(mode_of_this_process());
}

void reload_state_folder(StateFolderMode mode) {
    std::shared_ptr<const Snapshot> resolved = resolve(mode);
    CurrentSnapshot& state = current();
    std::lock_guard lock(state.mutex);
    state.snapshot = std::move(resolved);
}

std::filesystem::path CONFIG_FILE() {
    return state_folder() / SETTINGS_FILE_NAME;
}
std::filesystem::path LOG_FILE() {
    return state_folder() / ACTIVITY_LOG_FILE_NAME;
}
std::filesystem::path CRASH_LOG_FILE() {
    return state_folder() / CRASH_LOG_FILE_NAME;
}
std::filesystem::path UNREADABLE_CONFIG_FILE() {
    return state_folder() / UNREADABLE_SETTINGS_FILE_NAME;
}

std::filesystem::path resource_path(std::string_view file_name) {
    return platform::executable_folder() / platform::path_from_utf8(std::string(file_name));
}

} // namespace tidora
