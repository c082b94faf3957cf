#include "engine/tree_walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/paths.h"

namespace tidora {

namespace {

// Keeps the entries of `candidates` that lie strictly beneath `normal_path`
// or, when it is set, beneath `real_normal_path`.
void keep_entries_beneath(const std::string& normal_path, const std::string& real_normal_path,
                          const std::vector<const std::string*>& candidates,
                          std::vector<const std::string*>& kept) {
    const auto beneath = [](const std::string& folder, const std::string& entry) {
        return !folder.empty() && entry.size() > folder.size() && covers(folder, entry);
    };
    for (const std::string* entry : candidates) {
        if (beneath(normal_path, *entry) || beneath(real_normal_path, *entry)) {
            kept.push_back(entry);
        }
    }
}

WalkScope scope_of(std::string normal_path, std::string real_normal_path,
                   const std::vector<const std::string*>& candidates) {
    WalkScope scope;
    if (real_normal_path == normal_path) {
        real_normal_path.clear();
    }
    keep_entries_beneath(normal_path, real_normal_path, candidates, scope.entries);
    if (!scope.entries.empty()) {
        scope.normal_path = std::move(normal_path);
        scope.real_normal_path = std::move(real_normal_path);
    }
    return scope;
}

} // namespace

std::optional<WalkScope> start_scope(const ExclusionMatcher& matcher, const std::string& folder,
                                     std::string_view real_normal) {
    if (matcher.empty()) {
        return WalkScope{};
    }
    // Walks compare long names: TEMP often holds 8.3 short names on Windows
    // (C:\Users\MAXMUS~1\...), while exclusions hold what the folder chooser
    // returned, the long ones. Compared as written, an exclusion inside such a
    // folder would never match and its files would be deleted.
    std::string normal_path = normal_form(platform::long_path_name(folder));
    if (matcher.matches_normal(normal_path) ||
        (!real_normal.empty() && matcher.matches_normal(real_normal))) {
        return std::nullopt;
    }
    std::vector<const std::string*> all;
    all.reserve(matcher.entries().size());
    for (const std::string& entry : matcher.entries()) {
        all.push_back(&entry);
    }
    return scope_of(std::move(normal_path), std::string(real_normal), all);
}

WalkScope child_scope(const WalkScope& parent, std::string_view name) {
    if (parent.entries.empty()) {
        return WalkScope{};
    }
    std::string real_normal_path;
    if (!parent.real_normal_path.empty()) {
        real_normal_path = join_normal(parent.real_normal_path, name);
    }
    return scope_of(join_normal(parent.normal_path, name), std::move(real_normal_path),
                    parent.entries);
}

bool excludes(const WalkScope& scope, std::string_view name, std::string& scratch) {
    if (scope.entries.empty()) {
        return false;
    }
    for (const std::string* folder : {&scope.normal_path, &scope.real_normal_path}) {
        if (folder->empty()) {
            continue;
        }
        scratch = join_normal(*folder, name);
        for (const std::string* entry : scope.entries) {
            if (covers(*entry, scratch)) {
                return true;
            }
        }
    }
    return false;
}

namespace walk_detail {

namespace {

// How long a worker that finds every handle in use, or that the system
// refused one, waits for another worker to close one before it tries again.
constexpr std::chrono::milliseconds HANDLE_WAIT{10};

// Drops from the listing of `dir` the entries of other users when the
// folder is shared by every user (/tmp, /var/tmp, /dev/shm): there each
// user's entries are their own business, not a cache of this process's
// user, so the walk neither measures, lists, deletes nor enters them, and
// does not count them either. Root too: another user's socket or work in
// /tmp is not root's to clear. One look at the folder, and one per entry
// only inside such folders. There only an entry's owner (or the folder's)
// may remove or rename it, so no other user can swap an entry of ours for
// one of theirs between this look and its use.
void keep_own_entries(const platform::Directory& dir, std::vector<platform::DirEntry>& entries) {
    if (dir.shared_by_all_users()) {
        std::erase_if(entries, [&](const platform::DirEntry& entry) {
            return !dir.is_own_entry(entry.name);
        });
    }
}

// One folder of the walk, from when its parent lists it until its subtree
// is done. Its parent owns it until then.
struct Node {
    Node* parent = nullptr;
    std::string name;
    WalkScope scope;
    // Guarded by the walk's mutex, as are the fields below up to `position`.
    std::optional<platform::Directory> dir;
    std::size_t users = 0;    // workers using `dir` right now
    std::size_t unopened = 0; // subfolders queued and not yet opened
    bool in_idle = false;     // `dir` is in the list of closable handles
    bool moved_out = false;   // found outside the start, and said so
    std::list<Node*>::iterator idle_position{};
    // The subfolders queued or under way; each is dropped once done.
    std::list<std::unique_ptr<Node>> children;
    std::list<std::unique_ptr<Node>>::iterator position{}; // in the parent's `children`
    // 1 while the folder's own listing is under way, plus one per
    // subfolder whose subtree is not done yet.
    std::atomic<std::size_t> outstanding{1};
    // Never left: the visitor kept it when its parent was listed. Set
    // before the node is queued and only read after, so it needs no lock.
    bool kept = false;
};

// The shared state of one walk: a stack of folders to visit, the folders
// whose subtrees are under way, and the handles they hold.
class WalkState {
public:
    WalkState(platform::Directory start, WalkScope scope, std::span<WalkVisitor* const> visitors,
              const WalkOptions& options, WalkHooks hooks)
        : visitors_(visitors), hooks_(hooks),
          handle_cap_(std::max<std::size_t>(options.handle_cap, 1)), test_hook_(options.test_hook),
          device_(start.device()), entries_(std::max<std::size_t>(visitors.size(), 1)),
          scratch_(entries_.size()) {
        root_.scope = std::move(scope);
        root_.dir = std::move(start);
        root_.users = 1; // by the first visit, and never closed
        open_handles_ = 1;
        statistics_.most_open_handles = 1;
    }

