#include "engine/clean.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "engine/clock.h"
#include "engine/kept_places.h"
#include "engine/start_folder.h"
#include "engine/tree_walk.h"
#include "platform/directory.h"
#include "platform/system_kind.h"

namespace tidora {

namespace {

using platform::Directory;
using platform::DirEntry;
using platform::EntryKind;

// The caller's log and watch, called by one worker at a time: the walk
// shares its folders out, while the caller's callbacks expect one thread.
class SharedCallbacks {
public:
    SharedCallbacks(const LogCallback& log, const CleanWatch& watch) : log_(log), watch_(watch) {}

    void log(const std::string& message, const std::string& tag) {
        if (log_) {
            std::lock_guard lock(mutex_);
            log_(message, tag);
        }
    }
    bool stop_requested() {
        if (!watch_.stop_requested) {
            return false;
        }
        std::lock_guard lock(mutex_);
        return watch_.stop_requested();
    }
    void file_done(std::uint64_t bytes) {
        if (watch_.file_done) {
            std::lock_guard lock(mutex_);
            watch_.file_done(bytes);
        }
    }

private:
    const LogCallback& log_;
    const CleanWatch& watch_;
    std::mutex mutex_;
};

// How one walk treats the files it meets.
struct FileRules {
    bool through_links; // an elevated walk never opens anything through a link
    RecentFiles recent;
    // A folder link's own time is read only where it matters: to keep it for
    // its age, or to name it with its time.
    bool names_times;
};

// Whether the walk ends before its next file: once the watcher has asked for
// that, it stays so, and `stopped` records it.
bool stops_here(SharedCallbacks& calls, bool& stopped) {
    if (!stopped && calls.stop_requested()) {
        stopped = true;
    }
    return stopped;
}

// A file that the walk lets go: what removing it frees, as counted, and its
// newest time stamp where it could be read.
struct FileToGo {
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point newest_time{};
    bool other_names = false; // a file with other hard links (POSIX, from the same look)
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
        file.other_names = info->other_names;
    }
    return file;
}

std::string joined_for_log(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == platform::PATH_SEPARATOR)) {
        return folder + name;
    }
    return folder + platform::PATH_SEPARATOR + name;
}

// The clean's way with what the walk lets go: each file is removed and
// counted, deleted when bytes were freed or the entry is gone afterwards,
// skipped otherwise; a subfolder, once walked, goes as far as it is empty; an
// entry whose handling fails counts as skipped.
struct Removing {
    static constexpr bool NAMES_FILES = false;
    static constexpr bool REMOVES_FOLDERS = true;
    CleanResult result;

    void file(const Directory& dir, const DirEntry& entry, const FileToGo& file,
              const std::string& /*folder_path*/, SharedCallbacks& calls) {
        const Directory::Removal removal = dir.remove_file_reporting(entry.name);
        if (removal.removed) {
            // A file with other hard links keeps its data under them: its
            // name is gone, but no byte was freed.
            const std::uint64_t freed = removal.other_names || file.other_names ? 0 : file.size;
            result.freed += freed;
            ++result.deleted;
            calls.file_done(freed);
            return;
        }
        if (!dir.entry_exists(entry.name)) {
            ++result.deleted; // vanished meanwhile: nothing freed by us, but nothing left either
            calls.file_done(0);
            return;
        }
        ++result.skipped;
        if (removal.access_denied) {
            ++result.skipped_denied;
        }
    }

    void folder_skipped() { ++result.skipped; }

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
    static constexpr bool REMOVES_FOLDERS = false;
    PreviewResult result;
    const std::function<void(const DeletableFile&)>* each;

    void file(const Directory&, const DirEntry& entry, const FileToGo& file,
              const std::string& folder_path, SharedCallbacks& calls) {
        ++result.files;
        result.bytes += file.size;
        if (*each) {
            (*each)(DeletableFile{joined_for_log(folder_path, entry.name), file.size,
                                  file.newest_time});
        }
        calls.file_done(file.size);
    }

