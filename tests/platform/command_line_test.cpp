// Arguments quoted for a Windows command line come back unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/elevation.h"
#include "platform/system_kind.h"
#include "platform/window.h"

namespace tidora::platform {
namespace {

// Two tests walk the same table: one compares the quoted text directly, the other sends each
// argument through Windows and back. The name only labels a failing row.
struct QuotingCase {
    const char* name;
    std::string argument;
    std::string quoted;
};

// Backslashes are doubled only where a quote follows them, be it one inside the argument or the
// closing one. In a\"b the single backslash becomes two and the quote adds its own, which makes
// three; with two backslashes it is four plus one, so five. The backslashes of \\server\share\x
// stand before ordinary characters and stay as they are.
const std::vector<QuotingCase> QUOTING_CASES = {
    {"plain", "tidora", R"("tidora")"},
    {"spaces", R"(C:\Program Files\Tidora\bin\tidora.exe)",
     R"("C:\Program Files\Tidora\bin\tidora.exe")"},
    {"quotes", R"(say "hi" twice)", R"("say \"hi\" twice")"},
    {"trailing_backslash", R"(C:\Temp\)", R"("C:\Temp\\")"},
    {"two_trailing_backslashes", R"(C:\Temp\\)", R"("C:\Temp\\\\")"},
    {"backslash_before_quote", R"(a\"b)", R"("a\\\"b")"},
    {"two_backslashes_before_quote", R"(a\\"b)", R"("a\\\\\"b")"},
    {"backslashes_inside", R"(\\server\share\x)", R"("\\server\share\x")"},
    {"empty", "", R"("")"},
    {"only_a_quote", "\"", R"("\"")"},
    {"non_ascii", "Größe ä", "\"Größe ä\""},
};

TEST(CommandLine, QuotesEachArgumentForWindows) {
    for (const QuotingCase& c : QUOTING_CASES)
        EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.name;
}

TEST(CommandLine, JoinsQuotedArgumentsWithSingleSpaces) {
    EXPECT_EQ(windows_command_line({R"(C:\Tidora\tidora.exe)", "two words", ""}),
              R"("C:\Tidora\tidora.exe" "two words" "")");
    // No arguments give an empty line, while one empty argument, as in the call above, still gives
    // a pair of quotes. Without the pair it would vanish when the line is split.
    EXPECT_EQ(windows_command_line({}), "");
}

TEST(CommandLine, EveryArgumentComesBackUnchangedThroughCommandLineToArgvW) {
    if (!IS_WINDOWS)
        GTEST_SKIP() << "CommandLineToArgvW exists on Windows only";
    std::vector<std::string> arguments;
    for (const QuotingCase& c : QUOTING_CASES)
        arguments.push_back(c.argument);
    // The parameters follow the program's own name, as in the started copy.
    const std::string line =
        R"("C:\Program Files\Tidora\tidora.exe" )" + windows_command_line(arguments);
    std::optional<std::vector<std::string>> read_back = split_windows_command_line(line);
    ASSERT_TRUE(read_back.has_value());
    // The loop below reads up to index arguments.size(), so a wrong count has to end the test
    // here. The extra element is the program's name at index 0, which shifts argument i to i + 1.
    ASSERT_EQ(read_back->size(), arguments.size() + 1);
    EXPECT_EQ((*read_back)[0], R"(C:\Program Files\Tidora\tidora.exe)");
    for (std::size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ((*read_back)[i + 1], arguments[i]) << QUOTING_CASES[i].name;
}

TEST(CommandLine, OffWindowsNothingIsReadBackOrStarted) {
    if (IS_WINDOWS)
        GTEST_SKIP() << "checks the neutral answers off Windows";
    // This line would split into two arguments on Windows, so the empty answer comes from the
    // system and not from the input.
    EXPECT_EQ(split_windows_command_line(R"("a" "b")"), std::nullopt);
    EXPECT_EQ(shell_execute("runas", "/bin/true", ""), 0);
    EXPECT_EQ(windows_build_number(), 0u);
    EXPECT_EQ(monitor_work_area(1), std::nullopt);
    EXPECT_TRUE(display_monitors().empty());
}

} // namespace
} // namespace tidora::platform
