// Measuring folders and the recycle bin.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/elevation.h"
#include "engine/exclusions.h"
#include "engine/walk_options.h"

namespace tidora {

struct Measurement {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool limit_reached = false;
    std::uint64_t kept_recent = 0; // files left out for their age

    Measurement& operator+=(const Measurement& other);
};

// Bytes and files below `folder`, never entering links, skipping what the
// exclusion list protects and the kept places (engine/kept_places.h); the time limit is tested once
// per folder, after that folder's own files. A negative limit means none. A folder that may not be
// walked (engine/start_folder.h) measures nothing. Elevated, a link to a file counts as a file of 0
// bytes: removing it frees nothing, and its target is never opened. With `keep_recent` above zero,
// the files that cleaning keeps for their age (engine/clock.h) are left out too, so the size is
// what cleaning would free. Sockets, FIFOs and device nodes are not counted, nor are other users'
// entries in a folder shared by every user: cleaning leaves both. The walk's workers
// (engine/walk_options.h) share the folders out; the limit ends all of them.
Measurement folder_size_and_count(const std::string& folder, double max_seconds = 4.0,
                                  const ExclusionList& exclusions = {},
                                  Elevation elevation = Elevation::detect,
                                  std::chrono::hours keep_recent = std::chrono::hours{0},
                                  const WalkOptions& walk = {});

// The roots ("C:\\") of the drives C to H that exist; none off Windows.
std::vector<std::string> recycle_bin_drive_roots();

// The bytes in the "$Recycle.Bin" folder of each root in `drive_roots`, each
// measured for at most 1.5 s and without the exclusion list.
std::uint64_t recycle_bin_size(const std::vector<std::string>& drive_roots);

// The estimated bytes in the recycle bins of drives C to H; 0 off Windows.
std::uint64_t recycle_bin_size();

} // namespace tidora