    void folder_skipped() {}

    template <class Handle> void guard(const Handle& handle) { handle(); }
};

// One worker's part of a clean or its preview: decides for every entry it
// meets whether the exclusion list protects it, it stays for its age, or it
// goes to the action; it deletes nothing itself (Removing does, Listing
// names the files instead). At the cleaned folder's own level an excluded folder
// counts once and a link of any kind goes as a link; below, excluded folders
// are passed over silently, as the walk never enters them.
template <class Action> struct EntryTriage {
    Action action;
    const FileRules* rules;
    SharedCallbacks* calls;
    const std::string* folder_path; // the walked folder, for the log and the listing
    std::string current_path;       // the folder being visited, for an action that names files
    const std::string* real_start;  // the normal form of where the walked folder really is

    void other_file_system(const std::string& relative_path) {
        calls->log(
            t("log_other_file_system", {{"path", joined_for_log(*folder_path, relative_path)}}),
            "info");
    }

    // A folder mounted a second time (a bind mount) is someone's data as much
    // as another disk: a build root with /home mounted inside is not emptied.
    void other_mount(const std::string& relative_path) {
        calls->log(t("log_other_mount", {{"path", joined_for_log(*folder_path, relative_path)}}),
                   "info");
    }

    // Before a folder's listed entries go, and again before a folder emptied
    // is removed from it: a folder moved out of the cleaned folder meanwhile
    // (a user rescuing it) is no longer ours to clean. Its handle tells where
    // it is now (or where a folder above it is, for one too deep to name);
    // a place that cannot be told counts as outside.
    bool still_inside(const Directory& dir) requires Action::REMOVES_FOLDERS {
        const std::optional<std::string> now = dir.final_path_or_above();
        return now && covers(*real_start, normal_form(*now));
    }

    void moved_out(const std::string& relative_path) requires Action::REMOVES_FOLDERS {
        calls->log(
            t("log_moved_out",
              {{"path", relative_path.empty() ? *folder_path
                                              : joined_for_log(*folder_path, relative_path)}}),
            "warn");
    }

    // A folder left with its contents because it could not be opened or
    // listed: the user learns where files stayed, and the count says so.
    void folder_skipped(const std::string& relative_path) {
        action.folder_skipped();
        calls->log(t("log_folder_skipped", {{"path", joined_for_log(*folder_path, relative_path)}}),
                   "warn");
    }

    // A folder that was recent when its parent was listed stays, even when
    // empty: programs make a folder as a lock or a work area (a build.lock,
    // a mkdtemp folder) before, or instead of, putting files in it. Its
    // stamp is read now and not when the folder is left, as deleting its old
    // files renews its times. Read only with the age rule on: on POSIX it
    // costs a look at each subfolder, which the Windows listing gives free.
    bool keeps_folder(const Directory& parent,
                      const DirEntry& entry) const requires Action::REMOVES_FOLDERS {
        if (!rules->recent.active()) {
            return false;
        }
        if (entry.time_known) {
            return rules->recent.keeps(entry.newest_time);
        }
        // A folder whose age cannot be told might be one just made: it stays.
        const std::optional<platform::EntryInfo> info = parent.entry_info(entry.name, false);
        return !info || rules->recent.keeps(info->newest_time);
    }

    void enter_folder(const std::string& relative_path) requires Action::NAMES_FILES {
        current_path =
            relative_path.empty() ? *folder_path : joined_for_log(*folder_path, relative_path);
    }

    // Runs once a subfolder's whole subtree is done, deepest folders first,
    // so that a subtree the walk emptied disappears completely. A folder that
    // still holds a file (kept, excluded or stuck) cannot be removed, nor can
    // any folder above it. A link to a folder is only tried as an empty
    // folder: where the system refuses that (POSIX) the link stays, its
    // target is never touched.
    void leave_folder(const Directory& parent,
                      const std::string& name) requires Action::REMOVES_FOLDERS {
        action.guard([&] { parent.remove_empty_directory(name); });
    }

    bool visit_folder(const Directory& dir, const std::vector<DirEntry>& entries,
                      const WalkScope& scope, std::string& scratch, bool is_start) {
        for (const DirEntry& entry : entries) {
            // Links of any kind at the top go as links; below, a link to a
            // folder waits for the walk to try it as an empty folder.
            if (is_start
                    ? entry.kind == EntryKind::directory && !excludes(scope, entry.name, scratch)
                    : is_folder_kind(entry.kind)) {
                continue;
            }
            if (stops_here(*calls, action.result.stopped)) {
                return false;
            }
            action.guard([&] {
                if (excludes(scope, entry.name, scratch)) {
                    ++action.result.excluded;
                    return;
                }
                if (entry.kind == EntryKind::special) {
                    ++(entry.placeholder ? action.result.kept_placeholders
                                         : action.result.kept_special);
                    return;
                }
                if (const auto file = file_to_go(dir, entry, *rules, action.result.kept_recent)) {
                    action.file(dir, entry, *file, is_start ? *folder_path : current_path, *calls);
                }
            });
        }
        return true;
    }
};

