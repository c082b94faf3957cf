// Deleting folder contents and emptying the recycle bin.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/elevation.h"
#include "engine/exclusions.h"
#include "platform/platform.h"

namespace tidora {

// Receives one log line and its tag ("info", "ok", "warn", "err").
using LogCallback = std::function<void(const std::string& message, const std::string& tag)>;

struct CleanResult {
    std::uint64_t freed = 0;
    std::uint64_t deleted = 0;
    std::uint64_t skipped = 0;
    std::uint64_t excluded = 0;

    CleanResult& operator+=(const CleanResult& other);
};

// Removes one non-folder entry (a link as a link); returns the bytes freed:
// its size read just before, or 0 when unreadable or when removal failed.
std::uint64_t safe_remove_file(const std::string& path);

// Deletes the contents of `folder` (never the folder itself), honouring the
// exclusion list and never following a link below it. A folder that may not
// be walked (engine/start_folder.h) is left alone with one "warn" line saying
// why, and all counts 0. Elevated, a link to a file frees 0 bytes and its
// target is never opened.
CleanResult clean_folder_contents(const std::string& folder, const LogCallback& log,
                                  const ExclusionList& exclusions = {},
                                  Elevation elevation = Elevation::detect);

// Whether the recycle bin was emptied, and what was logged when it was not.
struct RecycleBinOutcome {
    bool emptied = false;
};

// Empties the recycle bins of all drives through the shell. Problems are
// logged through `log` (fixed German lines); the result tells the clean run
// whether the shell reported success.
RecycleBinOutcome empty_recycle_bin(const LogCallback& log);

// How empty_recycle_bin reads the shell's answer: the line it logs, if any,
// and whether the bin counts as emptied. Apart so that every answer can be
// tested without touching a real recycle bin.
RecycleBinOutcome recycle_bin_outcome(const platform::RecycleBinResult& shell_result,
                                      const LogCallback& log);

} // namespace tidora
