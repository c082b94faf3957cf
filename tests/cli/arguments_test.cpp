/*
 * Checks how the words of a command line become either Options or a UsageError, the two
 * alternatives of the variant that parse_arguments returns. Most cases are written as one string,
 * which words() splits before parsing. Durations are tested by themselves first, then accepted
 * lines, then refused ones with the word each error must name. Category keys take a second step:
 * parsing accepts an unknown key, and check_keys compares it with the keys that exist.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tidora::cli {
namespace {

// Splits at whitespace and knows no quoting, so an argument that is empty or holds a space or line
// break cannot be written this way. An empty line gives an empty vector, a call without arguments.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

// Days count as 24 hours, so 7d is 168 and 365d meets the limit of 8760 exactly, while 366d would
// be 8784. Zero may stand without a unit, but 36 may not. The twenty-digit number must be refused
// rather than wrap into the valid range.
TEST(CliDuration, HoursAndDaysUpToAYear) {
    const struct {
        const char* text;
        std::optional<int> hours;
    } cases[] = {
        {"0", 0},
        {"36h", 36},
        {"7d", 168},
        {"0h", 0},
        {"0d", 0},
        {"8760h", 8760},
        {"365d", 8760},
        {"8761h", std::nullopt},
        {"366d", std::nullopt},
        {"", std::nullopt},
        {"h", std::nullopt},
        {"36", std::nullopt},
        {"-1h", std::nullopt},
        {"+1h", std::nullopt},
        {"1.5d", std::nullopt},
        {"1 d", std::nullopt},
        {"36H", std::nullopt},
        {"1w", std::nullopt},
        {"99999999999999999999h", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_duration_hours(c.text), c.hours) << "'" << c.text << "'";
}

TEST(CliArguments, ReadsEachCommandWithItsOptions) {
    auto parsed = parse_arguments(words("clean --only user_temp,prefetch --older-than=7d --json"));
    // The message after << is evaluated only when the assertion fails, so std::get<UsageError>
    // does not throw on a line that parsed.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    Options options = std::get<Options>(parsed);
    EXPECT_EQ(options.command, Command::clean);
    EXPECT_EQ(options.only, (std::vector<std::string>{"user_temp", "prefetch"}));
    EXPECT_EQ(options.older_than_hours, 168);
    EXPECT_TRUE(options.json);
    EXPECT_FALSE(options.quiet);

    options = std::get<Options>(parse_arguments(words("clean --dry-run --largest 20 --all -q")));
    // --dry-run turns a clean into a preview through effective_command(), which callers must ask
    // to learn what will run.
    EXPECT_EQ(options.effective_command(), Command::preview);
    EXPECT_EQ(options.largest, 20u);
    EXPECT_TRUE(options.all);
    EXPECT_TRUE(options.quiet);

    options = std::get<Options>(parse_arguments(words("scan")));
    EXPECT_EQ(options.command, Command::scan);
    EXPECT_TRUE(options.only.empty());
    EXPECT_FALSE(options.all);
    // No value means the option was not given, which differs from an explicit 0.
    EXPECT_EQ(options.older_than_hours, std::nullopt);

    options = std::get<Options>(parse_arguments(words("clean --scheduled --json -q")));
    EXPECT_TRUE(options.scheduled);
    EXPECT_EQ(options.effective_command(), Command::clean);
    options = std::get<Options>(parse_arguments(words("clean --if-free-below=12 --only wer")));
    EXPECT_EQ(options.if_free_below_gb, 12);
    EXPECT_FALSE(options.scheduled);

    // Help and version win wherever they stand.
    EXPECT_EQ(std::get<Options>(parse_arguments(words("clean --bogus --help"))).command,
              Command::help);
    EXPECT_EQ(std::get<Options>(parse_arguments(words("--version"))).command, Command::version);
}

// An option lacking its value is named itself, whereas an unusable value is named in its place:
// --older-than against 8761h. Beside --scheduled, the other option is named in either order.
TEST(CliArguments, AWordThatCannotBeUsedIsNamed) {
    const struct {
        const char* line;
        const char* word;
    } cases[] = {
        {"", ""},
        {"sweep", "sweep"},
        {"clean --force", "--force"},
        {"clean extra", "extra"},
        {"clean --only", "--only"},
        {"clean --only a,,b", "a,,b"},
        {"clean --only a --only b", "--only"},
        {"clean --only a --all", "--all"},
        {"clean --older-than 8761h", "8761h"},
        {"clean --older-than", "--older-than"},
        {"scan --largest 5", "--largest"},
        {"preview --largest 0", "0"},
        {"preview --largest -3", "-3"},
        {"preview --dry-run", "--dry-run"},
        {"list --all", "--all"},
        {"list --older-than 1d", "--older-than"},
        {"scan --json=yes", "--json=yes"},
        // A scheduled clean takes its categories, ages and moment from the settings.
        {"clean --scheduled --only user_temp", "--only"},
        {"clean --all --scheduled", "--all"},
        {"clean --scheduled --older-than 1d", "--older-than"},
        {"clean --scheduled --dry-run", "--dry-run"},
        {"clean --scheduled --if-free-below 5", "--if-free-below"},
        {"scan --scheduled", "--scheduled"},
        {"clean --scheduled=yes", "--scheduled=yes"},
        {"preview --if-free-below 5", "--if-free-below"},
        {"clean --if-free-below 0", "0"},
        {"clean --if-free-below 1048577", "1048577"},
        {"clean --if-free-below 2.5", "2.5"},
        {"clean --if-free-below", "--if-free-below"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_arguments(words(c.line));
        // ASSERT leaves the test here, since std::get on the next line would throw if the line had
        // parsed.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.line;
        const UsageError& error = std::get<UsageError>(parsed);
        EXPECT_EQ(error.word, c.word) << c.line;
        EXPECT_EQ(error.message.find('\n'), std::string::npos) << c.line;
        // Searching for an empty word succeeds in every message and would prove nothing.
        if (*c.word != '\0') {
            EXPECT_NE(error.message.find(c.word), std::string::npos) << error.message;
        }
    }
}

TEST(CliArguments, AnErrorStaysOneLineWhateverTheWordHolds) {
    // Passed as a vector because words() would split the second argument at its line break and
    // space. The line break and the escape character each become one question mark; the printable
    // [2J stays.
    auto parsed = parse_arguments({"clean", "--x\nsecond line\x1b[2J"});
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(std::get<UsageError>(parsed).message,
              "tidora-cli: unknown option '--x?second line?[2J'; try 'tidora-cli --help'");
}

TEST(CliArguments, UnknownCategoryKeysAreNamed) {
    const Options options = std::get<Options>(parse_arguments(words("scan --only prefetch,tmp")));
    const std::optional<UsageError> error = check_keys(options, {"user_temp", "prefetch"});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->word, "tmp");
    EXPECT_EQ(check_keys(options, {"tmp", "prefetch"}), std::nullopt);
}

TEST(CliArguments, TheHelpNamesEveryExitCode) {
    const std::string help = help_text();
    // The line break and the spaces around each number keep 1 from being found in 130.
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  130 "})
        EXPECT_NE(help.find(code), std::string::npos) << code;
}

} // namespace
} // namespace tidora::cli
