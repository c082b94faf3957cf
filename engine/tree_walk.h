// The depth-first walk by directory handles that measuring and deleting share.
//
// Every folder below the start is opened relative to its parent's handle and
// never through a link, so the walk cannot leave the start folder however the
// tree changes while it runs. The stack is explicit because nesting may be
// thousands of levels deep, and only the deepest levels keep their handles:
// an ancestor whose handle was closed is opened again from the nearest open
// one, by name and again without following links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/exclusions.h"
#include "platform/platform.h"

namespace tidora {

// The exclusion entries that may still match below one folder. Entries above
// or beside the folder can never match anything inside it, so most folders
// carry none and their entries are tested without building a single path.
//
// A folder has two names to match: the one it was configured by, and where it
// really is, when a link or junction on the way to the start folder leads
// elsewhere. An exclusion naming either keeps it: the user may have picked
// the link's target in the folder chooser. Below the start the walk never
// follows a link, so the real name of a subfolder is the start's real name
// plus the names below it.
struct WalkScope {
    // Both set only while `entries` is non-empty; `real_normal_path` only
    // when it differs from `normal_path`.
    std::string normal_path;
    std::string real_normal_path;
    std::vector<const std::string*> entries; // normal forms strictly beneath either
};

// The scope of the folder a walk starts at, named `folder` and really at the
// normal form `real_normal` (empty when not known yet); nullopt when the
// folder itself is excluded by either. The matcher must outlive the scope.
std::optional<WalkScope> start_scope(const ExclusionMatcher& matcher, const std::string& folder,
                                     std::string_view real_normal = {});

// The scope of the child `name` of a folder with scope `parent`.
WalkScope child_scope(const WalkScope& parent, std::string_view name);

// Whether the child `name` of the folder with `scope` is excluded; `scratch`
// holds the joined path so that its storage is reused.
bool excludes(const WalkScope& scope, std::string_view name, std::string& scratch);

inline bool is_folder_kind(platform::EntryKind kind) {
    return kind == platform::EntryKind::directory || kind == platform::EntryKind::link_to_directory;
}

// Size and newest time of a non-folder entry of `dir`: as its listing gave
// them where it gave both (Windows, a file), else from one look at the entry.
inline std::optional<platform::EntryInfo>
file_info(const platform::Directory& dir, const platform::DirEntry& entry, bool through_links) {
    if (entry.size_known && entry.time_known) {
        return platform::EntryInfo{entry.size, entry.newest_time};
    }
    return dir.entry_info(entry.name, through_links);
}

// A subfolder still to be visited (or, for a link, only named to the visitor).
struct PendingFolder {
    std::string name;
    bool is_link = false;
};

template <class Visitor>
concept LeavesFolders = requires(Visitor& visitor, const platform::Directory& dir,
                                 std::span<const PendingFolder> subs) {
    visitor.leave_folder(dir, subs);
};

template <class Visitor>
concept NamesFolders = requires(Visitor& visitor, const std::string& relative_path) {
    visitor.enter_folder(relative_path);
};

template <class Visitor>
concept NotesOtherFileSystems = requires(Visitor& visitor, const std::string& relative_path) {
    visitor.other_file_system(relative_path);
};

// Walks the tree below `start` top-down, subfolders in listing order, each
// with its whole subtree before the next one. At every folder that can be
// listed the visitor's visit_folder(dir, entries, scope, scratch) sees all of
// its entries; excluded subfolders are never entered and links to folders
// never are. Returning false from visit_folder ends the walk at once. A
// visitor with leave_folder(dir, subfolders) is called after a folder's whole
// subtree, with its subfolders that were not excluded (links included). A
// visitor with enter_folder(relative_path) hears, right before each visit,
// the folder's path below the start by the system's separator (empty for
// the start itself).
//
// The walk stays on the start folder's file system, as `du -x` and
// `rm --one-file-system` do: a network share or a disk mounted inside a
// temporary folder is someone's data, not a cache. A subfolder on another
// device is neither visited nor removed; a visitor with
// other_file_system(relative_path) hears of it, with the path below the start
// by the system's separator. On Windows a volume mounted in a folder is a
// reparse point, which the walk never enters in the first place: the Windows
// engine tests show that with host links, which wine presents as reparse
// points (wine can mount no volume in a folder itself).
template <class Visitor>
void walk_tree(platform::Directory start, WalkScope start_scope, Visitor& visitor) {
    // Enough for any real tree while staying far below descriptor limits,
    // also with a scan and a clean run walking at the same time.
    constexpr std::size_t OPEN_LEVELS = 48;

    struct Frame {
        std::optional<platform::Directory> dir;
        std::size_t name_index = 0; // of this folder's name in `pending`
        std::size_t first_child = 0;
        std::size_t next_child = 0;
        std::size_t end_child = 0;
        WalkScope scope;
    };
    std::vector<Frame> frames;
    std::vector<PendingFolder> pending; // one stack of every open level's subfolders
    std::size_t pending_size = 0;       // kept apart so that names keep their storage
    std::vector<platform::DirEntry> entries;
    std::string scratch;

    const auto list = [&](std::size_t index) {
        Frame& frame = frames[index];
        frame.first_child = frame.next_child = frame.end_child = pending_size;
        if (!frame.dir->read_entries(entries)) {
            return true; // a folder that cannot be listed is passed over with its subtree
        }
        for (const platform::DirEntry& entry : entries) {
            if (!is_folder_kind(entry.kind) || excludes(frame.scope, entry.name, scratch)) {
                continue;
            }
            if (pending_size == pending.size()) {
                pending.emplace_back();
            }
            pending[pending_size].name.assign(entry.name);
            pending[pending_size].is_link = entry.kind == platform::EntryKind::link_to_directory;
            ++pending_size;
        }
        frame.end_child = pending_size;
        if constexpr (NamesFolders<Visitor>) {
            std::string path;
            for (std::size_t level = 1; level <= index; ++level) {
                if (level > 1) {
                    path += platform::PATH_SEPARATOR;
                }
                path += pending[frames[level].name_index].name;
            }
            visitor.enter_folder(path);
        }
        return visitor.visit_folder(*frame.dir, entries, frame.scope, scratch);
    };

    const auto reopen = [&](std::size_t index) {
        if (frames[index].dir) {
            return true;
        }
        std::size_t open = index;
        while (!frames[open].dir) {
            --open; // the start folder's handle is never closed
        }
        std::optional<platform::Directory> passing;
        const platform::Directory* parent = &*frames[open].dir;
        for (std::size_t level = open + 1; level <= index; ++level) {
            auto child = parent->open_child(pending[frames[level].name_index].name);
            if (!child) {
                return false;
            }
            if (level + OPEN_LEVELS > index) {
                frames[level].dir = std::move(child);
                parent = &*frames[level].dir;
            } else {
                passing = std::move(child);
                parent = &*passing;
            }
        }
        return true;
    };

    const std::optional<std::uint64_t> device = start.device();
    const auto relative_path = [&](std::size_t child) {
        std::string path;
        for (std::size_t level = 1; level < frames.size(); ++level) {
            path += pending[frames[level].name_index].name;
            path += platform::PATH_SEPARATOR;
        }
        return path + pending[child].name;
    };

    frames.push_back(Frame{std::move(start), 0, 0, 0, 0, std::move(start_scope)});
    if (!list(0)) {
        return;
    }
    while (!frames.empty()) {
        const std::size_t top = frames.size() - 1;
        if (frames[top].next_child < frames[top].end_child) {
            const std::size_t child = frames[top].next_child++;
            if (pending[child].is_link || !reopen(top)) {
                continue;
            }
            auto dir = frames[top].dir->open_child(pending[child].name);
            if (!dir) {
                continue;
            }
            if (device && dir->device() != device) {
                if constexpr (NotesOtherFileSystems<Visitor>) {
                    visitor.other_file_system(relative_path(child));
                }
                continue;
            }
            WalkScope scope = child_scope(frames[top].scope, pending[child].name);
            frames.push_back(Frame{std::move(dir), child, 0, 0, 0, std::move(scope)});
            const std::size_t depth = frames.size() - 1;
            if (depth > OPEN_LEVELS) {
                frames[depth - OPEN_LEVELS].dir.reset();
            }
            if (!list(depth)) {
                return;
            }
            continue;
        }
        if constexpr (LeavesFolders<Visitor>) {
            if (reopen(top)) {
                const Frame& frame = frames[top];
                visitor.leave_folder(*frame.dir, std::span<const PendingFolder>(
                                                     pending.data() + frame.first_child,
                                                     frame.end_child - frame.first_child));
            }
        }
        pending_size = frames[top].first_child;
        frames.pop_back();
    }
}

} // namespace tidora
