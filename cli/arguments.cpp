/*
 * Turns the words of the command line into an Options value or a UsageError that quotes the
 * offending word. parse_arguments first looks for help and version, then goes through the words
 * once, handing options to a table of rules and taking plain words as the command and the
 * schedule's period. Rules that concern several options together are checked after that pass,
 * because options may stand before the command. check_keys is a separate step for the caller, who
 * supplies the known category keys. Nothing here prints or exits; errors travel back as values,
 * and the first one found ends the parsing.
 */
#include "cli/arguments.h"

#include <charconv>
#include <string>

#include "core/keep_recent.h"
#include "core/settings_model.h"

namespace tidora::cli {

namespace {

// Begins with a semicolon because it is appended directly to the sentence of the error.
const char* const HELP_HINT = "; try 'tidora-cli --help'";

// The message is one line of plain text whatever the words it quotes hold:
// a control character shows as "?".
UsageError usage_error(const std::string& word, const std::string& what) {
    std::string message = "tidora-cli: " + what + HELP_HINT;
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as "ü" would be
    // negative, count as less than 0x20 and turn into question marks.
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    // The word is returned as it was given; just the message has its control characters replaced.
    return {word, message};
}

// Help and version are missing here because they are spelled as options and help_or_version has
// dealt with them before. The comparison is exact, so "Scan" is unknown.
std::optional<Command> command_named(std::string_view word) {
    if (word == "scan")
        return Command::scan;
    if (word == "clean")
        return Command::clean;
    if (word == "preview")
        return Command::preview;
    if (word == "list")
        return Command::list;
    if (word == "schedule")
        return Command::schedule;
    return std::nullopt;
}

// A whole number of decimal digits only, no sign, within `max`.
std::optional<long long> whole_number(std::string_view text, long long max) {
    // Eighteen digits reach at most 999,999,999,999,999,999, which fits a long long, so longer
    // text is refused before it is converted. Leading zeros count towards the length.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "7x" is caught by the end pointer
    // not reaching the end of the text. It does accept a minus sign, and "-5" is caught by the
    // test for negative values.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > max)
        return std::nullopt;
    return value;
}

// Empty pieces are kept so that the caller can refuse them: "a,,b" gives "a", "" and "b", and a
// trailing comma gives an empty last key.
std::vector<std::string> split_keys(std::string_view text) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma, the count computed from npos is larger than what is left, and
        // substr cuts it to the end of the text.
        keys.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return keys;
        start = comma + 1;
    }
}

// Which options each command takes.
bool takes_categories(Command command) {
    return command == Command::scan || command == Command::clean || command == Command::preview;
}

// An option: a switch sets its flag; any other reads the value that follows
// it, or that "=" joins to it, and names what it needs when there is none.
struct OptionRule {
    // A rule has either a flag (a switch) or a read function with its value_needed text, and the
    // other members are null. read_option relies on this when it dereferences flag for a rule that
    // takes no value.
    std::string_view word;
    std::string_view short_word; // empty: none
    bool Options::*flag;
    const char* value_needed;
    std::optional<UsageError> (*read)(Options&, const OptionRule&, const std::string& value);

    bool takes_value() const { return read != nullptr; }
};

// Always names the long spelling from the rule and completes the sentence with value_needed, as in
// "option '--largest' needs a number".
UsageError value_missing(const OptionRule& rule) {
    return usage_error(std::string(rule.word),
                       "option '" + std::string(rule.word) + "' needs " + rule.value_needed);
}

std::optional<UsageError> read_only(Options& options, const OptionRule& rule,
                                    const std::string& keys) {
    // "--only=" arrives here with an empty value, which is reported in the same way as no value at
    // all.
    if (keys.empty())
        return value_missing(rule);
    // An accepted --only leaves at least one key behind, so a list that is not empty proves an
    // earlier one. The other options with a value have no such test, and their last value wins.
    if (!options.only.empty())
        return usage_error(std::string(rule.word), "option '--only' is given twice");
    options.only = split_keys(keys);
    for (const std::string& key : options.only)
        if (key.empty())
            return usage_error(keys, "empty category key in '" + keys + "'");
    return std::nullopt;
}

std::optional<UsageError> read_older_than(Options& options, const OptionRule&,
                                          const std::string& duration) {
    // "0" is stored as a present value of 0 hours, which differs from an absent option:
    // combination_error counts it as given.
    options.older_than_hours = parse_duration_hours(duration);
    if (!options.older_than_hours)
        return usage_error(duration, "'" + duration + "' is no duration of at most " +
                                         std::to_string(MAX_KEEP_RECENT_HOURS) +
                                         " hours (such as 36h, 7d, or 0 for none)");
    return std::nullopt;
}