// Hands one line to the caller's log, where there is one.
void log_line(const LogCallback& log, const std::string& message, const std::string& tag) {
    if (log) {
        log(message, tag);
    }
}

// Opens `folder` for cleaning or its preview. Nothing when it may not be
// cleaned: a missing folder is named in an "info" line, a refused one in the
// refusal's "warn" line with `refused` set; an excluded folder, or one that
// cannot be opened, says nothing. The matcher must outlive the scope.
WalkStart open_folder_to_clean(const std::string& folder, const LogCallback& log,
                               const ExclusionMatcher& matcher, bool elevated, bool& refused) {
    WalkStart start = open_walk_start(folder, matcher, elevated);
    if (start.missing) {
        log_line(log, t("log_not_found", {{"path", folder}}), "info");
    } else if (!start.refusal.empty()) {
        log_line(log, start.refusal, "warn");
        refused = true;
    }
    return start;
}

// Walks the contents of the opened `folder` (as configured, for the log and
// the listing) with one worker per visitor of `parts`, and adds up what each
// part found into `result`. A stopped walk leaves the folders as they are,
// emptied or not.
template <class Action, class Result>
void walk_contents(const std::string& folder, WalkStart& opened, const FileRules& rules,
                   SharedCallbacks& calls, Action prototype, const WalkOptions& walk,
                   Result& result) {
    std::vector<EntryTriage<Action>> parts(
        std::max<std::size_t>(walk.workers, 1),
        EntryTriage<Action>{prototype, &rules, &calls, &folder, {}, &opened.real_normal});
    walk_tree(std::move(*opened.directory), std::move(opened.scope),
              std::span<EntryTriage<Action>>(parts), walk);
    for (const EntryTriage<Action>& part : parts) {
        result += part.action.result;
    }
}

