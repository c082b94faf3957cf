#include "cli/cli.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <queue>

#include <nlohmann/json.hpp>

#include "cli/arguments.h"
#include "core/app_constants.h"
#include "core/clean_run_lock.h"
#include "core/log_files.h"
#include "core/messages.h"
#include "core/settings_file.h"
#include "core/settings_model.h"
#include "core/settings_store.h"
#include "core/size_text.h"
#include "core/state_folder.h"
#include "core/visible_text.h"
#include "engine/categories.h"
#include "engine/clean.h"
#include "engine/exclusions.h"
#include "engine/measure.h"
#include "engine/windows_update.h"
#include "platform/console.h"
#include "platform/system_kind.h"
#include "runs/runs.h"
#include "runs/shared_state.h"

namespace tidora::cli {

namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> keys_of(const std::vector<Category>& categories) {
    std::vector<std::string> keys;
    for (const Category& category : categories)
        keys.push_back(category.key);
    return keys;
}

// For JSON, which holds valid UTF-8 only: a folder from an environment
// variable may be any bytes.
std::vector<std::string> expanded(const std::vector<std::string>& paths) {
    std::vector<std::string> result;
    for (const std::string& path : paths)
        result.push_back(valid_utf8(expand(path)));
    return result;
}

// Column text padded to `width` code points, so that names with umlauts line up.
std::size_t code_points(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, std::size_t width) {
    const std::size_t length = code_points(text);
    return length >= width ? text + " " : text + std::string(width - length, ' ');
}

// What every command starts from: the catalogue of this process and the
// settings as the file has them, in their language.
struct Session {
    bool admin;
    std::vector<Category> categories;
    SettingsModel settings;
};

Session open_session(bool admin) {
    std::vector<Category> categories =
        build_categories(admin ? Elevation::elevated : Elevation::standard);
    SettingsModel settings =
        read_settings(load_settings(), keys_of(categories), detect_system_language());
    set_language(settings.language);
    return {admin, std::move(categories), std::move(settings)};
}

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

// Measures the chosen categories as the window's status scan does.
int scan(const Session& session, const Options& options, const Console& console) {
    const std::vector<Category> chosen = chosen_categories(session, options);
    // With --older-than too, so that the sizes are what a clean with the
    // same options would free.
    auto state = std::make_shared<SharedState>(chosen, session.admin,
                                               settings_in_force(session, options, chosen));
    // The scan's warnings (exclusions that can never match) go to the error stream.
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        const auto* line = std::get_if<LogMessage>(&message);
        if (line != nullptr && (line->tag == "warn" || line->tag == "err"))
            console.write_error(line->message + "\n");
    });
    _scan_worker(state);
    Json categories = Json::array();
    std::string text;
    for (const Category& category : *state->categories.get()) {
        const std::uint64_t bytes = state->category_size(category.key).value_or(0);
        const Level level = _classify(*state->settings(), bytes);
        const bool needs_admin = category.admin && !session.admin;
        categories.push_back({{"key", category.key},
                              {"name", t(category.label_key)},
                              {"bytes", bytes},
                              {"size", human_readable_size(bytes)},
                              {"level", std::string(level_name(level))},
                              {"administrator_required", needs_admin}});
        text += padded(category.key, 18) + padded(t(category.label_key), 36) +
                padded(human_readable_size(bytes) + (needs_admin ? t("admin_required_suffix") : ""),
                       14) +
                std::string(level_name(level)) + "\n";
    }
    if (options.json)
        console.write_output(Json{{"command", "scan"}, {"categories", categories}}.dump(2) + "\n");
    else if (!options.quiet)
        console.write_output(text);
    return EXIT_DONE;
}

// The one line on a terminal's error stream that tells how far a clean or a
// preview is: category n of N, and the files and bytes so far. It is
// rewritten in place, at most ten times a second while files go, and wiped
// before anything else is written there.
class ProgressLine {
public:
    ProgressLine(const Console& console, bool shown, const char* verb,
                 const std::vector<Category>& categories)
        : console_(console), shown_(shown), verb_(verb), categories_(categories) {}
    ~ProgressLine() { clear(); }

    // The category at `index` of the run's categories begins.
    void category(std::size_t index) {
        index_ = index;
        show();
    }
    void file(std::uint64_t bytes) {
        ++files_;
        bytes_ += bytes;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_shown_ >= std::chrono::milliseconds(100))
            show();
    }
    void clear() {
        if (width_ > 0)
            console_.write_error("\r" + std::string(width_, ' ') + "\r");
        width_ = 0;
    }

