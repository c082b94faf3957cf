#include "cli/cli.h"

#include <map>
#include <memory>
#include <optional>

#include "cli/arguments.h"
#include "cli/report.h"
#include "core/app_constants.h"
#include "core/clean_run_lock.h"
#include "core/log_files.h"
#include "core/messages.h"
#include "core/settings_file.h"
#include "core/settings_model.h"
#include "core/settings_store.h"
#include "core/state_folder.h"
#include "engine/categories.h"
#include "engine/clock.h"
#include "engine/measure.h"
#include "platform/console.h"
#include "platform/scheduler.h"
#include "platform/system_kind.h"
#include "runs/preview_run.h"
#include "runs/runs.h"
#include "runs/scheduled_clean.h"
#include "runs/session.h"
#include "runs/shared_state.h"

namespace tidora::cli {

namespace {

// The categories a command acts on: --only's in its order, --all's, or the
// saved selection.
std::vector<Category> chosen_categories(const Session& session, const Options& options) {
    std::vector<Category> chosen;
    if (!options.only.empty()) {
        for (const std::string& key : options.only)
            for (const Category& category : session.categories)
                if (category.key == key)
                    chosen.push_back(category);
        return chosen;
    }
    for (const Category& category : session.categories)
        if (options.all || session.settings.is_selected(category.key))
            chosen.push_back(category);
    return chosen;
}

// The settings a scan, a clean or a preview acts with: the saved ones, with the
// command line's choice of categories and --older-than. They live in memory
// only: the file keeps the user's own.
SettingsModel settings_in_force(const Session& session, const Options& options,
                                const std::vector<Category>& chosen) {
    SettingsModel settings = session.settings;
    for (const Category& category : session.categories)
        settings.set_selected(category.key, false);
    for (const Category& category : chosen)
        settings.set_selected(category.key, true);
    if (options.older_than_hours)
        settings.keep_recent_hours = *options.older_than_hours;
    return settings;
}

bool is_warning(const std::string& tag) {
    return tag == "warn" || tag == "err";
}

// A command's result: one JSON document, or the text unless --quiet.
void write_report(const Console& console, const Options& options,
                  const std::function<std::string()>& json,
                  const std::function<std::string()>& text) {
    if (options.json)
        console.write_output(json());
    else if (!options.quiet)
        console.write_output(text());
}

// Measures the chosen categories as the window's status scan does, and
// shows the levels that scan gives them.
int scan(const Session& session, const Options& options, const Console& console) {
    const std::vector<Category> chosen = chosen_categories(session, options);
    // With --older-than too, so that the sizes are what a clean with the
    // same options would free.
    auto state = std::make_shared<SharedState>(chosen, session.admin,
                                               settings_in_force(session, options, chosen));
    std::map<std::string, Level> levels;
    // The scan's warnings (exclusions that can never match) go to the error stream.
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        if (const auto* line = std::get_if<LogMessage>(&message); line && is_warning(line->tag))
            console.write_error(line->message + "\n");
        else if (const auto* row = std::get_if<CategoryMessage>(&message))
            levels[row->key] = row->level;
    });
    scan_worker(state);
    std::vector<ScannedCategory> rows;
    for (const Category& category : chosen)
        rows.push_back({&category, state->category_size(category.key).value_or(0),
                        levels[category.key], needs_administrator(category, session.admin)});
    write_report(
        console, options, [&] { return scan_json(rows); }, [&] { return scan_text(rows); });
    return EXIT_DONE;
}

// The exit status of a clean or a preview that ran to its end or was stopped.
int run_status(bool stopped, bool refused, bool failed) {
    if (stopped)
        return EXIT_INTERRUPTED;
    if (refused)
        return EXIT_REFUSED;
    return failed ? EXIT_FAILED : EXIT_DONE;
}