// Says once for the folder that cloud files stayed in it, and why.
void log_kept_placeholders(const std::string& folder, std::uint64_t count, const LogCallback& log) {
    if (count > 0) {
        log_line(log,
                 t("log_kept_placeholders",
                   {{"count", static_cast<std::int64_t>(count)}, {"path", folder}}),
                 "info");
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
    kept_special += other.kept_special;
    skipped_denied += other.skipped_denied;
    kept_placeholders += other.kept_placeholders;
    refused = refused || other.refused;
    stopped = stopped || other.stopped;
    return *this;
}

PreviewResult& PreviewResult::operator+=(const PreviewResult& other) {
    files += other.files;
    bytes += other.bytes;
    kept_recent += other.kept_recent;
    kept_special += other.kept_special;
    kept_placeholders += other.kept_placeholders;
    excluded += other.excluded;
    refused = refused || other.refused;
    stopped = stopped || other.stopped;
    return *this;
}

std::uint64_t safe_remove_file(const std::string& path) {
    if (path.empty() || platform::is_path_separator(path.back())) {
        return 0;
    }
    std::size_t split = path.size();
    while (split > 0 && !platform::is_path_separator(path[split - 1])) {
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
    // As in the walk: a socket, FIFO or device node stays, and removing a
    // link to a folder frees nothing of the folder.
    const std::optional<EntryKind> kind = platform::entry_kind(path);
    if (kind == EntryKind::special) {
        return 0;
    }
    const bool folder_link = kind == EntryKind::link_to_directory;
    const std::optional<platform::EntryInfo> info = dir->entry_info(name, true);
    const std::uint64_t size = folder_link || !info ? 0 : info->size.value_or(0);
    // A file with other hard links frees nothing: its data stays under them.
    const Directory::Removal removal = dir->remove_file_reporting(name);
    const bool other_names = removal.other_names || (info && info->other_names);
    return removal.removed && !other_names ? size : 0;
}

CleanResult clean_folder_contents(const std::string& folder, const LogCallback& log,
                                  const ExclusionList& exclusions, Elevation elevation,
                                  std::chrono::hours keep_recent, const CleanWatch& watch,
                                  const WalkOptions& walk) {
    CleanResult result;
    const ExclusionMatcher matcher = walk_exclusions(exclusions);
    const bool elevated = runs_elevated(elevation);
    WalkStart opened = open_folder_to_clean(folder, log, matcher, elevated, result.refused);
    if (!opened.directory) {
        return result;
    }
    const FileRules rules{!elevated, RecentFiles(keep_recent), false};
    SharedCallbacks calls(log, watch);
    walk_contents(folder, opened, rules, calls, Removing{}, walk, result);
    log_kept_placeholders(folder, result.kept_placeholders, log);
    return result;
}

PreviewResult list_deletable_files(const std::string& folder,
                                   const std::function<void(const DeletableFile&)>& each,
                                   const LogCallback& log, const ExclusionList& exclusions,
                                   Elevation elevation, std::chrono::hours keep_recent,
                                   const CleanWatch& watch) {
    PreviewResult result;
    const ExclusionMatcher matcher = walk_exclusions(exclusions);
    const bool elevated = runs_elevated(elevation);
    WalkStart opened = open_folder_to_clean(folder, log, matcher, elevated, result.refused);
    if (!opened.directory) {
        return result;
    }
    const FileRules rules{!elevated, RecentFiles(keep_recent), true};
    SharedCallbacks calls(log, watch);
    // One worker: the files come in the walk's own order, depth-first as
    // listed, the same on every run, and none is held back to be sorted.
    walk_contents(folder, opened, rules, calls, Listing{{}, &each}, WalkOptions{1}, result);
    log_kept_placeholders(folder, result.kept_placeholders, log);
    return result;
}

RecycleBinOutcome recycle_bin_outcome(const platform::RecycleBinResult& shell_result,
                                      const LogCallback& log) {
    if (!shell_result.called) {
        log_line(log, t("log_recycle_bin_unreachable", {{"reason", shell_result.failure}}), "err");
        return {};
    }
    if (!is_accepted_recycle_bin_code(shell_result.hresult)) {
        log_line(log, t("log_recycle_bin_code", {{"code", shell_result.hresult}}), "warn");
        return {};
    }
    return {true};
}

RecycleBinOutcome empty_recycle_bin(const LogCallback& log) {
    if constexpr (!platform::IS_WINDOWS) {
        log_line(log, t("log_recycle_bin_windows_only"), "warn");
        return {};
    }
    constexpr unsigned NO_CONFIRMATION_NO_PROGRESS_NO_SOUND = 1 | 2 | 4;
    return recycle_bin_outcome(platform::empty_recycle_bin(NO_CONFIRMATION_NO_PROGRESS_NO_SOUND),
                               log);
}

} // namespace tidora
