// The preview run: what a clean with the same settings would delete, listed
// file by file, deleting nothing. It prints nothing and touches no shared
// state, so a front may run it on its own thread: the command line prints as
// the files come, a window may show the largest ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/settings_model.h"
#include "engine/categories.h"
#include "engine/clean.h"

namespace tidora {

// What the run is asked for. Everything is held by value: a caller on
// another thread hands over its own copy, and nothing it changes later
// reaches a run under way.
struct PreviewRequest {
    std::vector<Category> categories; // in the order they are listed
    SettingsModel settings;           // exclusions and the span of recent files
    bool admin = false;               // the catalogue and rules of an elevated process
    // Keeps the `largest` largest files listed (0: none), and counts the rest.
    std::size_t largest = 0;
};

// What came of one category in a preview.
enum class PreviewOutcome {
    listed,              // its folders were walked: `result` holds the counts
    needs_administrator, // not walked, as this process is not elevated
    held,                // not walked: a clean would leave it now (Windows Update at work)
    bin_whole,           // the recycle bin, emptied as a whole: `result.bytes` holds its size
    refused,             // a folder may not be walked; the walk's warning says why
};

struct CategoryPreviewed {
    Category category;
    PreviewOutcome outcome = PreviewOutcome::listed;
    PreviewResult result;
    // The programs (browsers) running over folders of the category, which a
    // clean would leave and the preview does not list, each once.
    std::vector<std::string> left_running;
};

// How a front follows the run. `files` may stop it between two files and is
// told of each file's bytes; `file_listed` sees each file as it is listed;
// `category_started` gets the index in the request's categories of the one
// that begins; `log` the walk's lines ("warn" for a refusal) and the line
// naming exclusions that can never match. All are called on the run's
// thread or on the walk's worker, one at a time, never two at once.
struct PreviewWatch {
    CleanWatch files;
    std::function<void(const DeletableFile&)> file_listed;
    std::function<void(std::size_t index)> category_started;
    LogCallback log;
};

struct PreviewTotal {
    // The categories reached, in the request's order; the last one was
    // stopped when `stopped` is set.
    std::vector<CategoryPreviewed> categories;
    bool stopped = false;
    bool refused = false; // a folder of some category was refused
    // With `largest`: the largest files listed, largest first, and the count
    // and bytes of the files listed besides.
    std::vector<DeletableFile> largest;
    std::uint64_t other_files = 0, other_bytes = 0;
};

// Lists the request's categories on the calling thread, as clean_categories
// would clean them: the same walk, rules and refusals. Writes nothing, not
// even to the activity log, as nothing happens.
PreviewTotal run_preview(const PreviewRequest& request, const PreviewWatch& watch = {});

} // namespace tidora