// The clean run's lock, or the status to end with, its line written.
std::optional<CleanRunLock> lock_clean_run(const Console& console, int& status) {
    CleanRunLockFailure lock_failure = CleanRunLockFailure::none;
    std::optional<CleanRunLock> lock = try_lock_clean_run(lock_failure);
    if (lock_failure == CleanRunLockFailure::refused) {
        console.write_error("tidora-cli: " + refused_clean_run_lock_warning() + "\n");
        status = EXIT_FAILED;
        return std::nullopt;
    }
    if (!lock) {
        console.write_error("tidora-cli: " + t("log_clean_busy") + "\n");
        status = EXIT_BUSY;
    }
    return lock;
}

// What makes a clean a scheduled one: the line that says so, and the time it
// was found due, stored as the last scheduled clean.
struct ScheduledRun {
    std::string line;
    std::chrono::system_clock::time_point at;
};

// The clean's categories as clean_categories cleans them, with the progress
// line following it, and the counters saved to the file's own record.
std::vector<CleanedCategory> clean_chosen(const Session& session, SharedState& state,
                                          const Console& console, ProgressLine& progress,
                                          CleanRunTotal& total, const ScheduledRun* scheduled) {
    std::vector<CleanedCategory> rows;
    CleanRunWatch watch;
    watch.files.stop_requested = console.stop_requested;
    watch.files.file_done = [&](std::uint64_t bytes) { progress.file(bytes); };
    watch.category_done = [&](const Category& category, const CategoryCleaned& cleaned) {
        rows.push_back({&category, cleaned});
        progress.category(rows.size());
    };
    if (scheduled != nullptr)
        state.log(scheduled->line, "info");
    state.log(t("log_clean_started"), "info");
    progress.category(0);
    total = clean_categories(state, watch);
    progress.clear();
    // The counters go to the file's own record, whatever this run chose.
    std::optional<std::chrono::system_clock::time_point> scheduled_at;
    if (scheduled != nullptr)
        scheduled_at = scheduled->at;
    if (save_clean_counters(session.settings, total.freed, local_time_text("%d.%m.%Y %H:%M"),
                            scheduled_at)
            .failed)
        state.log(unsaved_settings_warning(), "warn");
    return rows;
}

// Cleans the chosen categories as a click on "Clean now" does, with the same
// log lines in cleaner_log.txt and the counters added to settings.json; one
// clean at a time across processes. A scheduled clean (`scheduled`) says so
// in the log first and stores its time with the counters.
int clean(const Session& session, const Options& options, const Console& console,
          const ScheduledRun* scheduled = nullptr) {
    const std::vector<Category> chosen = chosen_categories(session, options);
    if (chosen.empty()) {
        console.write_error("tidora-cli: " + t("msg_no_category_selected") + "\n");
        return EXIT_FAILED;
    }
    int status = EXIT_DONE;
    std::optional<CleanRunLock> lock = lock_clean_run(console, status);
    if (!lock)
        return status;
    auto state = std::make_shared<SharedState>(chosen, session.admin,
                                               settings_in_force(session, options, chosen));
    ProgressLine progress(console, console.error_is_terminal && !options.quiet && !options.json,
                          "cli_progress_cleaning", chosen);
    // Each line goes to the activity log as it is logged; warnings to the
    // error stream too.
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        const auto* line = std::get_if<LogMessage>(&message);
        if (line == nullptr)
            return;
        append_log_entry(line->message);
        if (is_warning(line->tag)) {
            progress.clear();
            console.write_error(line->message + "\n");
        }
    });
    // The recycle bin counts as freed what was in it before.
    for (const Category& category : chosen)
        if (category.action == CategoryAction::empty_recycle_bin &&
            !needs_administrator(category, session.admin))
            state->set_category_size(category.key, recycle_bin_size());
    CleanRunTotal total;
    const std::vector<CleanedCategory> rows =
        clean_chosen(session, *state, console, progress, total, scheduled);
    lock->release();
    if (total.stopped && console.stop_done)
        console.stop_done();
    bool refused = false, failed = false;
    for (const CleanedCategory& row : rows) {
        refused = refused || row.cleaned.result.refused;
        failed = failed ||
                 (platform::IS_WINDOWS && row.cleaned.outcome == CategoryOutcome::bin_not_emptied);
    }
    write_report(
        console, options, [&] { return clean_json(rows, total); },
        [&] { return clean_text(rows, total.freed); });
    return run_status(total.stopped, refused, failed);
}

