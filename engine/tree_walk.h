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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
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

// Drops from the listing of `dir` the entries of other users when the
// folder is shared by every user (/tmp, /var/tmp, /dev/shm): there each
// user's entries are their own business, not a cache of this process's
// user, so the walk neither measures, lists, deletes nor enters them, and
// does not count them either. Root too: another user's socket or work in
// /tmp is not root's to clear. One look at the folder, and one per entry
// only inside such folders. There only an entry's owner (or the folder's)
// may remove or rename it, so no other user can swap an entry of ours for
// one of theirs between this look and its use.
inline void keep_own_entries(const platform::Directory& dir,
                             std::vector<platform::DirEntry>& entries) {
    if (dir.shared_by_all_users()) {
        std::erase_if(entries, [&](const platform::DirEntry& entry) {
            return !dir.is_own_entry(entry.name);
        });
    }
}

namespace walk_detail {

// The shared state of one walk: a stack of folders to visit, the folders
// whose subtrees are under way, and the handles they hold.
template <class Visitor> class WalkState {
public:
    WalkState(platform::Directory start, WalkScope scope, std::span<Visitor> visitors,
              const WalkOptions& options)
        : visitors_(visitors), handle_cap_(std::max<std::size_t>(options.handle_cap, 1)),
          test_hook_(options.test_hook), device_(start.device()),
          entries_(std::max<std::size_t>(visitors.size(), 1)), scratch_(entries_.size()) {
        root_.scope = std::move(scope);
        root_.dir = std::move(start);
        root_.users = 1; // by the first visit, and never closed
        open_handles_ = 1;
    }

    void run() {
        // The start is listed by the calling thread first, so that a walk
        // ended at once (an expired time limit) starts no workers at all.
        try {
            work_on(root_, 0);
        } catch (...) {
            fail(std::current_exception());
            finish(&root_, 0);
        }
        const std::size_t workers = std::max<std::size_t>(visitors_.size(), 1);
        if (workers > 1 && !finished()) {
            std::vector<std::thread> threads;
            threads.reserve(workers - 1);
            for (std::size_t worker = 1; worker < workers; ++worker) {
                try {
                    threads.emplace_back([this, worker] { work(worker); });
                } catch (const std::system_error&) {
                    break; // the workers started carry the walk alone
                }
            }
            work(0);
            for (std::thread& thread : threads) {
                thread.join();
            }
        } else {
            work(0);
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    struct Node {
        Node* parent = nullptr;
        std::string name;
        WalkScope scope;
        // Guarded by the walk's mutex, as are the fields below up to
        // `idle_position`.
        std::optional<platform::Directory> dir;
        std::size_t users = 0;    // workers using `dir` right now
        std::size_t unopened = 0; // subfolders queued and not yet opened
        bool in_idle = false;     // `dir` is in the list of closable handles
        bool moved_out = false;   // found outside the start, and said so
        typename std::list<Node*>::iterator idle_position{};
        // 1 while the folder's own listing is under way, plus one per
        // subfolder whose subtree is not done yet.
        std::atomic<std::size_t> outstanding{1};
        // Never left: the visitor kept it when its parent was listed. Set
        // before the node is queued and only read after, so it needs no lock.
        bool kept = false;
    };

    bool finished() {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // The worker loop: takes the most recently queued folder, so that the
    // walk stays depth-first and the queue short, until the start's subtree
    // is done.
    void work(std::size_t worker) {
        for (;;) {
            Node* node = nullptr;
            {
                std::unique_lock lock(mutex_);
                queue_changed_.wait(lock, [&] { return done_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return;
                }
                node = queue_.back();
                queue_.pop_back();
            }
            if (stopping_.load(std::memory_order_relaxed)) {
                abandon(node, worker);
                continue;
            }
            try {
                open_and_work_on(*node, worker);
            } catch (...) {
                fail(std::current_exception());
                finish(node, worker);
            }
        }
    }

    void fail(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = failure;
        }
        stopping_ = true;
    }

    // A queued folder the walk will not visit after all: it counts as done,
    // and nothing is left behind of it.
    void abandon(Node* node, std::size_t worker) {
        {
            std::lock_guard lock(mutex_);
            --node->parent->unopened;
        }
        release_if_unused(*node->parent);
        finish(node, worker);
    }

    void open_and_work_on(Node& node, std::size_t worker) {
        Node& parent = *node.parent;
        const platform::Directory* parent_dir = nullptr;
        platform::OpenFailure why = acquire(parent, parent_dir);
        if (why == platform::OpenFailure::out_of_handles) {
            requeue(node);
            return;
        }
        const bool parent_held = why == platform::OpenFailure::none;
        std::optional<platform::Directory> dir;
        if (parent_held) {
            reserve_handle();
            dir = parent_dir->open_child_on_same_mount(node.name, why);
            if (!dir) {
                return_handle();
            }
            if (why == platform::OpenFailure::out_of_handles) {
                release(parent);
                requeue(node);
                return;
            }
        }
        {
            std::lock_guard lock(mutex_);
            --parent.unopened;
        }
        // The open refuses any mount point where the system can tell; the
        // device is compared besides, and alone where it cannot (BSD, macOS).
        const bool other_device = why == platform::OpenFailure::other_file_system ||
                                  (dir && device_ && dir->device() != device_);
        const bool other_mount = why == platform::OpenFailure::other_mount;
        if (other_device && dir) {
            dir.reset();
            return_handle();
        }
        if (dir) {
            std::lock_guard lock(mutex_);
            node.dir = std::move(dir);
            node.users = 1;
        }
        if (parent_held) {
            release(parent);
        } else {
            release_if_unused(parent);
        }
        if (other_device) {
            if constexpr (NotesOtherFileSystems<Visitor>) {
                visitors_[worker].other_file_system(relative_path(node));
            }
            finish(&node, worker, false); // a mount point is not removed
            return;
        }
        if (other_mount) {
            if constexpr (NotesOtherMounts<Visitor>) {
                visitors_[worker].other_mount(relative_path(node));
            }
            finish(&node, worker, false);
            return;
        }
        if (!node.dir) {
            if constexpr (NotesSkippedFolders<Visitor>) {
                if (why != platform::OpenFailure::gone) {
                    visitors_[worker].folder_skipped(relative_path(node));
                }
            }
            finish(&node, worker);
            return;
        }
        work_on(node, worker);
    }

    // Lists the opened `node`, hands its entries to the visitor and queues
    // its subfolders; `node.dir` is held by this worker on entry.
    void work_on(Node& node, std::size_t worker) {
        Visitor& visitor = visitors_[worker];
        std::vector<platform::DirEntry>& entries = entries_[worker];
        const bool is_start = &node == &root_;
        const bool complete = node.dir->read_entries(entries);
        if (!complete && !is_start) {
            release(node);
            if constexpr (NotesSkippedFolders<Visitor>) {
                visitor.folder_skipped(relative_path(node));
            }
            finish(&node, worker);
            return;
        }
        if (test_hook_) {
            test_hook_(WalkPoint::listed, is_start ? std::string() : relative_path(node));
        }
        // Confirmed once the entries are listed: a folder moved out before
        // then has none of them handled, nor its subfolders entered, so
        // what is written into it after the move stays. Only what was listed
        // inside the start goes.
        if constexpr (ConfirmsPlaces<Visitor>) {
            if (!visitor.still_inside(*node.dir)) {
                release(node);
                note_moved_out(node, worker);
                finish(&node, worker, false);
                return;
            }
        }
        keep_own_entries(*node.dir, entries);
        if constexpr (NamesFolders<Visitor>) {
            visitor.enter_folder(is_start ? std::string() : relative_path(node));
        }
        std::string& scratch = scratch_[worker];
        if (!visitor.visit_folder(*node.dir, entries, node.scope, scratch, is_start)) {
            stopping_ = true;
        }
        std::vector<std::unique_ptr<Node>> children;
        if (!stopping_.load(std::memory_order_relaxed)) {
            for (const platform::DirEntry& entry : entries) {
                if (!is_folder_kind(entry.kind) || excludes(node.scope, entry.name, scratch)) {
                    continue;
                }
                if (entry.kind == platform::EntryKind::link_to_directory) {
                    // Never entered; a visitor that removes folders tries it
                    // as an empty one, which takes a junction away as a link.
                    if constexpr (LeavesFolders<Visitor>) {
                        if (!is_start && !keeps(visitor, *node.dir, entry)) {
                            visitor.leave_folder(*node.dir, entry.name);
                        }
                    }
                    continue;
                }
                auto child = std::make_unique<Node>();
                child->parent = &node;
                child->name = entry.name;
                child->scope = child_scope(node.scope, entry.name);
                child->kept = keeps(visitor, *node.dir, entry);
                children.push_back(std::move(child));
            }
        }
        if (!children.empty()) {
            node.outstanding.fetch_add(children.size());
            std::lock_guard lock(mutex_);
            node.unopened += children.size();
            queue_.reserve(queue_.size() + children.size());
            // Reversed, so that the first listed is taken first.
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                queue_.push_back(child->release());
            }
        }
        if (children.size() == 1) {
            queue_changed_.notify_one();
        } else if (!children.empty()) {
            queue_changed_.notify_all();
        }
        release(node);
        finish(&node, worker);
    }

    static bool keeps(Visitor& visitor, const platform::Directory& parent,
                      const platform::DirEntry& entry) {
        if constexpr (KeepsFolders<Visitor>) {
            return visitor.keeps_folder(parent, entry);
        }
        return false;
    }

    // Puts a folder that could not be opened for want of handles back on
    // top, to be tried again once another worker has closed one.
    void requeue(Node& node) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(&node);
        }
        wait_for_a_handle();
    }

    // After the system refused a handle: the cap comes down to what it
    // allowed, closable handles are closed down to it, and the worker waits
    // a moment for another to close one.
    void wait_for_a_handle() {
        std::unique_lock lock(mutex_);
        handle_cap_ = std::max<std::size_t>(std::min(handle_cap_, open_handles_), 2);
        close_idle_down_to(handle_cap_ - 1);
        handle_closed_.wait_for(lock, std::chrono::milliseconds(10));
    }

    // One of `handle_cap_` handles for a folder about to be opened; waits a
    // moment for one while every handle is in use, and then goes on anyway:
    // the system is the judge, and a refusal puts the folder back in line.
    void reserve_handle() {
        std::unique_lock lock(mutex_);
        close_idle_down_to(handle_cap_ - 1);
        if (open_handles_ >= handle_cap_) {
            handle_closed_.wait_for(lock, std::chrono::milliseconds(10),
                                    [&] { return open_handles_ < handle_cap_; });
        }
        ++open_handles_;
    }

    void return_handle() {
        {
            std::lock_guard lock(mutex_);
            --open_handles_;
        }
        handle_closed_.notify_one();
    }

    // Closes the least recently used handles that no worker uses until at
    // most `limit` are open. Called with the mutex held.
    void close_idle_down_to(std::size_t limit) {
        bool closed = false;
        while (open_handles_ > limit && !idle_.empty()) {
            Node* oldest = idle_.front();
            idle_.pop_front();
            oldest->in_idle = false;
            oldest->dir.reset();
            --open_handles_;
            closed = true;
        }
        if (closed) {
            handle_closed_.notify_all();
        }
    }

    // Holds `node.dir` for this worker, opening it again when it was closed
    // to stay below the cap: from its nearest open ancestor down, each level
    // by name and without following links. The levels on the way keep their
    // handles where they still need them, so that going back up a deep chain
    // opens each level about once, not the whole chain every time.
    // Returns none once `dir` is held, else why a level could not be opened.
    platform::OpenFailure acquire(Node& node, const platform::Directory*& dir) {
        std::vector<Node*> closed; // `node` and its ancestors without a handle, deepest first
        Node* held = &node;
        {
            std::lock_guard lock(mutex_);
            while (!held->dir) {
                closed.push_back(held);
                held = held->parent; // the start's handle is never closed
            }
            hold(*held);
        }
        for (auto level = closed.rbegin(); level != closed.rend(); ++level) {
            reserve_handle();
            platform::OpenFailure why = platform::OpenFailure::none;
            std::optional<platform::Directory> child =
                held->dir->open_child_on_same_mount((*level)->name, why);
            if (!child) {
                return_handle();
                release(*held);
                // A level that has become a mount point since is refused
                // like any other; it is no subfolder met for the first time.
                const bool refused = why == platform::OpenFailure::none ||
                                     why == platform::OpenFailure::other_file_system ||
                                     why == platform::OpenFailure::other_mount;
                return refused ? platform::OpenFailure::other : why;
            }
            bool spare = false;
            {
                std::lock_guard lock(mutex_);
                if ((*level)->dir) {
                    spare = true; // another worker opened it meanwhile
                    --open_handles_;
                } else {
                    (*level)->dir = std::move(child);
                }
                hold(**level);
            }
            if (spare) {
                child.reset();
                handle_closed_.notify_one();
            }
            release(*held);
            held = *level;
        }
        dir = &*node.dir;
        return platform::OpenFailure::none;
    }

    // acquire, waiting while the system has no handle to spare, so that a
    // folder emptied is removed however few handles the process may hold.
    platform::OpenFailure acquire_waiting(Node& node, const platform::Directory*& dir) {
        for (;;) {
            const platform::OpenFailure why = acquire(node, dir);
            if (why != platform::OpenFailure::out_of_handles ||
                stopping_.load(std::memory_order_relaxed)) {
                return why;
            }
            wait_for_a_handle();
        }
    }

    // Called with the mutex held.
    void hold(Node& node) {
        if (node.in_idle) {
            idle_.erase(node.idle_position);
            node.in_idle = false;
        }
        ++node.users;
    }

    // Ends this worker's use of `node.dir`: the handle stays, closable, while
    // the folder still has subfolders to open or, for a visitor that leaves
    // folders, a subtree under way; otherwise it is closed.
    void release(Node& node) {
        {
            std::lock_guard lock(mutex_);
            --node.users;
        }
        release_if_unused(node);
    }

    void release_if_unused(Node& node) {
        bool closed = false;
        {
            std::lock_guard lock(mutex_);
            if (node.users > 0 || !node.dir || node.in_idle || &node == &root_) {
                return;
            }
            const bool needed =
                node.unopened > 0 || (LeavesFolders<Visitor> && node.outstanding.load() > 0);
            if (needed) {
                idle_.push_back(&node);
                node.idle_position = std::prev(idle_.end());
                node.in_idle = true;
                return;
            }
            node.dir.reset();
            --open_handles_;
            closed = true;
        }
        if (closed) {
            handle_closed_.notify_one();
        }
    }

    // A part of `node`'s subtree is done; when it was the last, the folder
    // is done too, is left through its parent and makes its parent's count
    // go down in turn.
    void finish(Node* node, std::size_t worker, bool leave_it = true) {
        for (; node->outstanding.fetch_sub(1) == 1; leave_it = true) {
            {
                std::lock_guard lock(mutex_);
                if (node->in_idle) {
                    idle_.erase(node->idle_position);
                    node->in_idle = false;
                }
                if (node->dir && node != &root_) {
                    node->dir.reset();
                    --open_handles_;
                }
            }
            if (node == &root_) {
                {
                    std::lock_guard lock(mutex_);
                    done_ = true;
                }
                queue_changed_.notify_all();
                return;
            }
            Node* parent = node->parent;
            if constexpr (LeavesFolders<Visitor>) {
                const platform::Directory* parent_dir = nullptr;
                if (leave_it && test_hook_ && !stopping_.load(std::memory_order_relaxed)) {
                    test_hook_(WalkPoint::leaving, relative_path(*node));
                }
                if (leave_it && !node->kept && !stopping_.load(std::memory_order_relaxed) &&
                    acquire_waiting(*parent, parent_dir) == platform::OpenFailure::none) {
                    try {
                        // The parent is confirmed again: it may have been
                        // moved out while the subtree was under way.
                        if (still_inside(*parent, *parent_dir, worker)) {
                            visitors_[worker].leave_folder(*parent_dir, node->name);
                        }
                    } catch (...) {
                        fail(std::current_exception());
                    }
                    release(*parent);
                }
            }
            delete node;
            node = parent;
            release_if_unused(*node);
        }
    }

    // Whether the folder `node`, open as `dir`, still lies inside the start,
    // for a visitor that confirms it; one found outside is named once.
    bool still_inside(Node& node, const platform::Directory& dir, std::size_t worker) {
        if constexpr (ConfirmsPlaces<Visitor>) {
            if (!visitors_[worker].still_inside(dir)) {
                note_moved_out(node, worker);
                return false;
            }
        }
        return true;
    }

    void note_moved_out(Node& node, std::size_t worker) {
        {
            std::lock_guard lock(mutex_);
            if (std::exchange(node.moved_out, true)) {
                return;
            }
        }
        visitors_[worker].moved_out(relative_path(node));
    }

    std::string relative_path(const Node& node) const {
        std::vector<const Node*> chain;
        for (const Node* level = &node; level != &root_; level = level->parent) {
            chain.push_back(level);
        }
        std::string path;
        for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
            if (!path.empty()) {
                path += platform::PATH_SEPARATOR;
            }
            path += (*level)->name;
        }
        return path;
    }

