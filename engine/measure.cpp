#include "engine/measure.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

#include "engine/clock.h"
#include "engine/kept_places.h"
#include "engine/start_folder.h"
#include "engine/tree_walk.h"
#include "platform/directory.h"
#include "platform/paths.h"
#include "platform/system_kind.h"

namespace tidora {

namespace {

using Clock = std::chrono::steady_clock;

// One worker's share of the walk; the shares are added up at the end.
struct MeasureVisitor {
    Measurement result;
    Clock::time_point start;
    double max_seconds;
    bool through_links; // an elevated walk never opens anything through a link
    const RecentFiles& recent;

    bool visit_folder(const platform::Directory& dir,
                      const std::vector<platform::DirEntry>& entries, const WalkScope& scope,
                      std::string& scratch, bool /*is_start*/) {
        for (const platform::DirEntry& entry : entries) {
            // A socket, FIFO or device node holds no data, and cleaning leaves it.
            if (is_folder_kind(entry.kind) || entry.kind == platform::EntryKind::special ||
                excludes(scope, entry.name, scratch)) {
                continue;
            }
            const std::optional<platform::EntryInfo> info = file_info(dir, entry, through_links);
            if (!info) {
                continue;
            }
            if (recent.keeps(info->newest_time)) {
                ++result.kept_recent;
                continue;
            }
            if (!info->size) {
                continue; // an unreadable size is left out, not counted as 0
            }
            result.bytes += *info->size;
            ++result.files;
        }
        // Tested only after the folder's own files, so that one huge folder is
        // always finished and the start folder's files always counted.
        if (max_seconds >= 0 &&
            std::chrono::duration<double>(Clock::now() - start).count() > max_seconds) {
            result.limit_reached = true;
            return false;
        }
        return true;
    }
};

} // namespace

Measurement folder_size_and_count(const std::string& folder, double max_seconds,
                                  const ExclusionList& exclusions, Elevation elevation,
                                  std::chrono::hours keep_recent, const WalkOptions& walk) {
    const Clock::time_point start = Clock::now();
    Measurement result;
    // A refused folder measures nothing and says nothing: the clean run is
    // the one that tells the user why.
    const ExclusionMatcher matcher = walk_exclusions(exclusions);
    const bool elevated = runs_elevated(elevation);
    WalkStart walk_start = open_walk_start(folder, matcher, elevated);
    if (!walk_start.directory) {
        return result;
    }
    const RecentFiles recent(keep_recent);
    std::vector<MeasureVisitor> visitors(std::max<std::size_t>(walk.workers, 1),
                                         MeasureVisitor{{}, start, max_seconds, !elevated, recent});
    walk_tree(std::move(*walk_start.directory), std::move(walk_start.scope),
              std::span<MeasureVisitor>(visitors), walk);
    for (const MeasureVisitor& visitor : visitors) {
        result += visitor.result;
    }
    return result;
}

Measurement& Measurement::operator+=(const Measurement& other) {
    bytes += other.bytes;
    files += other.files;
    kept_recent += other.kept_recent;
    limit_reached = limit_reached || other.limit_reached;
    return *this;
}

std::vector<std::string> recycle_bin_drive_roots() {
    std::vector<std::string> roots;
    if constexpr (!platform::IS_WINDOWS) {
        return roots;
    }
    for (const char letter : std::string_view("CDEFGH")) {
        if (platform::drive_root_exists(letter)) {
            roots.push_back(std::string(1, letter) + ":\\");
        }
    }
    return roots;
}

std::uint64_t recycle_bin_size(const std::vector<std::string>& drive_roots) {
    constexpr double LIMIT_PER_DRIVE = 1.5;
    std::uint64_t total = 0;
    for (const std::string& root : drive_roots) {
        std::string bin = root;
        if (!bin.empty() && bin.back() != '/' && bin.back() != platform::PATH_SEPARATOR) {
            bin += platform::PATH_SEPARATOR;
        }
        bin += "$Recycle.Bin";
        total += folder_size_and_count(bin, LIMIT_PER_DRIVE).bytes;
    }
    return total;
}

std::uint64_t recycle_bin_size() {
    if constexpr (!platform::IS_WINDOWS) {
        return 0;
    }
    return recycle_bin_size(recycle_bin_drive_roots());
}

} // namespace tidora
