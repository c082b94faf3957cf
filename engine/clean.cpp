#include "engine/clean.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "core/messages.h"
#include "engine/clock.h"
#include "engine/start_folder.h"
#include "engine/tree_walk.h"
#include "platform/platform.h"

namespace tidora {

namespace {

using platform::Directory;
using platform::DirEntry;
using platform::EntryKind;

// How one walk treats the files it meets.
struct FileRules {
    bool through_links; // an elevated walk never opens anything through a link
    RecentFiles recent;
    // A folder link's own time is read only where it matters: to keep it for
    // its age, or to name it with its time.
    bool names_times;
    const CleanWatch& watch;
};

// Whether the walk ends before its next file: once the watcher has asked for
// that, it stays so, and `stopped` records it.
bool stops_here(const FileRules& rules, bool& stopped) {
    if (!stopped && rules.watch.stop_requested && rules.watch.stop_requested()) {
        stopped = true;
    }
    return stopped;
}

// A file that the walk lets go: what removing it frees, as counted, and its
// newest time stamp where it could be read.
struct FileToGo {
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point newest_time{};
};

// Whether the non-folder entry `entry` of `dir` goes: nullopt when it stays
// for its age, which `kept_recent` counts. A file whose times cannot be read
// goes as it always did.
std::optional<FileToGo> file_to_go(const Directory& dir, const DirEntry& entry,
                                   const FileRules& rules, std::uint64_t& kept_recent) {
    const bool folder_link = entry.kind == EntryKind::link_to_directory;
    std::optional<platform::EntryInfo> info;
    if (!folder_link) {
        info = file_info(dir, entry, rules.through_links);
    } else if (entry.time_known) {
        info = platform::EntryInfo{0, entry.newest_time};
    } else if (rules.recent.active() || rules.names_times) {
        info = dir.entry_info(entry.name, false);
    }
    if (info && rules.recent.keeps(info->newest_time)) {
        ++kept_recent;
        return std::nullopt;
    }
    FileToGo file;
    if (info) {
        file.newest_time = info->newest_time;
        // Removing a link to a folder frees nothing of the folder, so its
        // target's size is not claimed.
        file.size = folder_link ? 0 : info->size.value_or(0);
    }
    return file;
}

std::string joined_for_log(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == platform::PATH_SEPARATOR)) {
        return folder + name;
    }
    return folder + platform::PATH_SEPARATOR + name;
}

// Names a folder that the walk left alone because another file system is
// mounted there: the user should know why its contents are still there.
void log_other_file_system(const LogCallback& log, const std::string& path) {
    if (log) {
        log(t("log_other_file_system", {{"path", path}}), "info");
    }
}

// The clean's way with what the walk lets go: each file is removed and
// counted, deleted when bytes were freed or the entry is gone afterwards,
// skipped otherwise; a top-level subfolder, once walked, goes as far as it
// is empty; a top-level entry whose handling fails counts as skipped.
struct Removing {
    static constexpr bool NAMES_FILES = false;
    CleanResult& result;
    const CleanWatch& watch;

    void file(const Directory& dir, const DirEntry& entry, const FileToGo& file,
              const std::string& /*folder_path*/) {
        if (dir.remove_file(entry.name)) {
            result.freed += file.size;
            ++result.deleted;
            if (watch.file_done) {
                watch.file_done(file.size);
            }
            return;
        }
        if (!dir.entry_exists(entry.name)) {
            ++result.deleted; // vanished meanwhile: nothing freed by us, but nothing left either
            if (watch.file_done) {
                watch.file_done(0);
            }
            return;
        }
        ++result.skipped;
    }

    void after_subfolder(const Directory& root, const std::string& name, const WalkScope& scope);

    template <class Handle> void guard(const Handle& handle) {
        try {
            handle();
        } catch (const std::exception&) {
            ++result.skipped;
        }
    }
};

// The preview's way: each file is named with its path and counted; nothing
// is removed, and a failure reaches the caller.
struct Listing {
    static constexpr bool NAMES_FILES = true;
    PreviewResult& result;
    const std::function<void(const DeletableFile&)>& each;
    const CleanWatch& watch;

    void file(const Directory&, const DirEntry& entry, const FileToGo& file,
              const std::string& folder_path) {
        ++result.files;
        result.bytes += file.size;
        if (each) {
            each(DeletableFile{joined_for_log(folder_path, entry.name), file.size,
                               file.newest_time});
        }
        if (watch.file_done) {
            watch.file_done(file.size);
        }
    }

    void after_subfolder(const Directory&, const std::string&, const WalkScope&) {}

    template <class Handle> void guard(const Handle& handle) { handle(); }
};

