// What tidora-cli prints of a command's result: the text tables, the JSON
// documents, and the progress line on a terminal. Scripts read both forms,
// so each column and member is written here once, in its one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "core/level.h"
#include "engine/categories.h"
#include "engine/clean.h"
#include "platform/scheduler.h"
#include "runs/preview_run.h"
#include "runs/runs.h"

namespace tidora::cli {

// ---- list

std::string list_text(const std::vector<Category>& categories);
std::string list_json(const std::vector<Category>& categories);

// ---- scan

struct ScannedCategory {
    const Category* category;
    std::uint64_t bytes;
    Level level;
    bool administrator_required;
};

std::string scan_text(const std::vector<ScannedCategory>& rows);
std::string scan_json(const std::vector<ScannedCategory>& rows);

// ---- clean

struct CleanedCategory {
    const Category* category;
    CategoryCleaned cleaned;
};

std::string clean_text(const std::vector<CleanedCategory>& rows, std::uint64_t freed);
std::string clean_json(const std::vector<CleanedCategory>& rows, const CleanRunTotal& total);

// ---- preview

// One file a clean would delete: size, time and the visible form of its name.
std::string preview_file_text(const DeletableFile& file);
// The table of the categories, after a blank line.
std::string preview_text(const PreviewTotal& total);
// The whole document: `files` as listed, and the categories.
std::string preview_json(const PreviewTotal& total, const std::vector<DeletableFile>& files);

// ---- schedule

// The system's task as read back from it, and the settings' choice.
struct ScheduleState {
    std::optional<platform::TaskDefinition> registered;
    std::string period; // "off", "daily", "weekly" or "monthly"
    std::int64_t low_space_gb = 0;

    // A task without highest privileges cleans nothing that needs an administrator.
    bool administrator_categories_skipped() const {
        return registered && !registered->highest_privileges;
    }
};

std::string schedule_text(const ScheduleState& state);
std::string schedule_json(const ScheduleState& state);

// ---- progress

// The one line on a terminal's error stream that tells how far a clean or a
// preview is: category n of N, and the files and bytes so far. It is
// rewritten in place, at most ten times a second while files go, and wiped
// before anything else is written there.
class ProgressLine {
public:
    // `text_key` names the line's text in the catalogue, which fills {number}
    // of {total}, {label}, {files} and {size}.
    ProgressLine(const Console& console, bool shown, std::string_view text_key,
                 const std::vector<Category>& categories)
        : console_(console), shown_(shown), text_key_(text_key), categories_(categories) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The category at `index` of the run's categories begins.
    void category(std::size_t index);
    void file(std::uint64_t bytes);
    void clear();

private:
    void show();

    const Console& console_;
    const bool shown_;
    const std::string_view text_key_;
    const std::vector<Category>& categories_;
    std::size_t index_ = 0;
    std::uint64_t files_ = 0;
    std::uint64_t bytes_ = 0;
    std::size_t width_ = 0;
    std::chrono::steady_clock::time_point last_shown_{};
};

} // namespace tidora::cli
