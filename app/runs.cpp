// The status scan and the clean run. Both work on a worker thread and reach
// the interface only through the update queue.
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/failure_hooks.h"
#include "app/size_text.h"
#include "app/tidora_app.h"
#include "core/log_files.h"
#include "core/messages.h"
#include "core/theme.h"
#include "engine/clean.h"
#include "engine/measure.h"

namespace tidora {

namespace {

// Handed to each folder's measurement on its own, so a category with three paths has three
// allowances of four seconds, twelve together.
constexpr double FOLDER_TIME_LIMIT_SECONDS = 4.0;
constexpr auto PAUSE_BEFORE_FINAL_SCAN = std::chrono::milliseconds(300);

std::string level_color(Level level) {
    const Palette& palette = current_palette();
    switch (level) {
    case Level::red:
        return std::string(palette.RED);
    case Level::yellow:
        return std::string(palette.YELLOW);
    case Level::green:
        break;
    }
    return std::string(palette.GREEN);
}

std::string level_title(Level level) {
    switch (level) {
    case Level::red:
        return t("overall_red");
    case Level::yellow:
        return t("overall_yellow");
    case Level::green:
        break;
    }
    return t("overall_green");
}

// The recycle bin is asked for its size as a whole and the category's paths are not looked at;
// other categories add up their folders. A category without paths gives 0.
std::uint64_t measure_category(const SharedState& state, const Category& category) {
    if (category.action == "recycle_bin")
        return recycle_bin_size();
    std::uint64_t total = 0;
    for (const std::string& path : category.paths) {
        // The list is read per folder, so a settings commit applies from the next one on.
        std::shared_ptr<const ExclusionList> exclusions = state.exclusions.get();
        total += folder_size_and_count(path, FOLDER_TIME_LIMIT_SECONDS, *exclusions).bytes;
    }
    return total;
}

// Shown when a clean run ends through a failure nobody expected; the crash
// log holds the details.
std::string run_failed_text() {
    return CURRENT_LANG() == "en"
               ? "Cleanup stopped by an unexpected error (details in crash_log.txt)."
               : "Reinigung wegen eines unerwarteten Fehlers abgebrochen (Details in "
                 "crash_log.txt).";
}

} // namespace

// ------------------------------------------------------------------ status scan

void TidoraApp::scan_status(bool manual) {
    // A scan during a clean would measure folders while they are being emptied. The request is
    // dropped rather than kept for later, because a clean run ends with a scan of its own.
    if (state->is_cleaning)
        return;
    start_worker([state = state, manual] { _scan_worker(state, manual); });
}

void TidoraApp::on_rescan_clicked() { scan_status(true); }

// Thresholds are inclusive byte counts, and red is tested first because a size that reaches red
// normally reaches yellow too. With yellow at 100 and red at 500, 99 is green, 100 and 499 are
// yellow, and 500 is red. While both are still 0, even an empty category is red.
Level TidoraApp::_classify(const SharedState& state, std::uint64_t size) {
    // Sizes beyond the signed range are larger than any threshold.
    auto value = static_cast<std::int64_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int64_t>::max()));
    if (value >= state.threshold_red)
        return Level::red;
    if (value >= state.threshold_yellow)
        return Level::yellow;
    return Level::green;
}

// Runs on a worker thread, both as a scan of its own and as the last step of _clean_worker. It
// measures every category, selected or not, from one snapshot of the list, which the local pointer
// keeps alive if the list is replaced meanwhile. A manual scan leaves out the checking status and
// logs a line at the end instead.
void TidoraApp::_scan_worker(const std::shared_ptr<SharedState>& state, bool manual) {
    if (!manual)
        state->post(StatusMessage{t("status_checking")});

    std::uint64_t total = 0;
    Level worst = Level::green;
    std::shared_ptr<const std::vector<Category>> categories = state->categories.get();
    for (const Category& category : *categories) {
        std::uint64_t size = measure_category(*state, category);
        Level level = _classify(*state, size);
        // _clean_worker later reads the recycle bin's size from here to report what emptying it
        // freed.
        state->set_category_size(category.key, size);
        // The shader cache is shown like every row but never drives the verdict.
        if (category.key != "shader_cache") {
            // Needs Level's values to rise from green to red: one yellow and one red category then
            // give a red verdict.
            worst = std::max(worst, level);
            total += size;
        }
        std::string text = human_readable_size(size);
        if (category.admin && !state->admin)
            text += t("admin_required_suffix");
        state->post(CategoryMessage{category.key, level_color(level), text});
    }

    state->post(OverallMessage{level_color(worst), level_title(worst),
                               t("overall_sub", {{"size", human_readable_size(total)}})});
    if (manual)
        state->log(t("status_updated"), "info");
    state->post(StatusMessage{t("status_ready")});
}

// ------------------------------------------------------------------ clean run