private:
    void show() {
        if (!shown_ || index_ >= categories_.size())
            return;
        last_shown_ = std::chrono::steady_clock::now();
        std::string text = std::string(verb_) + " " + std::to_string(index_ + 1) + " of " +
                           std::to_string(categories_.size()) + ", " +
                           t(categories_[index_].label_key) + ": " + std::to_string(files_) +
                           " files, " + human_readable_size(bytes_);
        const std::size_t width = code_points(text);
        if (width < width_)
            text += std::string(width_ - width, ' ');
        console_.write_error("\r" + text);
        width_ = std::max(width, width_);
    }

    const Console& console_;
    const bool shown_;
    const char* verb_;
    const std::vector<Category>& categories_;
    std::size_t index_ = 0;
    std::uint64_t files_ = 0;
    std::uint64_t bytes_ = 0;
    std::size_t width_ = 0;
    std::chrono::steady_clock::time_point last_shown_{};
};

bool is_warning(const std::string& tag) {
    return tag == "warn" || tag == "err";
}

// A refused folder is a refusal whatever else the category did; then the
// recycle bin that the shell would not empty; then a stop.
const char* outcome_name(const CategoryCleaned& cleaned) {
    if (cleaned.result.refused)
        return "refused";
    switch (cleaned.outcome) {
    case CategoryOutcome::needs_administrator:
        return "administrator_required";
    case CategoryOutcome::bin_emptied:
        return "bin_emptied";
    case CategoryOutcome::bin_not_emptied:
        return platform::IS_WINDOWS ? "bin_not_emptied" : "not_available";
    case CategoryOutcome::held:
        return "windows_update_busy";
    case CategoryOutcome::cleaned:
        break;
    }
    return cleaned.result.stopped ? "stopped" : "cleaned";
}

std::string right(const std::string& text, std::size_t width) {
    const std::size_t length = code_points(text);
    return length >= width ? " " + text : std::string(width - length, ' ') + text;
}

std::string count_text(std::uint64_t count) {
    return right(std::to_string(count), 10);
}

// The exit status of a clean or a preview that ran to its end or was stopped.
int run_status(bool stopped, bool refused, bool failed) {
    if (stopped)
        return EXIT_INTERRUPTED;
    if (refused)
        return EXIT_REFUSED;
    return failed ? EXIT_FAILED : EXIT_DONE;
}

struct CleanedCategory {
    const Category* category;
    CategoryCleaned cleaned;
};

std::string clean_summary_text(const std::vector<CleanedCategory>& rows, std::uint64_t freed) {
    std::string text = padded("KEY", 18) + padded("NAME", 34) + right("DELETED", 10) +
                       right("FREED", 12) + right("SKIPPED", 10) + right("EXCLUDED", 10) +
                       right("RECENT", 10) + right("SPECIAL", 10) + "  OUTCOME\n";
    for (const CleanedCategory& row : rows) {
        const CleanResult& result = row.cleaned.result;
        text += padded(row.category->key, 18) + padded(t(row.category->label_key), 34) +
                count_text(result.deleted) + right(human_readable_size(result.freed), 12) +
                count_text(result.skipped) + count_text(result.excluded) +
                count_text(result.kept_recent) + count_text(result.kept_special) + "  " +
                outcome_name(row.cleaned) + "\n";
    }
    return text + "Freed: " + human_readable_size(freed) + "\n";
}

