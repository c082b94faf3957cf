#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/failure_hooks.h"
#include "core/log_files.h"
#include "core/messages.h"
#include "core/size_text.h"
#include "core/state_folder.h"
#include "core/visible_text.h"
#include "engine/clean.h"
#include "engine/exclusions.h"
#include "runs/category_dispatch.h"
#include "runs/runs.h"

namespace tidora {
namespace {

// Shown when a clean run ends through a failure nobody expected; the crash
// log holds the details.
std::string run_failed_text() {
    return t("log_clean_failed", {{"file", CRASH_LOG_FILE_NAME}});
}

// Empties the recycle bin. It counts as freed what the last scan measured in
// it; when it could not be emptied, the shell's own warning stands, and
// claiming an empty bin would be false.
CategoryCleaned empty_bin(SharedState& state, const Category& category, const LogCallback& log) {
    CategoryCleaned cleaned;
    std::uint64_t size_before = state.category_size(category.key).value_or(0);
    if (!empty_recycle_bin(log).emptied) {
        cleaned.outcome = CategoryOutcome::bin_not_emptied;
        return cleaned;
    }
    state.log(t("log_recycle_done", {{"size", human_readable_size(size_before)}}), "ok");
    cleaned.outcome = CategoryOutcome::bin_emptied;
    cleaned.result.freed = size_before;
    return cleaned;
}

// Cleans one chosen category, or says why it stays, and says what came of it.
CategoryCleaned clean_category(SharedState& state, const Category& category, const LogCallback& log,
                               const CleanWatch& files) {
    const std::string label = t(category.label_key);
    CategoryCleaned cleaned;
    CategoryWork work;
    work.needs_administrator = [&] {
        state.log(t("log_skipped_admin", {{"label", label}}), "warn");
        cleaned.outcome = CategoryOutcome::needs_administrator;
    };
    work.held = [&](const std::string& hold_key) {
        // Its row keeps the size measured: the files are still there.
        state.log(t(hold_key, {{"label", label}}), "info");
        cleaned.outcome = CategoryOutcome::held;
    };
    work.begin = [&] {
        state.post(StatusMessage{t("status_cleaning_cat", {{"label", label}})});
        state.log(t("log_cleaning_cat", {{"label", label}}), "info");
        if (category.note && !category.note->log_key.empty())
            state.log(t(category.note->log_key), "warn");
    };
    work.recycle_bin = [&] { cleaned = empty_bin(state, category, log); };
    work.folder = [&](const CategoryFolder& folder, const SettingsModel& settings) {
        cleaned.result +=
            clean_folder_contents(folder.path, log, settings.exclusions, state.elevation(),
                                  std::chrono::hours(settings.keep_recent_hours), files);
        return !cleaned.result.stopped;
    };
    work.folder_in_use = [&](const CategoryFolder& folder) {
        state.log(t("log_folder_in_use", {{"path", visible_name(folder.path)}}), "warn");
    };
    work.program_running = [&](const std::string& program) {
        cleaned.left_running.push_back(program);
        state.log(t("log_browser_running", {{"browser", program}}), "info");
    };
    work.warning = [&](const std::string& line) { state.log(line, "warn"); };
    if (handle_category(state, category, work) == CategoryWay::folders)
        state.log(cleaned_files_line(cleaned.result), "ok");
    return cleaned;
}

// The window's end of a run: lifetime, settings file, overall card, buttons
// back and the run mark cleared.
void finish_window_run(SharedState& state, CleanRunLock& lock, std::uint64_t total) {
    std::string when = local_time_text("%d.%m.%Y %H:%M");
    state.record_clean(total, when);
    // The counters are in the file: another process may clean from here on.
    lock.release();
    state.post(LifetimeUpdatedMessage{});
    state.post(OverallMessage{
        Level::green, t("overall_green"),
        with_kept_recent_note(
            t("overall_sub_after_clean", {{"when", when}, {"size", human_readable_size(total)}}),
            *state.settings())});
    state.post(StatusMessage{t("status_ready")});
    state.post(ProgressHideMessage{});
    state.post(ButtonsMessage{true});
    state.is_cleaning = false;
}

// After a failure nobody expected, the window is given back all the same:
// a line saying what happened, the buttons on and the run mark cleared.
void give_window_back(SharedState& state, CleanRunLock& lock) {
    lock.release();
    state.log(run_failed_text(), "err");
    state.post(StatusMessage{t("status_ready")});
    state.post(ProgressHideMessage{});
    state.post(ButtonsMessage{true});
    state.is_cleaning = false;
}

} // namespace

CleanRunTotal clean_categories(SharedState& state, const CleanRunWatch& watch) {
    LogCallback log = [&state](const std::string& message, const std::string& tag) {
        state.log(message, tag);
    };
    // Entries that can never match are passed over by every walk; the user
    // learns of them here, once per run.
    if (const std::string line = unusable_exclusions_line(state.settings()->exclusions);
        !line.empty())
        state.log(line, "warn");
    CleanRunTotal total;
    std::int64_t done = 0;
    std::shared_ptr<const std::vector<Category>> categories = state.categories.get();
    for (const Category& category : *categories) {
        // The flag as it is now: a late change decides for the categories not reached yet.
        if (!state.is_selected(category.key)) {
            state.log(t("log_skipped_unselected", {{"label", t(category.label_key)}}), "info");
            continue;
        }
        const CategoryCleaned cleaned = clean_category(state, category, log, watch.files);
        total.freed += cleaned.result.freed;
        const bool emptied = cleaned.outcome == CategoryOutcome::cleaned ||
                             cleaned.outcome == CategoryOutcome::bin_emptied;
        if (emptied && !cleaned.result.stopped)
            state.post(CategoryMessage{category.key, Level::green, human_readable_size(0.0)});
        state.post(ProgressStepMessage{++done});
        if (watch.category_done)
            watch.category_done(category, cleaned);
        if (cleaned.result.stopped) {
            total.stopped = true;
            state.log(t("log_clean_stopped", {{"size", human_readable_size(total.freed)}}), "warn");
            return total;
        }
    }
    state.log(t("log_clean_done", {{"size", human_readable_size(total.freed)}}), "ok");
    return total;
}

std::string cleaned_files_line(const CleanResult& result) {
    std::string line = t("log_cleaned_files", {{"count", static_cast<std::int64_t>(result.deleted)},
                                               {"size", human_readable_size(result.freed)}});
    // Those refused for want of rights are named apart: they need another
    // account, not another moment.
    const std::uint64_t in_use =
        result.skipped > result.skipped_denied ? result.skipped - result.skipped_denied : 0;
    if (in_use > 0)
        line += t("log_skipped_in_use", {{"count", static_cast<std::int64_t>(in_use)}});
    if (result.skipped_denied > 0)
        line +=
            t("log_skipped_denied", {{"count", static_cast<std::int64_t>(result.skipped_denied)}});
    if (result.excluded > 0)
        line += t("log_excluded_suffix", {{"count", static_cast<std::int64_t>(result.excluded)}});
    if (result.kept_recent > 0)
        line +=
            t("log_kept_recent_suffix", {{"count", static_cast<std::int64_t>(result.kept_recent)}});
    if (result.kept_special > 0)
        line += t("log_kept_special_suffix",
                  {{"count", static_cast<std::int64_t>(result.kept_special)}});
    return line;
}

bool start_clean_run(const std::shared_ptr<SharedState>& state) {
    if (state->is_cleaning)
        return false;
    std::shared_ptr<const SettingsModel> settings = state->settings();
    std::int64_t selected = 0;
    for (const Category& category : *state->categories.get())
        selected += settings->is_selected(category.key) ? 1 : 0;
    if (selected == 0) {
        state->log(t("msg_no_category_selected"), "warn");
        return false;
    }
    // Another process's run (tidora-cli's, or another window's) goes on
    // alone. A run of this window's own never gets here: the run mark has
    // refused the click above.
    CleanRunLockFailure failure = CleanRunLockFailure::none;
    std::optional<CleanRunLock> lock = try_lock_clean_run(failure);
    if (!lock) {
        if (failure == CleanRunLockFailure::refused)
            state->log(refused_clean_run_lock_warning(), "err");
        else
            state->log(t("log_clean_busy"), "warn");
        return false;
    }
    state->is_cleaning = true;
    state->post(ButtonsMessage{false});
    state->post(ProgressShowMessage{selected});
    state->log(t("log_clean_started"), "info");
    // Shared, as the worker's body must be copyable; the worker alone uses it.
    auto held = std::make_shared<CleanRunLock>(std::move(*lock));
    start_worker([state, held] { clean_worker(state, std::move(*held)); });
    return true;
}

void clean_worker(const std::shared_ptr<SharedState>& state, CleanRunLock lock) {
    try {
        finish_window_run(*state, lock, clean_categories(*state).freed);
    } catch (...) {
        thread_exception_handler(describe_exception(std::current_exception()));
        give_window_back(*state, lock);
        return;
    }
    // From here on the run is over: a newer run may already have started, so
    // a failure in the final scan reaches the worker hook and nothing else.
    std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_BEFORE_FINAL_SCAN_MS));
    scan_worker(state, false);
}

} // namespace tidora