// Decides for every file below a top-level subfolder: protected by an
// exclusion, kept for its age, or handed to the action.
template <class Action> struct DeletionPass {
    Action& action;
    const FileRules& rules;
    const LogCallback& log;
    const std::string& folder_path; // the walked folder, for the log and the listing
    std::string current_path;       // the folder being visited, for an action that names files

    void other_file_system(const std::string& relative_path) {
        log_other_file_system(log, joined_for_log(folder_path, relative_path));
    }

    void enter_folder(const std::string& relative_path) requires Action::NAMES_FILES {
        current_path =
            relative_path.empty() ? folder_path : joined_for_log(folder_path, relative_path);
    }

    bool visit_folder(const Directory& dir, const std::vector<DirEntry>& entries,
                      const WalkScope& scope, std::string& scratch) {
        for (const DirEntry& entry : entries) {
            if (is_folder_kind(entry.kind)) {
                continue;
            }
            if (stops_here(rules, action.result.stopped)) {
                return false;
            }
            if (excludes(scope, entry.name, scratch)) {
                ++action.result.excluded;
                continue;
            }
            if (const auto file = file_to_go(dir, entry, rules, action.result.kept_recent)) {
                action.file(dir, entry, *file, current_path);
            }
        }
        return true;
    }
};

// Runs after the deletion pass, deepest folders first, so that a subtree the
// deletion pass emptied disappears completely. Excluded subfolders never
// reach it, and a folder that still holds a file (kept, excluded or stuck)
// cannot be removed, nor can any folder above it. A link to a folder is only
// tried as an empty folder: where the system refuses that (POSIX) the link
// stays, its target is never touched.
struct RemovalPass {
    bool visit_folder(const Directory&, const std::vector<DirEntry>&, const WalkScope&,
                      std::string&) {
        return true;
    }
    void leave_folder(const Directory& dir, std::span<const PendingFolder> subfolders) {
        for (const PendingFolder& subfolder : subfolders) {
            dir.remove_empty_directory(subfolder.name);
        }
    }
};

void Removing::after_subfolder(const Directory& root, const std::string& name,
                               const WalkScope& scope) {
    if (std::optional<Directory> folder = root.open_child(name)) {
        RemovalPass removal;
        walk_tree(std::move(*folder), child_scope(scope, name), removal);
    }
    root.remove_empty_directory(name);
}

void send(const LogCallback& log, const std::string& message, const std::string& tag) {
    if (log) {
        log(message, tag);
    }
}

// A folder whose contents may be cleaned, opened, with the exclusions that
// reach into it.
struct OpenedFolder {
    Directory root;
    WalkScope scope;
};

// Opens `folder` for cleaning or its preview. Nothing when it may not be
// cleaned: a missing folder is named in an "info" line, a refused one in the
// refusal's "warn" line with `refused` set; an excluded folder, or one that
// cannot be opened, says nothing. The matcher must outlive the scope.
std::optional<OpenedFolder> open_folder_to_clean(const std::string& folder, const LogCallback& log,
                                                 const ExclusionMatcher& matcher, bool elevated,
                                                 bool& refused) {
    if (folder.empty() || !platform::is_existing_directory(folder)) {
        send(log, t("log_not_found", {{"path", folder}}), "info");
        return std::nullopt;
    }
    if (!start_scope(matcher, folder)) {
        return std::nullopt;
    }
    StartFolder start = open_start_folder(folder, elevated);
    if (!start.refusal.empty()) {
        send(log, start.refusal, "warn");
        refused = true;
        return std::nullopt;
    }
    if (!start.directory) {
        return std::nullopt;
    }
    // An exclusion may name where the folder really is rather than the name
    // it was reached by.
    std::optional<WalkScope> scope = start_scope(matcher, folder, start.real_normal);
    if (!scope) {
        return std::nullopt;
    }
    return OpenedFolder{std::move(*start.directory), std::move(*scope)};
}

// Walks the contents of the opened `folder` (as configured, for the log and
// the listing) and hands every file that may go to `action`.
template <class Action>
void walk_contents(const std::string& folder, const OpenedFolder& opened, const FileRules& rules,
                   const LogCallback& log, Action& action) {
    const Directory& root = opened.root;
    const std::optional<std::uint64_t> device = root.device();
    // A listing that breaks off still leaves the entries read before the
    // break; they are handled, the rest of the folder is not.
    std::vector<DirEntry> entries;
    root.read_entries(entries);
    std::string scratch;
    for (const DirEntry& entry : entries) {
        if (stops_here(rules, action.result.stopped)) {
            return;
        }
        action.guard([&] {
            if (excludes(opened.scope, entry.name, scratch)) {
                ++action.result.excluded;
                return;
            }
            if (entry.kind != EntryKind::directory) { // links of any kind go as links
                if (const auto file = file_to_go(root, entry, rules, action.result.kept_recent)) {
                    action.file(root, entry, *file, folder);
                }
                return;
            }
            const std::string entry_path = joined_for_log(folder, entry.name);
            if (std::optional<Directory> subfolder = root.open_child(entry.name)) {
                if (device && subfolder->device() != device) {
                    log_other_file_system(log, entry_path);
                    return;
                }
                DeletionPass<Action> deletion{action, rules, log, entry_path, {}};
                walk_tree(std::move(*subfolder), child_scope(opened.scope, entry.name), deletion);
            }
            // A stopped walk leaves the folders as they are, emptied or not.
            if (!action.result.stopped) {
                action.after_subfolder(root, entry.name, opened.scope);
            }
        });
    }
}