    void run();

    WalkStatistics statistics() {
        std::lock_guard lock(mutex_);
        return statistics_;
    }

private:
    bool finished() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

    void work(std::size_t worker);
    void fail(std::exception_ptr failure);
    void abandon(Node* node, std::size_t worker);
    void open_and_work_on(Node& node, std::size_t worker);
    bool open_node(Node& node, platform::OpenFailure& why, std::size_t worker);
    void work_on(Node& node, std::size_t worker);
    std::vector<std::unique_ptr<Node>> subfolders_of(Node& node, bool is_start, std::size_t worker);
    void queue_subfolders(Node& node, std::vector<std::unique_ptr<Node>>& children);
    void requeue(Node& node);
    void wait_for_a_handle();
    void reserve_handle();
    void return_handle();
    void close_idle_down_to(std::size_t limit);
    platform::OpenFailure acquire(Node& node, const platform::Directory*& dir, std::size_t worker);
    bool open_level(Node*& held, Node& level, platform::OpenFailure& why);
    platform::OpenFailure acquire_waiting(Node& node, const platform::Directory*& dir,
                                          std::size_t worker);
    void hold(Node& node);
    void release(Node& node);
    void release_if_unused(Node& node);
    bool settle(Node& node);
    void finish(Node* node, std::size_t worker, bool leave_it = true);
    void close_done(Node& node);
    void leave(Node& node, std::size_t worker);
    bool still_inside(Node& node, const platform::Directory& dir, std::size_t worker);
    void note_moved_out(Node& node, std::size_t worker);
    std::string relative_path(const Node& node) const;

