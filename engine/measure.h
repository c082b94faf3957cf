// Measuring folders and the recycle bin.
#pragma once

#include <cstdint>
#include <string>

#include "engine/elevation.h"
#include "engine/exclusions.h"

namespace tidora {

struct Measurement {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool limit_reached = false;
};

// Bytes and files below `folder`, never entering links, skipping what the
// exclusion list protects; the time limit is tested once per folder, after
// that folder's own files. A negative limit means none. A folder that may not
// be walked (engine/start_folder.h) measures nothing. Elevated, a link to a
// file counts as a file of 0 bytes: removing it frees nothing, and its target
// is never opened.
Measurement folder_size_and_count(const std::string& folder, double max_seconds = 4.0,
                                  const ExclusionList& exclusions = {},
                                  Elevation elevation = Elevation::detect);

// The estimated bytes in the "$Recycle.Bin" folders of drives C to H; 0 off Windows.
std::uint64_t recycle_bin_size();

} // namespace tidora
