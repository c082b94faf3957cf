// How a walk shares its work out; apart from the walk itself so that the
// engine's callers can choose without pulling the walk in.
#pragma once

#include <cstddef>

namespace tidora {

// How many workers a walk keeps busy, and how many folder handles it may
// hold at once across all of them.
struct WalkOptions {
    std::size_t workers = default_walk_workers();
    // Each worker holds up to two at a time (the folder it opens from and the
    // one it opens); the rest keep the handles of folders whose subfolders
    // are still queued or, while deleting, still being emptied. A
    // cap far below the usual limit of 1024 descriptors leaves room for a
    // scan and a clean run walking at once.
    std::size_t handle_cap = 64;

    // The number of cores, at most 4: beyond that the file system, not the
    // processor, sets the pace.
    static std::size_t default_walk_workers();
};

} // namespace tidora
