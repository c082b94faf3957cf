// What the command line asks for: the command, the categories, and how the
// result is shown. Reading it knows nothing of the catalogue, so that every
// word can be checked without the engine; the keys are checked apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tidora::cli {

// The program's exit status, as scripts read it.
enum ExitCode : int {
    EXIT_DONE = 0,          // done; files in use that were skipped are normal
    EXIT_FAILED = 1,        // anything else
    EXIT_USAGE = 2,         // a word of the command line cannot be used
    EXIT_REFUSED = 3,       // a category was refused by the safety rules
    EXIT_BUSY = 4,          // another clean run is under way
    EXIT_INTERRUPTED = 130, // stopped by Ctrl+C or the console's close
};

enum class Command { scan, clean, preview, list, schedule, help, version };

struct Options {
    Command command = Command::help;
    // --only: these keys in this order; --all: every category; neither: the
    // saved selection.
    std::vector<std::string> only;
    bool all = false;
    // --older-than, in hours (0 turns keeping recent files off); absent: the setting.
    std::optional<int> older_than_hours;
    bool json = false;
    bool quiet = false;
    // `clean --dry-run` is `preview`; --largest N lists only the N largest files.
    bool dry_run = false;
    std::optional<std::size_t> largest;
    // `clean --scheduled`: the clean the system's daily task starts, which
    // runs only when due (runs/scheduled_clean.h) and chooses its own
    // categories and ages.
    bool scheduled = false;
    // `clean --if-free-below GB`: clean only while the drive of the user's
    // temporary folder has less than this many GB free.
    std::optional<std::int64_t> if_free_below_gb;
    // `schedule daily|weekly|monthly|off`; empty: show what is set up. With
    // --low-space, the free space in GB below which a clean is due.
    std::string schedule_period;
    std::optional<std::int64_t> low_space_gb;

    // What is run: a dry clean is a preview.
    Command effective_command() const {
        return command == Command::clean && dry_run ? Command::preview : command;
    }
};

// A word that cannot be used, and the one line that says why.
struct UsageError {
    std::string word;
    std::string message;
};

// The arguments after the program's name.
std::variant<Options, UsageError> parse_arguments(const std::vector<std::string>& arguments);

// "36h", "7d" or "0" in hours: a whole number of hours or days, at most
// MAX_KEEP_RECENT_HOURS (core/keep_recent.h), the setting's own limit; nullopt
// for anything else.
std::optional<int> parse_duration_hours(std::string_view text);

// The first key of `options.only` that is not in `known_keys`, as an error.
std::optional<UsageError> check_keys(const Options& options,
                                     const std::vector<std::string>& known_keys);

// The text of --help: the commands, the options and the exit codes.
std::string help_text();

} // namespace tidora::cli