bool is_accepted_recycle_bin_code(std::int32_t code) {
    constexpr std::int32_t E_UNEXPECTED_CODE = -2147418113;   // 0x8000FFFF: bin already empty
    constexpr std::int32_t FILE_NOT_FOUND_CODE = -2147024894; // 0x80070002: no bin on a drive
    return code == 0 || code == E_UNEXPECTED_CODE || code == FILE_NOT_FOUND_CODE;
}

} // namespace

CleanResult& CleanResult::operator+=(const CleanResult& other) {
    freed += other.freed;
    deleted += other.deleted;
    skipped += other.skipped;
    excluded += other.excluded;
    kept_recent += other.kept_recent;
    refused = refused || other.refused;
    stopped = stopped || other.stopped;
    return *this;
}

PreviewResult& PreviewResult::operator+=(const PreviewResult& other) {
    files += other.files;
    bytes += other.bytes;
    kept_recent += other.kept_recent;
    excluded += other.excluded;
    refused = refused || other.refused;
    stopped = stopped || other.stopped;
    return *this;
}

std::uint64_t safe_remove_file(const std::string& path) {
    const auto is_separator = [](char c) {
        return c == '/' || (platform::IS_WINDOWS && c == '\\');
    };
    if (path.empty() || is_separator(path.back())) {
        return 0;
    }
    std::size_t split = path.size();
    while (split > 0 && !is_separator(path[split - 1])) {
        --split;
    }
    std::string name = path.substr(split);
    std::string parent = path.substr(0, split);
    if (parent.empty()) {
        const bool drive_relative = platform::IS_WINDOWS && name.size() > 2 && name[1] == ':';
        parent = drive_relative ? name.substr(0, 2) : ".";
        if (drive_relative) {
            name.erase(0, 2);
        }
    }
    const std::optional<Directory> dir = Directory::open(parent);
    if (!dir) {
        return 0;
    }
    // As in the walk: removing a link to a folder frees nothing of the folder.
    const bool folder_link = platform::entry_kind(path) == EntryKind::link_to_directory;
    const std::uint64_t size = folder_link ? 0 : dir->entry_size(name).value_or(0);
    return dir->remove_file(name) ? size : 0;
}

CleanResult clean_folder_contents(const std::string& folder, const LogCallback& log,
                                  const ExclusionList& exclusions, Elevation elevation,
                                  std::chrono::hours keep_recent, const CleanWatch& watch) {
    CleanResult result;
    const ExclusionMatcher matcher(exclusions);
    const bool elevated = runs_elevated(elevation);
    const std::optional<OpenedFolder> opened =
        open_folder_to_clean(folder, log, matcher, elevated, result.refused);
    if (!opened) {
        return result;
    }
    const FileRules rules{!elevated, RecentFiles(keep_recent), false, watch};
    Removing removing{result, watch};
    walk_contents(folder, *opened, rules, log, removing);
    return result;
}

PreviewResult list_deletable_files(const std::string& folder,
                                   const std::function<void(const DeletableFile&)>& each,
                                   const LogCallback& log, const ExclusionList& exclusions,
                                   Elevation elevation, std::chrono::hours keep_recent,
                                   const CleanWatch& watch) {
    PreviewResult result;
    const ExclusionMatcher matcher(exclusions);
    const bool elevated = runs_elevated(elevation);
    const std::optional<OpenedFolder> opened =
        open_folder_to_clean(folder, log, matcher, elevated, result.refused);
    if (!opened) {
        return result;
    }
    const FileRules rules{!elevated, RecentFiles(keep_recent), true, watch};
    Listing listing{result, each, watch};
    walk_contents(folder, *opened, rules, log, listing);
    return result;
}

RecycleBinOutcome recycle_bin_outcome(const platform::RecycleBinResult& shell_result,
                                      const LogCallback& log) {
    if (!shell_result.called) {
        send(log, "  Papierkorb konnte nicht geleert werden: " + shell_result.failure, "err");
        return {};
    }
    if (!is_accepted_recycle_bin_code(shell_result.hresult)) {
        send(log, "  Papierkorb: Rueckgabecode " + std::to_string(shell_result.hresult), "warn");
        return {};
    }
    return {true};
}

RecycleBinOutcome empty_recycle_bin(const LogCallback& log) {
    if constexpr (!platform::IS_WINDOWS) {
        send(log, "  Papierkorb-Reinigung nur unter Windows verfuegbar.", "warn");
        return {};
    }
    constexpr unsigned NO_CONFIRMATION_NO_PROGRESS_NO_SOUND = 1 | 2 | 4;
    return recycle_bin_outcome(platform::empty_recycle_bin(NO_CONFIRMATION_NO_PROGRESS_NO_SOUND),
                               log);
}

} // namespace tidora