    std::span<WalkVisitor* const> visitors_;
    const WalkHooks hooks_;
    Node root_;
    std::mutex mutex_;
    std::condition_variable queue_changed_;
    std::condition_variable handle_closed_;
    std::vector<Node*> queue_;
    std::list<Node*> idle_;
    std::size_t handle_cap_;
    const std::function<void(WalkPoint, const std::string&)> test_hook_;
    std::size_t open_handles_ = 0;
    WalkStatistics statistics_;
    bool done_ = false;
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;
    const std::optional<std::uint64_t> device_;
    std::vector<std::vector<platform::DirEntry>> entries_; // one per worker
    std::vector<std::string> scratch_;
};

void WalkState::run() {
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

// The worker loop: takes the most recently queued folder, so that the walk
// stays depth-first and the queue short, until the start's subtree is done.
void WalkState::work(std::size_t worker) {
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
        if (stopping()) {
            abandon(node, worker);
            continue;
        }
        try {
            open_and_work_on(*node, worker);
        } catch (...) {
            // Everything that finishes a folder is the last step of
            // open_and_work_on and never throws, so the folder is not
            // finished yet.
            fail(std::current_exception());
            finish(node, worker);
        }
    }
}

void WalkState::fail(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    if (!failure_) {
        failure_ = failure;
    }
    stopping_ = true;
}

// A queued folder the walk will not visit after all: it counts as done, and
// nothing is left behind of it.
void WalkState::abandon(Node* node, std::size_t worker) {
    {
        std::lock_guard lock(mutex_);
        --node->parent->unopened;
    }
    release_if_unused(*node->parent);
    finish(node, worker);
}

// Opens `node` from its parent's handle into `node.dir`, held by this
// worker; false when it waits in line again for want of handles. `why` says
// why no handle came.
bool WalkState::open_node(Node& node, platform::OpenFailure& why, std::size_t worker) {
    Node& parent = *node.parent;
    const platform::Directory* parent_dir = nullptr;
    why = acquire(parent, parent_dir, worker);
    if (why == platform::OpenFailure::out_of_handles) {
        requeue(node);
        return false;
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
            return false;
        }
    }
    {
        std::lock_guard lock(mutex_);
        --parent.unopened;
    }
    // The open refuses any mount point where the system can tell; the device
    // is compared besides, and alone where it cannot (BSD, macOS).
    if (dir && device_ && dir->device() != device_) {
        why = platform::OpenFailure::other_file_system;
    }
    if (dir && why == platform::OpenFailure::other_file_system) {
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
    return true;
}

void WalkState::open_and_work_on(Node& node, std::size_t worker) {
    platform::OpenFailure why = platform::OpenFailure::none;
    if (!open_node(node, why, worker)) {
        return;
    }
    WalkVisitor& visitor = *visitors_[worker];
    if (why == platform::OpenFailure::other_file_system) {
        visitor.other_file_system(relative_path(node));
        finish(&node, worker, false); // a mount point is not removed
    } else if (why == platform::OpenFailure::other_mount) {
        visitor.other_mount(relative_path(node));
        finish(&node, worker, false);
    } else if (!node.dir) {
        if (why != platform::OpenFailure::gone) {
            visitor.folder_skipped(relative_path(node));
        }
        finish(&node, worker);
    } else {
        work_on(node, worker);
    }
}

// Lists the opened `node`, hands its entries to the visitor and queues its
// subfolders; `node.dir` is held by this worker on entry.
void WalkState::work_on(Node& node, std::size_t worker) {
    WalkVisitor& visitor = *visitors_[worker];
    std::vector<platform::DirEntry>& entries = entries_[worker];
    const bool is_start = &node == &root_;
    const bool complete = node.dir->read_entries(entries);
    if (!complete && !is_start) {
        release(node);
        visitor.folder_skipped(relative_path(node));
        finish(&node, worker);
        return;
    }
    if (test_hook_) {
        test_hook_(WalkPoint::listed, is_start ? std::string() : relative_path(node));
    }
    // Confirmed once the entries are listed: a folder moved out before then
    // has none of them handled, nor its subfolders entered, so what is
    // written into it after the move stays. Only what was listed inside the
    // start goes.
    if (!visitor.still_inside(*node.dir)) {
        release(node);
        note_moved_out(node, worker);
        finish(&node, worker, false);
        return;
    }
    keep_own_entries(*node.dir, entries);
    if (hooks_.names_folders) {
        visitor.enter_folder(is_start ? std::string() : relative_path(node));
    }
    if (!visitor.visit_folder(*node.dir, entries, node.scope, scratch_[worker], is_start)) {
        stopping_ = true;
    }
    std::vector<std::unique_ptr<Node>> children;
    if (!stopping()) {
        children = subfolders_of(node, is_start, worker);
    }
    queue_subfolders(node, children);
    release(node);
    finish(&node, worker);
}

// The subfolders of `node` to walk, from the listing in this worker's
// entries. A link to a folder is never entered; a visitor that removes
// folders tries it as an empty one, which takes a junction away as a link.
std::vector<std::unique_ptr<Node>> WalkState::subfolders_of(Node& node, bool is_start,
                                                            std::size_t worker) {
    WalkVisitor& visitor = *visitors_[worker];
    std::string& scratch = scratch_[worker];
    std::vector<std::unique_ptr<Node>> children;
    for (const platform::DirEntry& entry : entries_[worker]) {
        if (!is_folder_kind(entry.kind) || excludes(node.scope, entry.name, scratch)) {
            continue;
        }
        if (entry.kind == platform::EntryKind::link_to_directory) {
            if (hooks_.leaves_folders && !is_start && !visitor.keeps_folder(*node.dir, entry)) {
                visitor.leave_folder(*node.dir, entry.name);
            }
            continue;
        }
        auto child = std::make_unique<Node>();
        child->parent = &node;
        child->name = entry.name;
        child->scope = child_scope(node.scope, entry.name);
        child->kept = visitor.keeps_folder(*node.dir, entry);
        children.push_back(std::move(child));
    }
    return children;
}

// Hands `children` over to `node` and queues them for whichever worker is
// free, the first listed on top.
void WalkState::queue_subfolders(Node& node, std::vector<std::unique_ptr<Node>>& children) {
    if (children.empty()) {
        return;
    }
    node.outstanding.fetch_add(children.size());
    {
        std::lock_guard lock(mutex_);
        node.unopened += children.size();
        queue_.reserve(queue_.size() + children.size());
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            Node* queued = child->get();
            queue_.push_back(queued);
            queued->position = node.children.insert(node.children.end(), std::move(*child));
        }
    }
    if (children.size() == 1) {
        queue_changed_.notify_one();
    } else {
        queue_changed_.notify_all();
    }
}

// Puts a folder that could not be opened for want of handles back on top,
// to be tried again once another worker has closed one.
void WalkState::requeue(Node& node) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&node);
    }
    wait_for_a_handle();
}