std::optional<UsageError> read_largest(Options& options, const OptionRule&,
                                       const std::string& count) {
    const std::optional<long long> n = whole_number(count, 1'000'000'000);
    // Zero passes whole_number, so it has to be refused separately.
    if (!n || *n == 0)
        return usage_error(count, "'" + count + "' is no positive whole number");
    options.largest = static_cast<std::size_t>(*n);
    return std::nullopt;
}

std::optional<UsageError> read_if_free_below(Options& options, const OptionRule&,
                                             const std::string& gigabytes) {
    const std::optional<long long> n = whole_number(gigabytes, MAX_AUTO_CLEAN_LOW_SPACE_GB);
    // Zero is an error here, while --low-space accepts it as the way to turn the limit off.
    if (!n || *n == 0)
        return usage_error(gigabytes, "'" + gigabytes + "' is no whole number of GB from 1 to " +
                                          std::to_string(MAX_AUTO_CLEAN_LOW_SPACE_GB));
    options.if_free_below_gb = *n;
    return std::nullopt;
}

std::optional<UsageError> read_low_space(Options& options, const OptionRule&,
                                         const std::string& gigabytes) {
    options.low_space_gb = whole_number(gigabytes, MAX_AUTO_CLEAN_LOW_SPACE_GB);
    // Tests whether there is a value, not whether it is zero, so "--low-space 0" is accepted.
    if (!options.low_space_gb)
        return usage_error(gigabytes, "'" + gigabytes + "' is no whole number of GB up to " +
                                          std::to_string(MAX_AUTO_CLEAN_LOW_SPACE_GB) +
                                          " (0 for none)");
    return std::nullopt;
}

bool is_schedule_period(std::string_view word) {
    return word == "daily" || word == "weekly" || word == "monthly" || word == "off";
}

// A new switch needs a row with its flag; a new option with a value needs a read function and the
// text for value_needed. Whether an option suits the command is decided in combination_error, not
// here.
const OptionRule OPTION_RULES[] = {
    {"--json", "", &Options::json, nullptr, nullptr},
    {"--quiet", "-q", &Options::quiet, nullptr, nullptr},
    {"--all", "", &Options::all, nullptr, nullptr},
    {"--dry-run", "", &Options::dry_run, nullptr, nullptr},
    {"--only", "", nullptr, "category keys", read_only},
    {"--older-than", "", nullptr, "a duration such as 36h or 7d", read_older_than},
    {"--largest", "", nullptr, "a number", read_largest},
    {"--scheduled", "", &Options::scheduled, nullptr, nullptr},
    {"--if-free-below", "", nullptr, "a number of GB", read_if_free_below},
    {"--low-space", "", nullptr, "a number of GB", read_low_space},
};

const OptionRule* option_rule(std::string_view word) {
    for (const OptionRule& rule : OPTION_RULES)
        if (word == rule.word || (!rule.short_word.empty() && word == rule.short_word))
            return &rule;
    return nullptr;
}

// Help and version win wherever they stand, whatever else is wrong.
std::optional<Command> help_or_version(const std::vector<std::string>& arguments) {
    // Looks at every word, even one in the place of a value, so "--only --help" shows the help. If
    // both are present, the first one decides.
    for (const std::string& word : arguments) {
        if (word == "--help" || word == "-h")
            return Command::help;
        if (word == "--version")
            return Command::version;
    }
    return std::nullopt;
}

// Reads the option `arguments[index]`, and the value after it, moving `index`
// onto that value.
std::optional<UsageError> read_option(const std::vector<std::string>& arguments, std::size_t& index,
                                      Options& options) {
    const std::string& whole = arguments[index];
    std::string word = whole;
    // "--name=value" is the same as "--name value".
    std::optional<std::string> value;
    // Only words with two dashes are split, and at the first "=": "--only=a=b" has the value
    // "a=b", while "-q=1" stays whole and is an unknown option.
    if (const std::size_t equals = word.find('=');
        word.starts_with("--") && equals != std::string::npos) {
        value = word.substr(equals + 1);
        word.resize(equals);
    }
    const OptionRule* rule = option_rule(word);
    // Must come before the switch branch below, which would otherwise drop the value of "--json=1"
    // without a word. The null test stands first because the rule may not have been found.
    if (value && (rule == nullptr || !rule->takes_value()))
        return usage_error(whole, "'" + whole + "': option '" + word + "' takes no value");
    if (rule == nullptr)
        return usage_error(word, "unknown option '" + word + "'");
    if (!rule->takes_value()) {
        // flag is a pointer to a member of Options, so this sets the field named in the table row.
        // Giving a switch twice changes nothing.
        options.*rule->flag = true;
        return std::nullopt;
    }
    // The next word is taken whatever it looks like: "--largest --json" fails with "--json" as a
    // bad number. Moving index keeps the caller's loop from reading the value again as a word of
    // its own.
    if (!value && index + 1 < arguments.size())
        value = arguments[++index];
    if (!value)
        return value_missing(*rule);
    return rule->read(options, *rule, *value);
}

// The one check of the options together, once every word has been read.
std::optional<UsageError> combination_error(const Options& options) {
    // The order of the checks decides which error is reported when several apply. Some of them
    // build on earlier ones, so take care when moving them.
    const bool only = !options.only.empty();
    if (only && options.all)
        return usage_error("--all", "'--only' and '--all' exclude each other");
    // The commands left over here are list and schedule, since help and version return before this
    // check; that is why the choice of name below has two outcomes.
    if (!takes_categories(options.command) && (only || options.all || options.older_than_hours)) {
        const std::string word = only ? "--only" : options.all ? "--all" : "--older-than";
        const char* name = options.command == Command::schedule ? "schedule" : "list";
        return usage_error(word, "'" + std::string(name) + "' takes no option '" + word + "'");
    }
    if (options.dry_run && options.command != Command::clean)
        return usage_error("--dry-run", "'--dry-run' belongs to 'clean'");
    // Asks for the effective command because 'clean --dry-run' counts as a preview: there
    // --largest 5 is accepted, while a plain clean refuses it.
    if (options.largest && options.effective_command() != Command::preview)
        return usage_error("--largest", "'--largest' belongs to 'preview' or 'clean --dry-run'");
    for (const auto& [given, word] :
         {std::pair{options.scheduled, "--scheduled"},
          std::pair{options.if_free_below_gb.has_value(), "--if-free-below"}})
        if (given && options.command != Command::clean)
            return usage_error(word, "'" + std::string(word) + "' belongs to 'clean'");
    // A scheduled clean chooses its categories, ages and moment itself, from
    // the settings, as the window will show them.
    if (options.scheduled) {
        // The loop before has already tied --scheduled to clean. --low-space needs no entry here,
        // as the check below refuses it with any command but schedule.
        for (const auto& [given, word] :
             {std::pair{only, "--only"}, std::pair{options.all, "--all"},
              std::pair{options.older_than_hours.has_value(), "--older-than"},
              std::pair{options.dry_run, "--dry-run"},
              std::pair{options.if_free_below_gb.has_value(), "--if-free-below"}})
            if (given)
                return usage_error(word,
                                   "'--scheduled' takes no option '" + std::string(word) + "'");
    }
    // An empty period means a bare 'schedule', which just shows the task and so has no limit to
    // store; 'off' has none either.
    if (options.low_space_gb &&
        (options.command != Command::schedule || options.schedule_period.empty() ||
         options.schedule_period == "off"))
        return usage_error("--low-space",
                           "'--low-space' belongs to 'schedule daily', 'weekly' or 'monthly'");
    return std::nullopt;
}

} // namespace

