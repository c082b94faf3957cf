// The walk by directory handles that measuring and deleting share, with a
// few workers so that more than one request waits on the file system at once.
//
// Every folder below the start is opened relative to its parent's handle and
// never through a link, so the walk cannot leave the start folder however the
// tree changes while it runs. Folders to visit wait on an explicit stack
// because nesting may be thousands of levels deep, and only a capped number
// of handles stay open: a folder whose handle was closed is opened again from
// its nearest open ancestor, by name and again without following links.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/exclusions.h"
#include "engine/walk_options.h"
#include "platform/directory.h"
#include "platform/system_kind.h"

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

template <class Visitor>
concept LeavesFolders = requires(Visitor& visitor, const platform::Directory& parent,
                                 const std::string& name) {
    visitor.leave_folder(parent, name);
};

template <class Visitor>
concept KeepsFolders = requires(Visitor& visitor, const platform::Directory& parent,
                                const platform::DirEntry& entry) {
    { visitor.keeps_folder(parent, entry) } -> std::convertible_to<bool>;
};

template <class Visitor>
concept NamesFolders = requires(Visitor& visitor, const std::string& relative_path) {
    visitor.enter_folder(relative_path);
};

template <class Visitor>
concept NotesOtherFileSystems = requires(Visitor& visitor, const std::string& relative_path) {
    visitor.other_file_system(relative_path);
};

template <class Visitor>
concept NotesSkippedFolders = requires(Visitor& visitor, const std::string& relative_path) {
    visitor.folder_skipped(relative_path);
};

template <class Visitor>
concept NotesOtherMounts = requires(Visitor& visitor, const std::string& relative_path) {
    visitor.other_mount(relative_path);
};

template <class Visitor>
concept ConfirmsPlaces = requires(Visitor& visitor, const platform::Directory& dir,
                                  const std::string& relative_path) {
    { visitor.still_inside(dir) } -> std::convertible_to<bool>;
    visitor.moved_out(relative_path);
};

// What one worker of a walk is told of the folders it passes; see walk_tree
// for when each call comes. Only visit_folder must be answered: the others
// have defaults that do nothing, keep nothing and confirm every place.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;

    virtual bool visit_folder(const platform::Directory& dir,
                              const std::vector<platform::DirEntry>& entries,
                              const WalkScope& scope, std::string& scratch, bool is_start) = 0;
    virtual void enter_folder(const std::string& /*relative_path*/) {}
    virtual bool keeps_folder(const platform::Directory& /*parent*/,
                              const platform::DirEntry& /*entry*/) {
        return false;
    }
    virtual void leave_folder(const platform::Directory& /*parent*/, const std::string& /*name*/) {}
    virtual void other_file_system(const std::string& /*relative_path*/) {}
    virtual void other_mount(const std::string& /*relative_path*/) {}
    virtual void folder_skipped(const std::string& /*relative_path*/) {}
    virtual bool still_inside(const platform::Directory& /*dir*/) { return true; }
    virtual void moved_out(const std::string& /*relative_path*/) {}
};

// Which of the optional calls a walk's visitors make use of: a walk for
// visitors that leave folders keeps handles open longer, and one for
// visitors that name folders builds every folder's path.
struct WalkHooks {
    bool leaves_folders = false;
    bool names_folders = false;
};

// What a walk can tell of itself once it is over.
struct WalkStatistics {
    // The most folder handles it held open at one time, the start's included.
    std::size_t most_open_handles = 0;
};

namespace walk_detail {

// Hands the calls of the walk to a visitor that answers them by its own
// methods, each optional call only where the visitor has it.
template <class Visitor> class VisitorAdapter final : public WalkVisitor {
public:
    explicit VisitorAdapter(Visitor& visitor) : visitor_(visitor) {}

    bool visit_folder(const platform::Directory& dir,
                      const std::vector<platform::DirEntry>& entries, const WalkScope& scope,
                      std::string& scratch, bool is_start) override {
        return visitor_.visit_folder(dir, entries, scope, scratch, is_start);
    }
    void enter_folder(const std::string& relative_path) override {
        if constexpr (NamesFolders<Visitor>) {
            visitor_.enter_folder(relative_path);
        }
    }
    bool keeps_folder(const platform::Directory& parent, const platform::DirEntry& entry) override {
        if constexpr (KeepsFolders<Visitor>) {
            return visitor_.keeps_folder(parent, entry);
        }
        return false;
    }
    void leave_folder(const platform::Directory& parent, const std::string& name) override {
        if constexpr (LeavesFolders<Visitor>) {
            visitor_.leave_folder(parent, name);
        }
    }
    void other_file_system(const std::string& relative_path) override {
        if constexpr (NotesOtherFileSystems<Visitor>) {
            visitor_.other_file_system(relative_path);
        }
    }
    void other_mount(const std::string& relative_path) override {
        if constexpr (NotesOtherMounts<Visitor>) {
            visitor_.other_mount(relative_path);
        }
    }
    void folder_skipped(const std::string& relative_path) override {
        if constexpr (NotesSkippedFolders<Visitor>) {
            visitor_.folder_skipped(relative_path);
        }
    }
    bool still_inside(const platform::Directory& dir) override {
        if constexpr (ConfirmsPlaces<Visitor>) {
            return visitor_.still_inside(dir);
        }
        return true;
    }
    void moved_out(const std::string& relative_path) override {
        if constexpr (ConfirmsPlaces<Visitor>) {
            visitor_.moved_out(relative_path);
        }
    }

private:
    Visitor& visitor_;
};

// The walk itself, for visitors[i] serving worker i (tree_walk.cpp).
WalkStatistics run_walk(platform::Directory start, WalkScope start_scope,
                        std::span<WalkVisitor* const> visitors, const WalkOptions& options,
                        WalkHooks hooks);

} // namespace walk_detail