void TidoraApp::on_clean_clicked() {
    if (state->is_cleaning)
        return;
    // The number of steps the progress display expects. Selected categories that lack
    // administrator rights count too, because the worker steps past them as well: four selected
    // with one of them barred still makes four steps. Unselected ones are neither counted here nor
    // stepped there.
    std::int64_t selected = 0;
    for (const Category& category : *state->categories.get())
        selected += state->is_selected(category.key) ? 1 : 0;
    if (selected == 0) {
        log(t("msg_no_category_selected"), "warn");
        return;
    }
    // Set here and not in the worker, so that a second click handled before the thread gets going
    // is already turned away.
    state->is_cleaning = true;
    state->post(ButtonsMessage{false});
    state->post(ProgressShowMessage{selected});
    log(t("log_clean_started"), "info");
    // A run that fails unexpectedly still gives the window back: buttons on,
    // run mark cleared, and a line saying what happened.
    start_worker([state = state] { _clean_worker(state); },
                 [state = state] {
                     state->log(run_failed_text(), "err");
                     state->post(StatusMessage{t("status_ready")});
                     state->post(ProgressHideMessage{});
                     state->post(ButtonsMessage{true});
                     // Cleared after the messages are queued, so that those of a following run
                     // line up behind them; otherwise this run's ButtonsMessage{true} could undo
                     // the next run's false.
                     state->is_cleaning = false;
                 });
}

void TidoraApp::_clean_worker(const std::shared_ptr<SharedState>& state) {
    LogCallback log = [&state](const std::string& message, const std::string& tag) {
        state->log(message, tag);
    };
    std::uint64_t total = 0;
    std::int64_t done = 0;
    std::shared_ptr<const std::vector<Category>> categories = state->categories.get();
    for (const Category& category : *categories) {
        std::string label = t(category.label_key);
        if (!state->is_selected(category.key)) {
            state->log(t("log_skipped_unselected", {{"label", label}}), "info");
            continue;
        }
        if (category.admin && !state->admin) {
            state->log(t("log_skipped_admin", {{"label", label}}), "warn");
            state->post(ProgressStepMessage{++done});
            continue;
        }
        state->post(StatusMessage{t("status_cleaning_cat", {{"label", label}})});
        state->log(t("log_cleaning_cat", {{"label", label}}), "info");
        if (category.key == "shader_cache")
            state->log(t("log_shader_note"), "warn");

        if (category.action == "recycle_bin") {
            // The size the last scan stored, not a fresh measurement; with none stored, the bin
            // counts as 0 bytes.
            std::uint64_t size_before = state->category_size(category.key).value_or(0);
            // Only a bin the shell reports as emptied counts; a failure keeps
            // its own warning or error line and frees nothing.
            if (!empty_recycle_bin(log).emptied) {
                state->post(ProgressStepMessage{++done});
                continue;
            }
            total += size_before;
            state->log(t("log_recycle_done", {{"size", human_readable_size(size_before)}}), "ok");
        } else {
            CleanResult result;
            for (const std::string& path : category.paths) {
                // Fetched anew for each folder: an exclusion saved during the run holds from the
                // next folder on, while the folder in progress keeps the list it started with.
                std::shared_ptr<const ExclusionList> exclusions = state->exclusions.get();
                result += clean_folder_contents(path, log, *exclusions);
            }
            total += result.freed;
            std::string line =
                t("log_cleaned_files",
                  {{"count", static_cast<std::int64_t>(result.deleted)},
                   {"size", human_readable_size(result.freed)}});
            if (result.skipped > 0)
                line += t("log_skipped_in_use",
                          {{"count", static_cast<std::int64_t>(result.skipped)}});
            if (result.excluded > 0)
                line += t("log_excluded_suffix",
                          {{"count", static_cast<std::int64_t>(result.excluded)}});
            state->log(line, "ok");
        }
        // Zero is posted without measuring; what was skipped or excluded shows up again with the
        // final scan.
        state->post(CategoryMessage{category.key, COLOR_GREEN(), human_readable_size(0.0)});
        state->post(ProgressStepMessage{++done});
    }

    state->log(t("log_clean_done", {{"size", human_readable_size(total)}}), "ok");
    std::string when = local_time_text("%d.%m.%Y %H:%M");
    // The totals go in before the save, so that the file includes this run, and before
    // LifetimeUpdatedMessage, whose handler reads them from the state.
    state->record_clean(total, when);
    state->save_settings_file();
    state->post(LifetimeUpdatedMessage{});
    state->post(OverallMessage{
        COLOR_GREEN(), t("overall_green"),
        t("overall_sub_after_clean", {{"when", when}, {"size", human_readable_size(total)}})});
    state->post(StatusMessage{t("status_ready")});
    state->post(ProgressHideMessage{});
    state->post(ButtonsMessage{true});
    // The run counts as over before the pause and the final scan, so the window takes new requests
    // while they go on.
    state->is_cleaning = false;

    std::this_thread::sleep_for(PAUSE_BEFORE_FINAL_SCAN);
    _scan_worker(state, false);
}

} // namespace tidora
