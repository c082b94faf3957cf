#include "engine/clean.h"

#include <exception>

#include "core/messages.h"
#include "engine/start_folder.h"
#include "engine/tree_walk.h"
#include "platform/platform.h"

namespace tidora {

namespace {

using platform::Directory;
using platform::DirEntry;
using platform::EntryKind;

// Removes one non-folder entry of `dir` and counts it: deleted when bytes
// were freed or the entry is gone afterwards, skipped otherwise. Without
// `through_links` (elevated) a link to a file counts 0 bytes, as measuring
// counts it, and its target is never opened.
void remove_and_count(const Directory& dir, const DirEntry& entry, bool through_links,
                      CleanResult& result) {
    std::uint64_t size = 0;
    // Removing a link to a folder frees nothing of the folder, so its
    // target's size is not claimed.
    if (entry.kind != EntryKind::link_to_directory) {
        size =
            entry.size_known ? entry.size : dir.entry_size(entry.name, through_links).value_or(0);
    }
    if (dir.remove_file(entry.name)) {
        result.freed += size;
        ++result.deleted;
        return;
    }
    if (!dir.entry_exists(entry.name)) {
        ++result.deleted; // vanished meanwhile: nothing freed by us, but nothing left either
        return;
    }
    ++result.skipped;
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

struct DeletionPass {
    CleanResult& result;
    bool through_links;
    const LogCallback& log;
    const std::string& folder_path; // the walked folder, for the log

    void other_file_system(const std::string& relative_path) {
        log_other_file_system(log, joined_for_log(folder_path, relative_path));
    }

    bool visit_folder(const Directory& dir, const std::vector<DirEntry>& entries,
                      const WalkScope& scope, std::string& scratch) {
        for (const DirEntry& entry : entries) {
            if (is_folder_kind(entry.kind)) {
                continue;
            }
            if (excludes(scope, entry.name, scratch)) {
                ++result.excluded;
                continue;
            }
            remove_and_count(dir, entry, through_links, result);
        }
        return true;
    }
};

// Runs after the deletion pass, deepest folders first, so that a subtree the
// deletion pass emptied disappears completely. Excluded subfolders never
// reach it. A link to a folder is only tried as an empty folder: where the
// system refuses that (POSIX) the link stays, its target is never touched.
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

// What one top-level entry's cleaning needs to know of the folder it is in.
struct TopLevel {
    const Directory& root;
    const std::string& path; // as configured, for the log
    std::optional<std::uint64_t> device;
    const WalkScope& scope;
    bool through_links;
    const LogCallback& log;
};

void clean_top_level_entry(const TopLevel& top, const DirEntry& entry, std::string& scratch,
                           CleanResult& result) {
    const Directory& root = top.root;
    if (excludes(top.scope, entry.name, scratch)) {
        ++result.excluded;
        return;
    }
    if (entry.kind != EntryKind::directory) {
        remove_and_count(root, entry, top.through_links, result); // links of any kind go as links
        return;
    }
    const std::string entry_path = joined_for_log(top.path, entry.name);
    if (std::optional<Directory> folder = root.open_child(entry.name)) {
        if (top.device && folder->device() != top.device) {
            log_other_file_system(top.log, entry_path);
            return;
        }
        DeletionPass deletion{result, top.through_links, top.log, entry_path};
        walk_tree(std::move(*folder), child_scope(top.scope, entry.name), deletion);
    }
    if (std::optional<Directory> folder = root.open_child(entry.name)) {
        RemovalPass removal;
        walk_tree(std::move(*folder), child_scope(top.scope, entry.name), removal);
    }
    root.remove_empty_directory(entry.name);
}

bool is_accepted_recycle_bin_code(std::int32_t code) {
    constexpr std::int32_t E_UNEXPECTED_CODE = -2147418113;   // 0x8000FFFF: bin already empty
    constexpr std::int32_t FILE_NOT_FOUND_CODE = -2147024894; // 0x80070002: no bin on a drive
    return code == 0 || code == E_UNEXPECTED_CODE || code == FILE_NOT_FOUND_CODE;
}

void send(const LogCallback& log, const std::string& message, const std::string& tag) {
    if (log) {
        log(message, tag);
    }
}

} // namespace

CleanResult& CleanResult::operator+=(const CleanResult& other) {
    freed += other.freed;
    deleted += other.deleted;
    skipped += other.skipped;
    excluded += other.excluded;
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
                                  const ExclusionList& exclusions, Elevation elevation) {
    CleanResult result;
    if (folder.empty() || !platform::is_existing_directory(folder)) {
        send(log, t("log_not_found", {{"path", folder}}), "info");
        return result;
    }
    const ExclusionMatcher matcher(exclusions);
    if (!start_scope(matcher, folder)) {
        return result;
    }
    const bool elevated = runs_elevated(elevation);
    StartFolder start = open_start_folder(folder, elevated);
    if (!start.refusal.empty()) {
        send(log, start.refusal, "warn");
        return result;
    }
    if (!start.directory) {
        return result;
    }
    // An exclusion may name where the folder really is rather than the name
    // it was reached by.
    const std::optional<WalkScope> scope = start_scope(matcher, folder, start.real_normal);
    if (!scope) {
        return result;
    }
    const Directory& root = *start.directory;
    const TopLevel top{root, folder, root.device(), *scope, !elevated, log};
    // A listing that breaks off still leaves the entries read before the
    // break; they are handled, the rest of the folder is not.
    std::vector<DirEntry> entries;
    root.read_entries(entries);
    std::string scratch;
    for (const DirEntry& entry : entries) {
        try {
            clean_top_level_entry(top, entry, scratch, result);
        } catch (const std::exception&) {
            ++result.skipped;
        }
    }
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
