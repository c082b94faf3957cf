// How a walk shares its work out; apart from the walk itself so that the
// engine's callers can choose without pulling the walk in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tidora {

// Where a walk calls its test hook: right after a folder is listed, before
// any of its entries is handled; and right before a subfolder whose subtree
// is done is removed from its parent.
enum class WalkPoint { listed, leaving };

// How many workers a walk keeps busy, and how many folder handles it may
// hold at once across all of them.
struct WalkOptions {
    WalkOptions() = default;
    WalkOptions(std::size_t worker_count, std::size_t handle_limit = 64)
        : workers(worker_count), handle_cap(handle_limit) {}

    std::size_t workers = default_walk_workers();
    // Each worker holds up to two at a time (the folder it opens from and the
    // one it opens); the rest keep the handles of folders whose subfolders
    // are still queued or, while deleting, still being emptied. A
    // cap far below the usual limit of 1024 descriptors leaves room for a
    // scan and a clean run walking at once.
    std::size_t handle_cap = 64;
    // For tests, which change the tree at a chosen point of the walk (a
    // folder moved away while it is cleaned): called by the worker at each
    // point, with the folder's path below the start by the system's
    // separator (empty for the start). Empty in real walks.
    std::function<void(WalkPoint point, const std::string& relative_path)> test_hook;

    // The number of cores, at most 4: beyond that the file system, not the
    // processor, sets the pace.
    static std::size_t default_walk_workers();
};

} // namespace tidora