    std::span<Visitor> visitors_;
    Node root_;
    std::mutex mutex_;
    std::condition_variable queue_changed_;
    std::condition_variable handle_closed_;
    std::vector<Node*> queue_;
    std::list<Node*> idle_;
    std::size_t handle_cap_;
    const std::function<void(WalkPoint, const std::string&)> test_hook_;
    std::size_t open_handles_ = 0;
    bool done_ = false;
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;
    const std::optional<std::uint64_t> device_;
    std::vector<std::vector<platform::DirEntry>> entries_; // one per worker
    std::vector<std::string> scratch_;
};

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
// link. Handles stay below `options.handle_cap`: a folder's handle is kept
// while it has subfolders queued (and, for a visitor that leaves folders,
// until its subtree is done), and when the cap is reached the least recently
// used of those is closed and opened again later from its nearest open
// ancestor, by name and again without following links. A folder that cannot
// be opened for want of handles is tried again, never skipped. Memory grows
// with the tree's depth times the subfolders listed per level, and with the
// number of workers, never with the number of files.
//
// In a folder shared by every user (platform::Directory::shared_by_all_users) the
// visitor sees only the process's own entries (keep_own_entries).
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
// An exception thrown by a visitor ends the walk and is thrown again to the
// caller once every worker has stopped.
template <class Visitor>
void walk_tree(platform::Directory start, WalkScope start_scope, std::span<Visitor> visitors,
               const WalkOptions& options = {}) {
    walk_detail::WalkState<Visitor> state(std::move(start), std::move(start_scope), visitors,
                                          options);
    state.run();
}

// A walk with one worker.
template <class Visitor>
void walk_tree(platform::Directory start, WalkScope start_scope, Visitor& visitor) {
    walk_tree(std::move(start), std::move(start_scope), std::span<Visitor>(&visitor, 1),
              WalkOptions{1});
}

} // namespace tidora