// Cleans the chosen categories as a click on "Clean now" does, with the same
// log lines in cleaner_log.txt and the counters added to settings.json; one
// clean at a time across processes.
int clean(const Session& session, const Options& options, const Console& console) {
    const std::vector<Category> chosen = chosen_categories(session, options);
    if (chosen.empty()) {
        console.write_error("tidora-cli: " + t("msg_no_category_selected") + "\n");
        return EXIT_FAILED;
    }
    CleanRunLockFailure lock_failure = CleanRunLockFailure::none;
    std::optional<CleanRunLock> lock = try_lock_clean_run(lock_failure);
    if (lock_failure == CleanRunLockFailure::refused) {
        console.write_error("tidora-cli: " + refused_clean_run_lock_warning() + "\n");
        return EXIT_FAILED;
    }
    if (!lock) {
        console.write_error("tidora-cli: " + t("log_clean_busy") + "\n");
        return EXIT_BUSY;
    }
    auto state = std::make_shared<SharedState>(chosen, session.admin,
                                               settings_in_force(session, options, chosen));
    ProgressLine progress(console, console.error_is_terminal && !options.quiet && !options.json,
                          "Cleaning", chosen);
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
        if (category.action == "recycle_bin" && !(category.admin && !session.admin))
            state->set_category_size(category.key, recycle_bin_size());

    std::vector<CleanedCategory> rows;
    CleanRunWatch watch;
    watch.files.stop_requested = console.stop_requested;
    watch.files.file_done = [&](std::uint64_t bytes) { progress.file(bytes); };
    watch.category_done = [&](const Category& category, const CategoryCleaned& cleaned) {
        rows.push_back({&category, cleaned});
        progress.category(rows.size());
    };
    state->log(t("log_clean_started"), "info");
    progress.category(0);
    const CleanRunTotal total = clean_categories(*state, watch);
    progress.clear();
    // The counters go to the file's own record, whatever this run chose.
    if (save_clean_counters(session.settings, total.freed, local_time_text("%d.%m.%Y %H:%M"))
            .failed)
        state->log(unsaved_settings_warning(), "warn");
    lock->release();
    if (total.stopped && console.stop_done)
        console.stop_done();

    bool refused = false, failed = false;
    Json categories = Json::array();
    for (const CleanedCategory& row : rows) {
        const CleanResult& result = row.cleaned.result;
        refused = refused || result.refused;
        failed = failed ||
                 (platform::IS_WINDOWS && row.cleaned.outcome == CategoryOutcome::bin_not_emptied);
        categories.push_back({{"key", row.category->key},
                              {"name", t(row.category->label_key)},
                              {"outcome", outcome_name(row.cleaned)},
                              {"deleted", result.deleted},
                              {"freed", result.freed},
                              {"skipped", result.skipped},
                              {"excluded", result.excluded},
                              {"kept_recent", result.kept_recent},
                              {"kept_special", result.kept_special}});
    }
    if (options.json) {
        console.write_output(Json{{"command", "clean"},
                                  {"stopped", total.stopped},
                                  {"freed", total.freed},
                                  {"categories", categories}}
                                 .dump(2) +
                             "\n");
    } else if (!options.quiet) {
        console.write_output(clean_summary_text(rows, total.freed));
    }
    return run_status(total.stopped, refused, failed);
}

std::string file_time_text(std::chrono::system_clock::time_point time) {
    if (time == std::chrono::system_clock::time_point{})
        return padded("-", 16);
    return padded(local_time_text("%Y-%m-%d %H:%M", std::chrono::system_clock::to_time_t(time)),
                  16);
}

std::string preview_line(const DeletableFile& file) {
    return right(human_readable_size(file.size), 10) + "  " + file_time_text(file.newest_time) +
           " " + visible_name(file.path) + "\n";
}

// The exact name of a path that is not valid text, in hex: its bytes on
// POSIX; on Windows, where the platform layer gives names as WTF-8, the
// UTF-16 units the file system holds, low byte first.
std::string exact_path_hex(const std::string& path) {
    return platform::IS_WINDOWS ? utf16le_hex(wtf8_to_utf16(path)) : bytes_hex(path);
}

// The path as JSON text, control characters escaped by the serializer so
// that a script reads the exact name; a name that is not valid text gets
// U+FFFD in "path" and its exact form in "path_bytes".
Json preview_json(const DeletableFile& file) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(file.newest_time.time_since_epoch());
    Json entry = {{"path", valid_utf8(file.path)}};
    if (!is_valid_utf8(file.path))
        entry["path_bytes"] = exact_path_hex(file.path);
    entry["bytes"] = file.size;
    entry["time"] = local_time_text("%Y-%m-%dT%H:%M:%S",
                                    std::chrono::system_clock::to_time_t(file.newest_time));
    entry["unix_time"] = seconds.count();
    return entry;
}

// The N largest of the files it is shown, smallest on top, so that memory
// holds no more than N of them however many files there are.
class LargestFiles {
public:
    explicit LargestFiles(std::size_t count) : count_(count) {}
    void add(const DeletableFile& file) {
        if (count_ == 0)
            return;
        if (heap_.size() < count_) {
            heap_.push(file);
        } else if (file.size > heap_.top().size) {
            heap_.pop();
            heap_.push(file);
        }
    }
    // Largest first.
    std::vector<DeletableFile> take() {
        std::vector<DeletableFile> files;
        for (; !heap_.empty(); heap_.pop())
            files.push_back(heap_.top());
        std::reverse(files.begin(), files.end());
        return files;
    }

private:
    struct Larger {
        bool operator()(const DeletableFile& a, const DeletableFile& b) const {
            return a.size > b.size;
        }
    };
    std::size_t count_;
    std::priority_queue<DeletableFile, std::vector<DeletableFile>, Larger> heap_;
};