// After the system refused a handle: the cap comes down to what it allowed,
// closable handles are closed down to it, and the worker waits a moment for
// another to close one.
void WalkState::wait_for_a_handle() {
    std::unique_lock lock(mutex_);
    handle_cap_ = std::max<std::size_t>(std::min(handle_cap_, open_handles_), 2);
    close_idle_down_to(handle_cap_ - 1);
    handle_closed_.wait_for(lock, HANDLE_WAIT);
}

// One of `handle_cap_` handles for a folder about to be opened. While every
// handle is in use the worker waits a moment for one, closing any that
// becomes closable meanwhile, and then goes on anyway: the system is the
// judge, and a refusal puts the folder back in line.
void WalkState::reserve_handle() {
    std::unique_lock lock(mutex_);
    close_idle_down_to(handle_cap_ - 1);
    if (open_handles_ >= handle_cap_) {
        handle_closed_.wait_for(lock, HANDLE_WAIT, [&] {
            close_idle_down_to(handle_cap_ - 1);
            return open_handles_ < handle_cap_;
        });
    }
    ++open_handles_;
    statistics_.most_open_handles = std::max(statistics_.most_open_handles, open_handles_);
}

void WalkState::return_handle() {
    {
        std::lock_guard lock(mutex_);
        --open_handles_;
    }
    handle_closed_.notify_one();
}