// The clean the system's daily task starts: nothing at all, not a line, when
// none is due; otherwise the saved selection cleaned as `clean` cleans it,
// keeping at least a day's files.
int scheduled_clean(const Session& session, const Options& options, const Console& console) {
    const std::chrono::system_clock::time_point now = engine_now();
    const std::optional<ScheduledCleanDue> due = scheduled_clean_due(
        session.settings, now, [&] { return temporary_drive_free_bytes(session.categories); });
    if (!due)
        return EXIT_DONE;
    Options in_force = options;
    in_force.older_than_hours = scheduled_keep_recent_hours(session.settings);
    const ScheduledRun scheduled{scheduled_clean_line(session.settings, *due), now};
    return clean(session, in_force, console, &scheduled);
}

// Whether the drive of the user's temporary folder has less than `gigabytes`
// GB free; a drive that gives no figure does not.
bool free_space_below(const Session& session, std::int64_t gigabytes) {
    const std::optional<std::uint64_t> free = temporary_drive_free_bytes(session.categories);
    return free && *free < static_cast<std::uint64_t>(gigabytes) * BYTES_PER_GB;
}

// Lists what `clean` would delete with the same options, deleting nothing
// (runs/preview_run.h), each file as it comes, or with --largest the largest
// at the end.
int preview(const Session& session, const Options& options, const Console& console) {
    PreviewRequest request;
    request.categories = chosen_categories(session, options);
    request.settings = settings_in_force(session, options, request.categories);
    request.admin = session.admin;
    request.largest = options.largest.value_or(0);
    ProgressLine progress(console, console.error_is_terminal && !options.quiet && !options.json,
                          "cli_progress_listing", request.categories);
    std::vector<DeletableFile> listed; // for the JSON document
    const auto show = [&](const DeletableFile& file) {
        if (options.json) {
            listed.push_back(file);
        } else if (!options.quiet) {
            progress.clear();
            console.write_output(preview_file_text(file));
        }
    };
    PreviewWatch watch;
    watch.files.stop_requested = console.stop_requested;
    watch.files.file_done = [&](std::uint64_t bytes) { progress.file(bytes); };
    if (!options.largest)
        watch.file_listed = show;
    watch.category_started = [&](std::size_t index) { progress.category(index); };
    watch.log = [&](const std::string& message, const std::string& tag) {
        if (is_warning(tag)) {
            progress.clear();
            console.write_error(message + "\n");
        }
    };
    const PreviewTotal total = run_preview(request, watch);
    progress.clear();
    if (total.stopped && console.stop_done)
        console.stop_done();
    for (const DeletableFile& file : total.largest)
        show(file);
    write_report(
        console, options, [&] { return preview_json(total, listed); },
        [&] { return preview_text(total); });
    return run_status(total.stopped, total.refused, false);
}

// Each category with every folder it resolves to now, the browsers' profiles
// included, which only their own files name; what could not be read is said
// on the error stream.
std::vector<Category> resolved_categories(const std::vector<Category>& categories,
                                          const Console& console) {
    std::vector<Category> resolved = categories;
    for (Category& category : resolved) {
        if (!category.find_folders)
            continue;
        FoundFolders found = category.find_folders();
        for (const std::string& line : found.warnings)
            console.write_error(line + "\n");
        for (CategoryFolder& folder : found.folders)
            category.folders.push_back(std::move(folder));
        category.find_folders = nullptr;
    }
    return resolved;
}

int list(const Session& session, const Options& options, const Console& console) {
    const std::vector<Category> categories = resolved_categories(session.categories, console);
    write_report(
        console, options, [&] { return list_json(categories); },
        [&] { return list_text(categories); });
    return EXIT_DONE;
}