std::optional<int> parse_duration_hours(std::string_view text) {
    // The one duration without a unit; any other single character, such as "5" or "h", falls to
    // the length test.
    if (text == "0")
        return 0;
    if (text.size() < 2)
        return std::nullopt;
    const char unit = text.back();
    // Zero marks an unknown unit. "7d" becomes 7 * 24 = 168 hours, and "36h" stays 36.
    const int hours_per_unit = unit == 'h' ? 1 : unit == 'd' ? 24 : 0;
    if (hours_per_unit == 0)
        return std::nullopt;
    // Limiting the count before the multiplication keeps the product small, but a number of days
    // within this limit can still be too many hours, so the product is checked again below.
    const std::optional<long long> count =
        whole_number(text.substr(0, text.size() - 1), MAX_KEEP_RECENT_HOURS);
    if (!count || !is_keep_recent_hours(*count * hours_per_unit))
        return std::nullopt;
    return static_cast<int>(*count * hours_per_unit);
}

std::variant<Options, UsageError> parse_arguments(const std::vector<std::string>& arguments) {
    Options options;
    // Returns at once with the other options at their defaults: in "--json --version" the json
    // flag stays unset.
    if (const std::optional<Command> command = help_or_version(arguments)) {
        options.command = *command;
        return options;
    }
    std::optional<Command> command;
    // read_option gets index by reference and may move it forward by one, so this loop cannot be
    // turned into one over the elements.
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        if (word.starts_with("-")) {
            if (std::optional<UsageError> error = read_option(arguments, index, options))
                return *error;
        } else if (command == Command::schedule && options.schedule_period.empty()) {
            // The period need not follow 'schedule' directly: in "schedule --json daily" the
            // option is read first and the period is still empty when "daily" arrives.
            if (!is_schedule_period(word))
                return usage_error(word, "unknown schedule '" + word +
                                             "' (daily, weekly, monthly or off)");
            options.schedule_period = word;
        } else if (command) {
            // Reached by a second plain word, or by a third after 'schedule' and its period.
            return usage_error(word, "unexpected word '" + word + "'");
        } else if (command = command_named(word); !command) {
            // The condition above also assigns, so a known name has already been stored in command
            // and the loop simply goes on.
            return usage_error(word, "unknown command '" + word + "'");
        }
    }
    // There is no offending word to hand back, hence the empty one.
    if (!command)
        return usage_error("", "no command given (scan, clean, preview, list or schedule)");
    // Has to be set before combination_error, which reads the command from the options.
    options.command = *command;
    if (std::optional<UsageError> error = combination_error(options))
        return *error;
    return options;
}