// Closes the least recently used handles that no worker uses until at most
// `limit` are open. Called with the mutex held.
void WalkState::close_idle_down_to(std::size_t limit) {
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

// Holds `node.dir` for this worker, opening it again when it was closed to
// stay below the cap: from its nearest open ancestor down, each level by
// name and without following links. The levels on the way keep their
// handles where they still need them, so that going back up a deep chain
// opens each level about once, not the whole chain every time. Returns none
// once `dir` is held, else why a level could not be opened.
platform::OpenFailure WalkState::acquire(Node& node, const platform::Directory*& dir,
                                         std::size_t worker) {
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
        platform::OpenFailure why = platform::OpenFailure::none;
        if (!open_level(held, **level, why)) {
            // Every level on the way was listed before, from inside the
            // start: one that its name no longer leads to can no longer be
            // confirmed inside, and the user is told where the walk stopped.
            if (why != platform::OpenFailure::out_of_handles) {
                note_moved_out(**level, worker);
            }
            // A level that has become a mount point since is refused like
            // any other; it is no subfolder met for the first time.
            const bool refused = why == platform::OpenFailure::none ||
                                 why == platform::OpenFailure::other_file_system ||
                                 why == platform::OpenFailure::other_mount;
            return refused ? platform::OpenFailure::other : why;
        }
    }
    dir = &*node.dir;
    return platform::OpenFailure::none;
}

// One step of acquire: opens `level` from `held`, which this worker holds,
// and holds it instead; false with `held` released when it cannot be opened.
bool WalkState::open_level(Node*& held, Node& level, platform::OpenFailure& why) {
    reserve_handle();
    std::optional<platform::Directory> child = held->dir->open_child_on_same_mount(level.name, why);
    if (!child) {
        return_handle();
        release(*held);
        return false;
    }
    bool spare = false;
    {
        std::lock_guard lock(mutex_);
        if (level.dir) {
            // Another worker opened it meanwhile: this one is closed before
            // the other is held, so that the worker never counts three.
            spare = true;
            child.reset();
            --open_handles_;
        } else {
            level.dir = std::move(child);
        }
        hold(level);
    }
    if (spare) {
        handle_closed_.notify_one();
    }
    release(*held);
    held = &level;
    return true;
}

// acquire, waiting while the system has no handle to spare, so that a
// folder emptied is removed however few handles the process may hold.
platform::OpenFailure WalkState::acquire_waiting(Node& node, const platform::Directory*& dir,
                                                 std::size_t worker) {
    for (;;) {
        const platform::OpenFailure why = acquire(node, dir, worker);
        if (why != platform::OpenFailure::out_of_handles || stopping()) {
            return why;
        }
        wait_for_a_handle();
    }
}

// Called with the mutex held.
void WalkState::hold(Node& node) {
    if (node.in_idle) {
        idle_.erase(node.idle_position);
        node.in_idle = false;
    }
    ++node.users;
}

// Ends this worker's use of `node.dir`: the handle stays, closable, while
// the folder still has subfolders to open or, for a visitor that leaves
// folders, a subtree under way; otherwise it is closed. Both in one step,
// so that no handle is ever open, unused and not closable: a worker waiting
// for a handle could otherwise find none to close.
void WalkState::release(Node& node) {
    bool closed = false;
    {
        std::lock_guard lock(mutex_);
        --node.users;
        closed = settle(node);
    }
    if (closed) {
        handle_closed_.notify_one();
    }
}

void WalkState::release_if_unused(Node& node) {
    bool closed = false;
    {
        std::lock_guard lock(mutex_);
        closed = settle(node);
    }
    if (closed) {
        handle_closed_.notify_one();
    }
}