// Shows the system's daily task as the system holds it, with the settings'
// period and low-space figure; `schedule daily|weekly|monthly|off` first
// registers or removes the task and, once the system has done so, saves the
// settings as the settings dialog does. A refusal leaves the settings as
// they were.
int schedule(const Session& session, const Options& options, const Console& console) {
    platform::Scheduler& scheduler = platform::system_scheduler();
    const platform::TaskDefinition task = platform::scheduled_clean_task(session.admin);
    SettingsModel settings = session.settings;
    int status = EXIT_DONE;
    if (!options.schedule_period.empty()) {
        const std::optional<platform::TaskDefinition> before = scheduler.registered(task);
        const platform::SchedulerResult result =
            apply_auto_clean(scheduler, task, options.schedule_period);
        if (!result.done()) {
            const std::string line = scheduler_failure_line(result);
            append_log_entry(line);
            console.write_error("tidora-cli: " + line + "\n");
            return EXIT_FAILED;
        }
        settings.auto_clean = options.schedule_period;
        if (options.low_space_gb)
            settings.auto_clean_low_space_gb = *options.low_space_gb;
        // A file that already says so is left as it is.
        const bool changed =
            settings.auto_clean != session.settings.auto_clean ||
            settings.auto_clean_low_space_gb != session.settings.auto_clean_low_space_gb;
        if (changed && save_settings_keeping_counters(settings).failed) {
            // The task goes back to how it was, so that the system never
            // runs what the file does not name.
            restore_task(scheduler, task, before);
            for (const std::string& line : {unsaved_settings_warning(), t("schedule_not_saved")}) {
                append_log_entry(line);
                console.write_error("tidora-cli: " + line + "\n");
            }
            settings = session.settings;
            status = EXIT_FAILED;
        }
    }
    const ScheduleState state{scheduler.registered(task), settings.auto_clean,
                              settings.auto_clean_low_space_gb};
    write_report(
        console, options, [&] { return schedule_json(state); },
        [&] { return schedule_text(state); });
    return status;
}

} // namespace

Console system_console() {
    return {
        [](std::string_view text) { platform::write_text(platform::StandardStream::output, text); },
        [](std::string_view text) { platform::write_text(platform::StandardStream::error, text); },
        platform::is_terminal(platform::StandardStream::error),
        [] { return platform::interrupted(); }, [] { platform::interrupt_handled(); }};
}

int run(const std::vector<std::string>& arguments, const Console& console, bool administrator) {
    const auto parsed = parse_arguments(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        console.write_error(error->message + "\n");
        return EXIT_USAGE;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.command == Command::help) {
        console.write_output(help_text());
        return EXIT_DONE;
    }
    if (options.command == Command::version) {
        console.write_output("tidora-cli " + std::string(APP_VERSION) + "\n");
        return EXIT_DONE;
    }
    const Session session = open_session(administrator);
    if (state_folder_refused())
        console.write_error(refused_state_folder_warning() + "\n");
    if (const std::optional<UsageError> error = check_keys(options, keys_of(session.categories))) {
        console.write_error(error->message + "\n");
        return EXIT_USAGE;
    }
    if (options.scheduled)
        return scheduled_clean(session, options, console);
    if (options.if_free_below_gb && !free_space_below(session, *options.if_free_below_gb))
        return EXIT_DONE;
    switch (options.effective_command()) {
    case Command::list:
        return list(session, options, console);
    case Command::scan:
        return scan(session, options, console);
    case Command::clean:
        return clean(session, options, console);
    case Command::preview:
        return preview(session, options, console);
    case Command::schedule:
        return schedule(session, options, console);
    case Command::help:
    case Command::version:
        break;
    }
    return EXIT_FAILED;
}

int run_scheduled_clean(bool administrator) {
    const auto ignore = [](std::string_view) {};
    // No console, so no Ctrl+C: nothing asks it to stop between two files,
    // and the system ends the task itself when it runs too long.
    const Console silent{ignore, ignore, false, {}, {}};
    return run({"clean", "--scheduled", "--quiet"}, silent, administrator);
}

int run_schedule_removal(bool administrator) {
    const auto ignore = [](std::string_view) {};
    const Console silent{ignore, ignore, false, {}, {}};
    return run({"schedule", "off"}, silent, administrator);
}

} // namespace tidora::cli