// Lists what `clean` would delete with the same options, deleting nothing:
// the same walk, rules and refusals. The recycle bin is emptied as a whole,
// so it is given as one size. Nothing is written to the activity log, as
// nothing happens.
int preview(const Session& session, const Options& options, const Console& console) {
    const std::vector<Category> chosen = chosen_categories(session, options);
    const SettingsModel settings = settings_in_force(session, options, chosen);
    const Elevation elevation = session.admin ? Elevation::elevated : Elevation::standard;
    ProgressLine progress(console, console.error_is_terminal && !options.quiet && !options.json,
                          "Listing", chosen);
    const LogCallback log = [&](const std::string& message, const std::string& tag) {
        if (is_warning(tag)) {
            progress.clear();
            console.write_error(message + "\n");
        }
    };
    if (const std::string line = unusable_exclusions_line(settings.exclusions); !line.empty())
        log(line, "warn");
    std::optional<LargestFiles> largest;
    if (options.largest)
        largest.emplace(*options.largest);
    Json files = Json::array();
    const std::function<void(const DeletableFile&)> each = [&](const DeletableFile& file) {
        if (largest) {
            largest->add(file);
        } else if (options.json) {
            files.push_back(preview_json(file));
        } else if (!options.quiet) {
            progress.clear();
            console.write_output(preview_line(file));
        }
    };
    CleanWatch watch;
    watch.stop_requested = console.stop_requested;
    watch.file_done = [&](std::uint64_t bytes) { progress.file(bytes); };

    Json categories = Json::array();
    std::string summary;
    bool refused = false, stopped = false;
    for (std::size_t index = 0; index < chosen.size() && !stopped; ++index) {
        const Category& category = chosen[index];
        progress.category(index);
        PreviewResult result;
        const char* outcome = "listed";
        if (category.admin && !session.admin) {
            outcome = "administrator_required";
        } else if (!category_hold_key(category.key).empty()) {
            outcome = "windows_update_busy"; // a clean would leave it as it is
        } else if (category.action == "recycle_bin") {
            outcome = platform::IS_WINDOWS ? "bin_emptied_whole" : "not_available";
            result.bytes = recycle_bin_size();
        } else {
            for (const std::string& path : category.paths) {
                const PreviewResult folder =
                    list_deletable_files(path, each, log, settings.exclusions, elevation,
                                         std::chrono::hours(settings.keep_recent_hours), watch);
                result += folder;
                if (folder.stopped) {
                    stopped = true;
                    break;
                }
            }
            if (result.refused)
                outcome = "refused";
        }
        refused = refused || result.refused;
        categories.push_back({{"key", category.key},
                              {"name", t(category.label_key)},
                              {"outcome", outcome},
                              {"files", result.files},
                              {"bytes", result.bytes},
                              {"excluded", result.excluded},
                              {"kept_recent", result.kept_recent},
                              {"kept_special", result.kept_special}});
        summary += padded(category.key, 18) + padded(t(category.label_key), 34) +
                   count_text(result.files) + right(human_readable_size(result.bytes), 12) +
                   count_text(result.excluded) + count_text(result.kept_recent) +
                   count_text(result.kept_special) + "  " + outcome + "\n";
    }
    progress.clear();
    if (stopped && console.stop_done)
        console.stop_done();
    if (largest) {
        for (const DeletableFile& file : largest->take()) {
            if (options.json)
                files.push_back(preview_json(file));
            else if (!options.quiet)
                console.write_output(preview_line(file));
        }
    }
    if (options.json) {
        console.write_output(Json{{"command", "preview"},
                                  {"stopped", stopped},
                                  {"files", files},
                                  {"categories", categories}}
                                 .dump(2) +
                             "\n");
    } else if (!options.quiet) {
        console.write_output("\n" + padded("KEY", 18) + padded("NAME", 34) + right("FILES", 10) +
                             right("SIZE", 12) + right("EXCLUDED", 10) + right("RECENT", 10) +
                             right("SPECIAL", 10) + "  OUTCOME\n" + summary);
    }
    return run_status(stopped, refused, false);
}

int list(const Session& session, const Options& options, const Console& console) {
    if (options.json) {
        Json categories = Json::array();
        for (const Category& category : session.categories)
            categories.push_back({{"key", category.key},
                                  {"name", t(category.label_key)},
                                  {"administrator", category.admin},
                                  {"folders", expanded(category.paths)}});
        console.write_output(Json{{"categories", categories}}.dump(2) + "\n");
        return EXIT_DONE;
    }
    if (options.quiet)
        return EXIT_DONE;
    std::string text;
    for (const Category& category : session.categories) {
        text += padded(category.key, 18) + t(category.label_key) + "\n";
        if (category.paths.empty())
            text += padded("", 18) + "(the recycle bin of every drive)\n";
        for (const std::string& path : category.paths)
            text += padded("", 18) + visible_name(expand(path)) + "\n";
    }
    console.write_output(text);
    return EXIT_DONE;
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
    switch (options.effective_command()) {
    case Command::list:
        return list(session, options, console);
    case Command::scan:
        return scan(session, options, console);
    case Command::clean:
        return clean(session, options, console);
    case Command::preview:
        return preview(session, options, console);
    case Command::help:
    case Command::version:
        break;
    }
    return EXIT_FAILED;
}

} // namespace tidora::cli