// Makes the handle of `node`, when no worker uses it, closable or closes it;
// true when it was closed. Called with the mutex held.
bool WalkState::settle(Node& node) {
    if (node.users > 0 || !node.dir || node.in_idle || &node == &root_) {
        return false;
    }
    const bool needed = node.unopened > 0 || (hooks_.leaves_folders && node.outstanding.load() > 0);
    if (needed) {
        idle_.push_back(&node);
        node.idle_position = std::prev(idle_.end());
        node.in_idle = true;
        handle_closed_.notify_one(); // a waiting worker may close it
        return false;
    }
    node.dir.reset();
    --open_handles_;
    return true;
}

// A part of `node`'s subtree is done; when it was the last, the folder is
// done too, is left through its parent and makes its parent's count go down
// in turn. Never throws, so that no folder is finished twice.
void WalkState::finish(Node* node, std::size_t worker, bool leave_it) {
    for (; node->outstanding.fetch_sub(1) == 1; leave_it = true) {
        close_done(*node);
        if (node == &root_) {
            {
                std::lock_guard lock(mutex_);
                done_ = true;
            }
            queue_changed_.notify_all();
            return;
        }
        if (hooks_.leaves_folders && leave_it) {
            leave(*node, worker);
        }
        Node* parent = node->parent;
        {
            std::lock_guard lock(mutex_);
            parent->children.erase(node->position); // `node` is gone from here on
        }
        node = parent;
        release_if_unused(*node);
    }
}

// Closes the handle of a folder whose subtree is done; the start's stays.
void WalkState::close_done(Node& node) {
    std::lock_guard lock(mutex_);
    if (node.in_idle) {
        idle_.erase(node.idle_position);
        node.in_idle = false;
    }
    if (node.dir && &node != &root_) {
        node.dir.reset();
        --open_handles_;
    }
}

// The leaving step of a folder whose subtree is done: the test hook, then
// leave_folder through its parent, confirmed again first, since the parent
// may have been moved out while the subtree was under way. A failure of
// either ends the walk as any other does, and does not reach finish.
void WalkState::leave(Node& node, std::size_t worker) {
    try {
        if (test_hook_ && !stopping()) {
            test_hook_(WalkPoint::leaving, relative_path(node));
        }
        Node& parent = *node.parent;
        const platform::Directory* parent_dir = nullptr;
        if (node.kept || stopping() ||
            acquire_waiting(parent, parent_dir, worker) != platform::OpenFailure::none) {
            return;
        }
        try {
            if (still_inside(parent, *parent_dir, worker)) {
                visitors_[worker]->leave_folder(*parent_dir, node.name);
            }
        } catch (...) {
            fail(std::current_exception());
        }
        release(parent);
    } catch (...) {
        fail(std::current_exception());
    }
}

// Whether the folder `node`, open as `dir`, still lies inside the start;
// one found outside is named once.
bool WalkState::still_inside(Node& node, const platform::Directory& dir, std::size_t worker) {
    if (!visitors_[worker]->still_inside(dir)) {
        note_moved_out(node, worker);
        return false;
    }
    return true;
}

void WalkState::note_moved_out(Node& node, std::size_t worker) {
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(node.moved_out, true)) {
            return;
        }
    }
    visitors_[worker]->moved_out(relative_path(node));
}

std::string WalkState::relative_path(const Node& node) const {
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

} // namespace

WalkStatistics run_walk(platform::Directory start, WalkScope start_scope,
                        std::span<WalkVisitor* const> visitors, const WalkOptions& options,
                        WalkHooks hooks) {
    WalkState state(std::move(start), std::move(start_scope), visitors, options, hooks);
    state.run();
    return state.statistics();
}

} // namespace walk_detail

std::size_t WalkOptions::default_walk_workers() {
    const std::size_t cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 4);
}

} // namespace tidora