std::optional<UsageError> check_keys(const Options& options,
                                     const std::vector<std::string>& known_keys) {
    // Without --only the list is empty and the check passes. Otherwise the first unknown key in
    // the order given is reported; a key named twice is accepted.
    for (const std::string& key : options.only) {
        bool known = false;
        for (const std::string& candidate : known_keys)
            known = known || candidate == key;
        if (!known)
            return usage_error(key, "unknown category key '" + key + "' (see 'tidora-cli list')");
    }
    return std::nullopt;
}

std::string help_text() {
    // The raw string keeps its line breaks and columns exactly as typed here. It is interrupted
    // once to insert the limit on hours, so the text follows the constant that
    // parse_duration_hours checks against.
    return R"(Usage: tidora-cli COMMAND [OPTIONS]

Measures and cleans the folders where Windows and its programs keep data they
can do without, as the Tidora window does.

Commands:
  scan       measure the categories: key, name, size and traffic light
  clean      clean the selected categories, as "Clean now" in the window does
  preview    list every file a clean would delete, with size and time;
             delete nothing (the same as 'clean --dry-run')
  list       the categories, their keys and the folders they are on this machine
  schedule   show the system's daily task for cleaning on its own, as the
             system holds it, and how often a clean is due
  schedule daily|weekly|monthly
             set up (or change) that task: once a day the program cleans
             when the period has passed since its last scheduled clean, or
             when free space is low; saved in the settings
  schedule off
             remove the task and turn cleaning on its own off

Options:
  --only KEY[,KEY...]    these categories instead of the saved selection
  --all                  every category instead of the saved selection
  --older-than DURATION  keep files changed more recently than this, such as
                         36h or 7d (at most )" +
           std::to_string(MAX_KEEP_RECENT_HOURS) + R"(h); 0 keeps none. Without it
                         the setting "keep recent files" holds.
  --largest N            preview: the N largest files only
  --dry-run              clean: list instead of deleting (see preview)
  --scheduled            clean: the clean the system's daily task starts. It
                         cleans only when due: the period chosen in the
                         settings ("Clean automatically") has passed since the
                         last one, or the drive of the temporary folder has
                         less free space than they name; otherwise it does
                         nothing and gives 0. It cleans the saved selection
                         and keeps files changed in the last 24 hours, or
                         longer as the settings say. No --only, --all,
                         --older-than, --dry-run or --if-free-below with it.
  --if-free-below GB     clean: only when the drive of the temporary folder
                         has less than GB free (GB of 1,073,741,824 bytes);
                         otherwise do nothing and give 0
  --low-space GB         schedule: also clean when free space on the drive of
                         the temporary folder falls below GB (of 1024^3
                         bytes); 0 turns this off
  --json                 print one JSON document
  -q, --quiet            print nothing but warnings and errors
  -h, --help             this text
  --version              the version

Exit status:
  0    done; files in use that were skipped, administrator categories skipped
       for a standard user and the recycle bin off Windows still give 0
  1    any other failure, a scheduled task the system refused among them
  2    a word of the command line cannot be used
  3    a category was refused by the safety rules
  4    another clean run is under way (in the window or another tidora-cli)
  130  stopped by Ctrl+C or the console's close; what was done is logged
)";
}

} // namespace tidora::cli
