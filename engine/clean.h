// Deleting folder contents and emptying the recycle bin.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/elevation.h"
#include "engine/exclusions.h"
#include "engine/walk_options.h"
#include "platform/shell.h"

namespace tidora {

// Receives one log line and its tag ("info", "ok", "warn", "err").
using LogCallback = std::function<void(const std::string& message, const std::string& tag)>;

struct CleanResult {
    std::uint64_t freed = 0;
    std::uint64_t deleted = 0;
    std::uint64_t skipped = 0;
    std::uint64_t excluded = 0;
    std::uint64_t kept_recent = 0; // files left in place for their age
    bool refused = false;          // the folder may not be walked; nothing was done
    bool stopped = false;          // the watcher asked the walk to stop
    // Sockets, FIFOs and device nodes: a running program or the system talks
    // through them, so they are never deleted. Counted apart from the files
    // kept for their age (they may be old) and from the skipped ones (nothing
    // failed), so that the user learns why they are still there.
    std::uint64_t kept_special = 0;
    // Of `skipped`, the files the system denied the right to remove, told
    // apart from those in use so that the user learns which help needs.
    std::uint64_t skipped_denied = 0;
    // Placeholders of cloud storage programs and offline files (Windows):
    // removing one would remove it in the cloud, and reading one would fetch
    // it, so they are never opened, deleted or entered; counted apart from
    // `kept_special`, and named in one "info" line per cleaned folder.
    std::uint64_t kept_placeholders = 0;

    // Adds the counts; refused or stopped when either was.
    CleanResult& operator+=(const CleanResult& other);
};

// Removes one non-folder entry (a link as a link); returns the bytes freed:
// its size read just before, or 0 when unreadable or when removal failed. A
// socket, FIFO or device node is left in place (0).
std::uint64_t safe_remove_file(const std::string& path);

// How a caller follows a clean or its preview, file by file, and stops it.
// The walk's workers call them one at a time, never two at once.
struct CleanWatch {
    // Asked before each file; true ends the walk there, leaving the rest of
    // the folder as it is, and marks the result stopped.
    std::function<bool()> stop_requested;
    // Told of each file deleted (or listed) with the bytes that frees.
    std::function<void(std::uint64_t bytes)> file_done;
};

// Deletes the contents of `folder` (never the folder itself), honouring the
// exclusion list, and the kept places as exclusions (engine/kept_places.h),
// and never following a link below it. A folder that may not
// be walked (engine/start_folder.h) is left alone with one "warn" line saying
// why, `refused` set and all counts 0. Elevated, a link to a file frees 0
// bytes and its target is never opened. With `keep_recent` above zero, a
// file whose newest time stamp lies at most that long before now, or after
// now, stays and counts as kept (engine/clock.h); a folder goes only once it
// is empty, so the folders above a kept file stay too, and a folder whose own
// newest time stamp was that recent when the walk listed it stays even when
// empty (not counted: the counts are of files). Sockets, FIFOs and device
// nodes always stay, counted in `kept_special`. In a folder shared by every
// user (world-writable and sticky, as /tmp) only the process's own entries
// are deleted, entered or counted; other users' are left unseen. `watch` may stop the
// clean between two files. The walk's workers (engine/walk_options.h) share
// the folders out; a folder goes once its last child is gone, whichever
// worker removed that child. A subfolder that cannot be opened or listed
// stays with its contents, counted as skipped and named in a "warn" line.
CleanResult clean_folder_contents(const std::string& folder, const LogCallback& log,
                                  const ExclusionList& exclusions = {},
                                  Elevation elevation = Elevation::detect,
                                  std::chrono::hours keep_recent = std::chrono::hours{0},
                                  const CleanWatch& watch = {}, const WalkOptions& walk = {});

// A file that cleaning would delete: its path (the folder as given, joined
// with the path below it by the system's separator), the bytes deleting it
// would free, as cleaning counts them, and its newest time stamp (for a
// link, the link's own).
struct DeletableFile {
    std::string path;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point newest_time{};
};

// What a preview found: the files and bytes listed, and what cleaning would
// leave in place for its age, by the exclusion list or as a socket, FIFO or
// device node, counted as cleaning counts them.
struct PreviewResult {
    std::uint64_t files = 0, bytes = 0, kept_recent = 0, excluded = 0;
    bool refused = false;                // the folder may not be walked; nothing was listed
    bool stopped = false;                // the watcher asked the walk to stop
    std::uint64_t kept_special = 0;      // as in CleanResult
    std::uint64_t kept_placeholders = 0; // as in CleanResult

    // Adds the counts; refused or stopped when either was.
    PreviewResult& operator+=(const PreviewResult& other);
};

// Calls `each` for every file that clean_folder_contents would delete with
// the same arguments, and deletes nothing: the same walk, with the same
// refusals and log lines, exclusions, links, file systems and age rule.
// Nothing is gathered in memory; `each` sees one file at a time.
PreviewResult list_deletable_files(const std::string& folder,
                                   const std::function<void(const DeletableFile&)>& each,
                                   const LogCallback& log, const ExclusionList& exclusions = {},
                                   Elevation elevation = Elevation::detect,
                                   std::chrono::hours keep_recent = std::chrono::hours{0},
                                   const CleanWatch& watch = {});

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
