// The status scan and the clean run. Both do their work on a worker thread
// over the shared state and reach the interface only through its update queue:
// they post levels, texts and outcomes, never widgets or colours.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/clean_run_lock.h"
#include "core/level.h"
#include "core/settings_model.h"
#include "engine/clean.h"
#include "runs/shared_state.h"

namespace tidora {

// ---- status scan

// Starts an automatic (or, with `manual`, a manual) scan on a new worker
// thread and returns at once. Does nothing while a clean run is under way.
// Returns whether a scan started.
bool scan_status(const std::shared_ptr<SharedState>& state, bool manual = false);

// The level of `size` bytes: red from the red threshold up, else yellow from
// the yellow threshold up, else green. No order between the thresholds is
// assumed.
Level classify(const SettingsModel& settings, std::uint64_t size);

// The overall card's line `line`, followed on a line of its own by the note
// that files changed within the last keep_recent_hours stay, when any do:
// the sizes shown leave them out, and a clean leaves them in place.
std::string with_kept_recent_note(std::string line, const SettingsModel& settings);

// The scan itself, on the calling thread.
void scan_worker(const std::shared_ptr<SharedState>& state, bool manual = false);

// ---- clean run

// "Clean now", on the interface thread: refused while a run is under way, a
// warning when nothing is selected, and one line when another process (or
// another window) holds the clean run's lock; otherwise takes that lock,
// marks the run, disables the buttons and resets the bar through the queue,
// logs the start and starts the worker. Returns whether a run started.
bool start_clean_run(const std::shared_ptr<SharedState>& state);

// What came of one chosen category in a clean run.
enum class CategoryOutcome {
    cleaned,             // its folders were walked: `result` holds the counts
    needs_administrator, // skipped, as this process is not elevated
    bin_emptied,         // `result.freed` holds what the last scan measured
    bin_not_emptied,     // the shell refused, or there is no recycle bin here
    held,                // not cleaned now, only measured: Windows Update is at work
};

struct CategoryCleaned {
    CategoryOutcome outcome = CategoryOutcome::cleaned;
    CleanResult result;
    // The programs (browsers) that ran over folders of the category, whose
    // folders were left, each once.
    std::vector<std::string> left_running;
};

// How a front follows a clean run beyond the log: each file through `files`
// (which may also stop the run between two files), and each chosen category
// once it is done. Called on the run's thread.
struct CleanRunWatch {
    CleanWatch files;
    std::function<void(const Category&, const CategoryCleaned&)> category_done;
};

struct CleanRunTotal {
    std::uint64_t freed = 0;
    bool stopped = false; // the categories after the stopped one were not reached
};

// The categories of `state` in catalogue order, cleaned on the calling thread
// as "Clean now" cleans them: each selected one, with its log lines, its
// card's level and a progress step; the unselected named in the log. Ends
// with the line of the run's total, or of its stop. Saves nothing: the
// front that started the run records its counters.
CleanRunTotal clean_categories(SharedState& state, const CleanRunWatch& watch = {});

// The run itself, then its pause and final scan, on the calling thread.
// `lock` is held until the run's counters are saved, or until a failure has
// ended the run, and let go before the run mark clears; the final scan runs
// without it. A failure during the run gives the window back; the final scan
// runs apart from that, so a failure in it never touches a newer run.
void clean_worker(const std::shared_ptr<SharedState>& state, CleanRunLock lock = {});

// The line logged for one cleaned folder category: the files deleted and the
// bytes freed, then the files skipped, the entries excluded and the files
// kept for their age, where there are any.
std::string cleaned_files_line(const CleanResult& result);

// The pause between a run's end and its final scan.
inline constexpr int PAUSE_BEFORE_FINAL_SCAN_MS = 300;

} // namespace tidora