// Walks the tree below `start` with `visitors.size()` workers, visitors[i]
// serving worker i alone, so a visitor needs no lock of its own; the caller
// adds up what they found. A subfolder goes to whichever worker is free; with
// one worker the walk is depth-first in listing order, every subfolder with
// its whole subtree before the next one.
//
// At every folder that can be listed a worker's
// visit_folder(dir, entries, scope, scratch, is_start) sees all of its
// entries; excluded subfolders are never entered and links to folders never
// are. At the start folder a listing that breaks off still hands over what
// was read; below it, a folder that cannot be opened or listed is passed
// over with its subtree, and a visitor with folder_skipped(relative_path)
// hears of it (a folder gone meanwhile is not skipped, just gone). Returning
// false from visit_folder ends the walk: no further folder is visited.
//
// A visitor with leave_folder(parent, name) is called once the subtree of
// the subfolder `name` of `parent` is done, whichever worker finished its
// last part: for every subfolder below the start that was not excluded, and
// for every link to a folder met below the start's own level, which is never
// entered. A walk that was ended calls it no more. A visitor that also has
// keeps_folder(parent, entry) is asked, right when `parent` is listed, for
// each of those subfolders and links to folders; one it keeps is never left.
// A visitor with enter_folder(relative_path) hears, right before each visit,
// the folder's path below the start by the system's separator (empty for the
// start).
//
// Every folder is opened relative to its parent's handle, never through a
// link. At most `options.handle_cap` handles are open at once, as long as
// the cap leaves each worker two and the start one (2 * workers + 1); below
// that a worker that finds every handle in use waits a moment and then opens
// one more. A folder's handle is kept while it has subfolders queued (and,
// for a visitor that leaves folders, until its subtree is done), and when the
// cap is reached the least recently used of those is closed and opened again
// later from its nearest open ancestor, by name and again without following
// links. A folder that cannot be opened for want of handles is tried again,
// never skipped. The statistics returned tell the most handles held. Memory grows
// with the tree's depth times the subfolders listed per level, and with the
// number of workers, never with the number of files.
//
// In a folder shared by every user (platform::Directory::shared_by_all_users) the
// visitor sees only the process's own entries.
//
// The walk stays on the start folder's file system, as `du -x` and
// `rm --one-file-system` do: a network share or a disk mounted inside a
// temporary folder is someone's data, not a cache. A subfolder on another
// device is neither visited nor removed; a visitor with
// other_file_system(relative_path) hears of it, with the path below the start
// by the system's separator. On Linux the walk stays on the start's very
// mount, too: a folder of the same disk mounted a second time inside (a bind
// mount, as a build root or container tree holds /home) is passed over the
// same way, and a visitor with other_mount(relative_path) hears of it. On
// Windows a volume mounted in a folder is a reparse point, which the walk
// never enters in the first place: the Windows engine tests show that with
// host links, which wine presents as reparse points (wine can mount no volume
// in a folder itself).
//
// A visitor with still_inside(dir) and moved_out(relative_path) confirms
// that each folder still lies inside the start: once it is listed, before
// visit_folder sees its entries, and again before a subfolder is left
// through it. A folder found outside (moved away meanwhile) is named once
// through moved_out; nothing more of it is visited, entered or left.
// `options.test_hook`, where set, is called right after each listing and
// before each leave_folder, so that tests can change the tree at that point.
//
// An exception thrown by a visitor or by the test hook ends the walk and is
// thrown again to the caller once every worker has stopped; the first one
// thrown is the one the caller sees. Every folder is finished exactly once
// even then, so the walk always ends.
//
// A visitor is any class with visit_folder and whichever of the calls above
// it needs (walk_detail::VisitorAdapter); a class derived from WalkVisitor
// serves as well.
template <class Visitor>
WalkStatistics walk_tree(platform::Directory start, WalkScope start_scope,
                         std::span<Visitor> visitors, const WalkOptions& options = {}) {
    std::vector<walk_detail::VisitorAdapter<Visitor>> adapters;
    std::vector<WalkVisitor*> workers;
    adapters.reserve(visitors.size());
    for (Visitor& visitor : visitors) {
        workers.push_back(&adapters.emplace_back(visitor));
    }
    return walk_detail::run_walk(std::move(start), std::move(start_scope), workers, options,
                                 WalkHooks{LeavesFolders<Visitor>, NamesFolders<Visitor>});
}

// A walk with one worker.
template <class Visitor>
WalkStatistics walk_tree(platform::Directory start, WalkScope start_scope, Visitor& visitor) {
    return walk_tree(std::move(start), std::move(start_scope), std::span<Visitor>(&visitor, 1),
                     WalkOptions{1});
}

} // namespace tidora
