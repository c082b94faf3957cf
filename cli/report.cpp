/*
 * Turns the results of list, scan, clean, preview and schedule into finished strings, either
 * aligned text or a JSON document, and draws the progress line on the error stream. A text table
 * is described once as an array of Column; `cell` lays out titles and values by the same rule, so
 * they line up. JSON rows start in `category_row` and leave through `document`, which needs valid
 * UTF-8, so paths pass through `valid_utf8` first. Only ProgressLine keeps state between calls and
 * writes to the console itself; the other functions return text for the caller to print.
 */
#include "cli/report.h"

#include <algorithm>
#include <initializer_list>
#include <span>

#include <nlohmann/json.hpp>

#include "core/log_files.h"
#include "core/messages.h"
#include "core/size_text.h"
#include "core/visible_text.h"
#include "platform/system_kind.h"

namespace tidora::cli {

namespace {

using Json = nlohmann::ordered_json;

// ---- text tables

// Column text is counted in code points, so that names with umlauts line up.
std::size_t code_points(const std::string& text) {
    // A UTF-8 continuation byte has the form 10xxxxxx, so masking with 0xC0 gives 0x80 and the
    // byte is not counted. "Müll" takes five bytes and counts as 4.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Text that fills its column keeps one space before the next.
std::string padded(const std::string& text, std::size_t width) {
    const std::size_t length = code_points(text);
    // The text is never cut: "iecache" in a width of 18 gets 11 spaces, while a name of 20 stays
    // whole and moves the rest of its line to the right.
    return length >= width ? text + " " : text + std::string(width - length, ' ');
}

// The counterpart of `padded` for numbers: here the space for an overlong text goes in front,
// because the neighbour it could run into stands on its left.
std::string right(const std::string& text, std::size_t width) {
    const std::size_t length = code_points(text);
    return length >= width ? " " + text : std::string(width - length, ' ') + text;
}

// `rest`: the last column, as long as its text, after `gap` spaces.
enum class Align { left, right, rest };

// `width` counts code points and does not include `gap`, which is added in front of the cell. An
// `Align::rest` column does not use its width, hence the 0 in the tables below.
struct Column {
    const char* title;
    std::size_t width;
    Align align;
    std::size_t gap = 0;
};

using Columns = std::span<const Column>;

// Titles and values both pass through here, so a change of alignment or gap moves them together.
std::string cell(const Column& column, const std::string& text) {
    const std::string gap(column.gap, ' ');
    switch (column.align) {
    case Align::left:
        return gap + padded(text, column.width);
    case Align::right:
        return gap + right(text, column.width);
    case Align::rest:
        break;
    }
    // The last column gets no padding, so lines end with their text and not with spaces.
    return gap + text;
}

// Cells are matched to columns by position alone. The loop ends with the shorter of the two, so a
// missing or extra cell raises no error: it just does not appear.
std::string table_line(Columns columns, std::initializer_list<std::string> cells) {
    std::string line;
    // An initializer_list has no index operator, but its elements lie in one array, so a pointer
    // to the first can be indexed.
    const std::string* text = cells.begin();
    for (std::size_t index = 0; index < columns.size() && index < cells.size(); ++index)
        line += cell(columns[index], text[index]);
    return line + "\n";
}

std::string table_header(Columns columns) {
    std::string line;
    for (const Column& column : columns)
        line += cell(column, column.title);
    return line + "\n";
}

const Column LIST_COLUMNS[] = {{"KEY", 18, Align::left}, {"NAME", 0, Align::rest}};

const Column SCAN_COLUMNS[] = {{"KEY", 18, Align::left},
                               {"NAME", 36, Align::left},
                               {"SIZE", 14, Align::left},
                               {"LEVEL", 0, Align::rest}};

// The order must match the cells that `clean_text` passes. OUTCOME needs its gap of 2 because
// SPECIAL is right-aligned and ends at the column's edge; without it the outcome would touch the
// number.
const Column CLEAN_COLUMNS[] = {
    {"KEY", 18, Align::left},     {"NAME", 34, Align::left},     {"DELETED", 10, Align::right},
    {"FREED", 12, Align::right},  {"SKIPPED", 10, Align::right}, {"EXCLUDED", 10, Align::right},
    {"RECENT", 10, Align::right}, {"SPECIAL", 10, Align::right}, {"OUTCOME", 0, Align::rest, 2},
};

// Matches the cells of `preview_text` in the same way, with FILES and SIZE where a clean has
// DELETED and FREED.
const Column PREVIEW_COLUMNS[] = {
    {"KEY", 18, Align::left},      {"NAME", 34, Align::left},      {"FILES", 10, Align::right},
    {"SIZE", 12, Align::right},    {"EXCLUDED", 10, Align::right}, {"RECENT", 10, Align::right},
    {"SPECIAL", 10, Align::right}, {"OUTCOME", 0, Align::rest, 2},
};

// TIME is 16 wide because that is the length of a time such as "2024-05-01 09:30". PATH comes
// last, as its length has no bound.
const Column FILE_COLUMNS[] = {
    {"SIZE", 10, Align::right}, {"TIME", 16, Align::left, 2}, {"PATH", 0, Align::rest, 1}};

// ---- JSON

// Every category's row begins with its key and its name.
Json category_row(const Category& category, const Json& members) {
    // The ordered JSON type keeps members in the order they were added, so key and name stay in
    // front. A member passed in as "key" or "name" would replace that value.
    Json row = {{"key", category.key}, {"name", t(category.label_key)}};
    for (const auto& [name, value] : members.items())
        row[name] = value;
    return row;
}

// With its default settings `dump` throws on a string that is not valid UTF-8, so one raw path
// would cost the whole document. The 2 is the indent per level.
std::string document(const Json& json) {
    return json.dump(2) + "\n";
}

// For JSON, which holds valid UTF-8 only: a folder from an environment
// variable may be any bytes.
std::vector<std::string> expanded(const std::vector<CategoryFolder>& folders) {
    std::vector<std::string> result;
    for (const CategoryFolder& folder : folders)
        result.push_back(valid_utf8(expand(folder.path)));
    return result;
}

// The program (and profile) each folder that has one belongs to, by its
// path as `expanded` gives it.
Json owners(const std::vector<CategoryFolder>& folders) {
    // Starting from an object makes a category without owners print {} and not null. Two folders
    // that expand to the same path share one member, and the later owner stays.
    Json result = Json::object();
    for (const CategoryFolder& folder : folders) {
        if (!folder.owner.empty())
            result[valid_utf8(expand(folder.path))] = valid_utf8(folder.owner);
    }
    return result;
}

// Under the table, one line for each program whose folders a category left
// because it runs: "iecache: Google Chrome is still running ...".
std::string left_running_lines(const std::string& key, const std::vector<std::string>& programs) {
    std::string text;
    for (const std::string& program : programs)
        text += key + ": " + t("log_browser_running", {{"browser", program}}) + "\n";
    return text;
}

// The lines for a whole clean, in the order of the table's rows; empty when no program was left
// running.
std::string left_running_lines(const std::vector<CleanedCategory>& rows) {
    std::string text;
    for (const CleanedCategory& row : rows)
        text += left_running_lines(row.category->key, row.cleaned.left_running);
    return text;
}

// A refused folder is a refusal whatever else the category did; then the
// recycle bin that the shell would not empty; then a stop.
const char* outcome_name(const CategoryCleaned& cleaned) {
    // Tested before the outcome, so a category that counts as cleaned but met a refused folder
    // reads "refused".
    if (cleaned.result.refused)
        return "refused";
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when CategoryOutcome grows.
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
    // Only the `cleaned` outcome gets this far, so a stop shows up just there: a held category
    // reads "windows_update_busy" even if its result is marked stopped.
    return cleaned.result.stopped ? "stopped" : "cleaned";
}

// The preview has a refusal as an outcome of its own, so nothing needs testing ahead of the
// switch. Where a clean has the same state the word is the same, so scripts can compare the two.
const char* outcome_name(PreviewOutcome outcome) {
    switch (outcome) {
    case PreviewOutcome::needs_administrator:
        return "administrator_required";
    case PreviewOutcome::held:
        return "windows_update_busy"; // a clean would leave it as it is
    case PreviewOutcome::bin_whole:
        return platform::IS_WINDOWS ? "bin_emptied_whole" : "not_available";
    case PreviewOutcome::refused:
        return "refused";
    case PreviewOutcome::listed:
        break;
    }
    return "listed";
}

std::string file_time_text(std::chrono::system_clock::time_point time) {
    // A default time_point is the clock's epoch and stands for no known time. A file really dated
    // to that instant shows "-" as well.
    if (time == std::chrono::system_clock::time_point{})
        return "-";
    return local_time_text("%Y-%m-%d %H:%M", std::chrono::system_clock::to_time_t(time));
}

// The exact name of a path that is not valid text, in hex: its bytes on
// POSIX; on Windows, where the platform layer gives names as WTF-8, the
// UTF-16 units the file system holds, low byte first.
std::string exact_path_hex(const std::string& path) {
    // The letter "a" gives 6100 on Windows, the unit 0x0061 with its low byte first, and 61 on
    // POSIX.
    return platform::IS_WINDOWS ? utf16le_hex(wtf8_to_utf16(path)) : bytes_hex(path);
}

// The path as JSON text, control characters escaped by the serializer so
// that a script reads the exact name; a name that is not valid text gets
// U+FFFD in "path" and its exact form in "path_bytes".
Json file_json(const DeletableFile& file) {
    // The cast drops the fraction of a second towards zero, so 12.9 s becomes 12.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(file.newest_time.time_since_epoch());
    // "path_bytes" appears only for names that are not valid text, so its presence tells a script
    // that "path" holds replacements.
    Json entry = {{"path", valid_utf8(file.path)}};
    if (!is_valid_utf8(file.path))
        entry["path_bytes"] = exact_path_hex(file.path);
    entry["bytes"] = file.size;
    // This is local time without an offset, so "unix_time" is the member that fixes the instant.
    // Unlike the text table, an unset time is not replaced by "-" here; its "unix_time" is then 0.
    entry["time"] = local_time_text("%Y-%m-%dT%H:%M:%S",
                                    std::chrono::system_clock::to_time_t(file.newest_time));
    entry["unix_time"] = seconds.count();
    return entry;
}

} // namespace

// Each category takes one line with its key and name, then one line per folder. Those lines have
// an empty key, which is padded to the full 18 columns, so the paths stand below the name.
std::string list_text(const std::vector<Category>& categories) {
    std::string text;
    for (const Category& category : categories) {
        text += table_line(LIST_COLUMNS, {category.key, t(category.label_key)});
        // A category without folders is shown as the recycle bins, so an empty list has a meaning
        // here.
        if (category.folders.empty())
            text += table_line(LIST_COLUMNS, {"", t("cli_every_recycle_bin")});
        for (const CategoryFolder& folder : category.folders)
            text += table_line(LIST_COLUMNS,
                               {"", visible_name(expand(folder.path)) +
                                        (folder.owner.empty() ? "" : "  (" + folder.owner + ")")});
    }
    return text;
}

// "folders" stays a plain list of strings, and the owners go in an object keyed by the same
// strings, so a script finds an owner by looking up the folder's path.
std::string list_json(const std::vector<Category>& categories) {
    Json rows = Json::array();
    for (const Category& category : categories)
        rows.push_back(category_row(category, {{"administrator", category.admin},
                                               {"folders", expanded(category.folders)},
                                               {"folder_owners", owners(category.folders)}}));
    return document({{"categories", rows}});
}

// `category` is dereferenced without a test, so it must point to a category that outlives the
// rows. The administrator suffix shares the SIZE cell; if both exceed 14 characters, the level
// moves right and nothing is cut.
std::string scan_text(const std::vector<ScannedCategory>& rows) {
    std::string text;
    for (const ScannedCategory& row : rows)
        text += table_line(SCAN_COLUMNS,
                           {row.category->key, t(row.category->label_key),
                            human_readable_size(row.bytes) +
                                (row.administrator_required ? t("admin_required_suffix") : ""),
                            std::string(level_name(row.level))});
    return text;
}

// "bytes" is the exact number for calculations, "size" the same amount as the text table shows it.
std::string scan_json(const std::vector<ScannedCategory>& rows) {
    Json categories = Json::array();
    for (const ScannedCategory& row : rows)
        categories.push_back(
            category_row(*row.category, {{"bytes", row.bytes},
                                         {"size", human_readable_size(row.bytes)},
                                         {"level", std::string(level_name(row.level))},
                                         {"administrator_required", row.administrator_required}}));
    return document({{"command", "scan"}, {"categories", categories}});
}

// `freed` is the caller's figure and is not summed from the rows here, so the last line can only
// be as right as what is passed in.
std::string clean_text(const std::vector<CleanedCategory>& rows, std::uint64_t freed) {
    std::string text = table_header(CLEAN_COLUMNS);
    for (const CleanedCategory& row : rows) {
        const CleanResult& result = row.cleaned.result;
        text += table_line(CLEAN_COLUMNS,
                           {row.category->key, t(row.category->label_key),
                            std::to_string(result.deleted), human_readable_size(result.freed),
                            std::to_string(result.skipped), std::to_string(result.excluded),
                            std::to_string(result.kept_recent), std::to_string(result.kept_special),
                            outcome_name(row.cleaned)});
    }
    // The notes about running programs come after the last row, so they do not break the table,
    // and the total stays the last line.
    return text + left_running_lines(rows) +
           t("cli_freed", {{"size", human_readable_size(freed)}}) + "\n";
}

// "freed" occurs at two levels: at the top it is the run's total, in a category that category's
// share. "stopped" at the top speaks for the whole run.
std::string clean_json(const std::vector<CleanedCategory>& rows, const CleanRunTotal& total) {
    Json categories = Json::array();
    for (const CleanedCategory& row : rows) {
        const CleanResult& result = row.cleaned.result;
        categories.push_back(
            category_row(*row.category, {{"outcome", outcome_name(row.cleaned)},
                                         {"deleted", result.deleted},
                                         {"freed", result.freed},
                                         {"skipped", result.skipped},
                                         {"excluded", result.excluded},
                                         {"kept_recent", result.kept_recent},
                                         {"kept_special", result.kept_special},
                                         {"left_running", row.cleaned.left_running}}));
    }
    return document({{"command", "clean"},
                     {"stopped", total.stopped},
                     {"freed", total.freed},
                     {"categories", categories}});
}

// Formats a single file without needing the others, so a caller can print files as they are found.
// The name goes through `visible_name`, so scripts that need the exact name should read the JSON.
std::string preview_file_text(const DeletableFile& file) {
    return table_line(FILE_COLUMNS, {human_readable_size(file.size),
                                     file_time_text(file.newest_time), visible_name(file.path)});
}

// With no categories this is still the blank line and the header.
std::string preview_text(const PreviewTotal& total) {
    std::string text = "\n" + table_header(PREVIEW_COLUMNS);
    for (const CategoryPreviewed& row : total.categories) {
        const PreviewResult& result = row.result;
        text += table_line(PREVIEW_COLUMNS,
                           {row.category.key, t(row.category.label_key),
                            std::to_string(result.files), human_readable_size(result.bytes),
                            std::to_string(result.excluded), std::to_string(result.kept_recent),
                            std::to_string(result.kept_special), outcome_name(row.outcome)});
    }
    // A second pass over the categories, so that the notes follow the finished table and do not
    // stand between its rows.
    for (const CategoryPreviewed& row : total.categories)
        text += left_running_lines(row.category.key, row.left_running);
    return text;
}

// "files" means two things in this document: at the top it is the list of the files passed in, in
// a category the number counted. The list does not feed the counts, which come from `total`.
std::string preview_json(const PreviewTotal& total, const std::vector<DeletableFile>& files) {
    Json listed = Json::array();
    for (const DeletableFile& file : files)
        listed.push_back(file_json(file));
    Json categories = Json::array();
    for (const CategoryPreviewed& row : total.categories) {
        const PreviewResult& result = row.result;
        categories.push_back(category_row(row.category, {{"outcome", outcome_name(row.outcome)},
                                                         {"files", result.files},
                                                         {"bytes", result.bytes},
                                                         {"excluded", result.excluded},
                                                         {"kept_recent", result.kept_recent},
                                                         {"kept_special", result.kept_special},
                                                         {"left_running", row.left_running}}));
    }
    return document({{"command", "preview"},
                     {"stopped", total.stopped},
                     {"files", listed},
                     {"categories", categories}});
}

// Draws at once, without the time limit that `file` keeps, so a category with no files is shown
// too. The file and byte counts run on from one category to the next.
void ProgressLine::category(std::size_t index) {
    index_ = index;
    show();
}

// Every file is counted but not every one is drawn. The counts have no lock, so calls must not
// overlap between threads.
void ProgressLine::file(std::uint64_t bytes) {
    ++files_;
    bytes_ += bytes;
    // The steady clock does not jump when the system's time is changed, which could otherwise
    // freeze the line or redraw it for each file.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ >= std::chrono::milliseconds(100))
        show();
}

// Overwrites the line with spaces and puts the cursor back at its start. A width of 0 means
// nothing is on screen, so a second call, or the destructor after a call, writes nothing. The
// counts stay, so the next draw goes on from them.
void ProgressLine::clear() {
    if (width_ > 0)
        console_.write_error("\r" + std::string(width_, ' ') + "\r");
    width_ = 0;
}

void ProgressLine::show() {
    // The second test covers an empty list of categories as well as an index past its end, before
    // `categories_[index_]` is read.
    if (!shown_ || index_ >= categories_.size())
        return;
    last_shown_ = std::chrono::steady_clock::now();
    // The index starts at 0 and the display at 1: index 2 of 9 categories reads as number 3 of 9.
    std::string text = t(text_key_, {{"number", static_cast<std::int64_t>(index_ + 1)},
                                     {"total", static_cast<std::int64_t>(categories_.size())},
                                     {"label", t(categories_[index_].label_key)},
                                     {"files", static_cast<std::int64_t>(files_)},
                                     {"size", human_readable_size(bytes_)}});
    const std::size_t width = code_points(text);
    // A shorter text would leave the tail of the longer one before it. After a line of 40, a text
    // of 35 gets 5 spaces.
    if (width < width_)
        text += std::string(width_ - width, ' ');
    console_.write_error("\r" + text);
    // Keeps the widest line drawn since the last `clear`, so that wiping covers all of it.
    width_ = std::max(width, width_);
}

namespace {

// How the program and its arguments read on a command line.
std::string task_command(const platform::TaskDefinition& task) {
    // Only the program is put in quotes; the arguments are joined as they stand. The result is for
    // reading and is not run here.
    std::string command = "\"" + task.program + "\"";
    for (const std::string& argument : task.arguments)
        command += " " + argument;
    return command;
}

} // namespace

// Shows the system's task and the settings' choice side by side without reconciling them, so a
// period of "daily" with no registered task can be seen as such.
std::string schedule_text(const ScheduleState& state) {
    std::string text;
    if (!state.registered) {
        text += t("schedule_not_registered") + "\n";
    } else {
        const platform::TaskDefinition& task = *state.registered;
        text += t("schedule_task", {{"location", platform::task_location(task)}}) + "\n";
        // The Task Scheduler of wine keeps neither the trigger nor the action.
        if (!task.program.empty() && !task.daily_start.empty())
            text +=
                t("schedule_runs", {{"time", task.daily_start}, {"command", task_command(task)}}) +
                "\n";
        if (state.administrator_categories_skipped())
            text += t("schedule_without_elevation") + "\n";
    }
    // The catalogue key is built from the period, so "weekly" looks up schedule_period_weekly. A
    // new period needs an entry of that form.
    text += t("schedule_period", {{"period", t("schedule_period_" + state.period)}}) + "\n";
    if (state.low_space_gb > 0)
        text += t("schedule_low_space", {{"gb", state.low_space_gb}}) + "\n";
    else
        text += t("schedule_low_space_off") + "\n";
    return text;
}

std::string schedule_json(const ScheduleState& state) {
    // Stays null when no task is registered, so a script can tell that apart from a task with
    // empty fields.
    Json registered = nullptr;
    if (state.registered) {
        const platform::TaskDefinition& task = *state.registered;
        registered = {{"location", valid_utf8(platform::task_location(task))},
                      {"folder", valid_utf8(task.folder)},
                      {"name", valid_utf8(task.name)},
                      {"user", valid_utf8(task.user)},
                      {"highest_privileges", task.highest_privileges},
                      {"program", valid_utf8(task.program)},
                      {"arguments", Json::array()},
                      {"daily_start", task.daily_start},
                      {"start_when_available", task.start_when_available},
                      {"disallow_start_on_batteries", task.disallow_start_on_batteries},
                      {"stop_on_batteries", task.stop_on_batteries},
                      {"time_limit_minutes", task.time_limit.count()},
                      {"one_instance", task.one_instance},
                      {"wake_to_run", task.wake_to_run}};
        // The member was created as an empty array above, so a task without arguments gives [] and
        // not null.
        for (const std::string& argument : task.arguments)
            registered["arguments"].push_back(valid_utf8(argument));
    }
    // These members are written with or without a task. Without one,
    // "administrator_categories_skipped" is false, so it has to be read together with
    // "registered".
    return document({{"registered", registered},
                     {"administrator_categories_skipped", state.administrator_categories_skipped()},
                     {"auto_clean", state.period},
                     {"auto_clean_low_space_gb", state.low_space_gb}});
}

} // namespace tidora::cli
