// Who is offered the restart as administrator, and what the restart passes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/admin_notice.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/system_kind.h"
#include "platform/window.h"

namespace tidora {
namespace {

using platform::AdminToken;
using platform::ElevatedStart;

// The answer rests on two inputs, the shell's administrator check and the kind of token the
// process holds. The restart is recommended for one pair only, no administrator by the check and a
// limited administrator's token.
TEST(AdminNotice, OnlyAnAdministratorsLimitedTokenIsOfferedTheRestart) {
    struct Case {
        bool admin;
        AdminToken token;
        AdminNotice expected;
    };
    // The two answers of the check and the three tokens make six pairs, and each has a row. A true
    // check gives none whatever the token is.
    const Case cases[] = {
        {false, AdminToken::limited_administrator, AdminNotice::recommend_relaunch},
        // The prompt would ask for another account's password.
        {false, AdminToken::standard_user, AdminNotice::categories_skipped},
        // Elevated, although the shell's check says otherwise: nothing to gain.
        {false, AdminToken::full_administrator, AdminNotice::none},
        {true, AdminToken::full_administrator, AdminNotice::none},
        {true, AdminToken::limited_administrator, AdminNotice::none},
        {true, AdminToken::standard_user, AdminNotice::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(admin_notice(c.admin, c.token), c.expected)
            << "admin " << c.admin << ", token " << static_cast<int>(c.token);
}

// The rows serve two tests: one compares the quoted text exactly, the other has Windows split it
// again. A row added here must hold for both.
struct ParametersCase {
    const char* name;
    std::vector<std::string> arguments; // argument 0 first
    std::string parameters;
};

const std::vector<ParametersCase> PARAMETERS_CASES = {
    {"program_alone", {R"(C:\Program Files\Tidora\tidora.exe)"}, ""},
    {"nothing_at_all", {}, ""},
    {"one_argument", {"tidora.exe", "--lang"}, R"("--lang")"},
    {"spaces", {"tidora", R"(C:\My Files\x)", "two words"}, R"("C:\My Files\x" "two words")"},
    {"quotes", {"tidora", R"(say "hi")"}, R"("say \"hi\"")"},
    {"trailing_backslash", {"tidora", R"(C:\Temp\)"}, R"("C:\Temp\\")"},
    {"backslashes_before_a_quote", {"tidora", R"(a\\"b\)"}, R"("a\\\\\"b\\")"},
    {"empty_argument", {"tidora", "", "x"}, R"("" "x")"},
};

TEST(RelaunchParameters, PassOnlyTheProgramsOwnArgumentsQuoted) {
    for (const ParametersCase& c : PARAMETERS_CASES)
        EXPECT_EQ(relaunch_parameters(c.arguments), c.parameters) << c.name;
}

TEST(RelaunchParameters, ComeBackAsTheArgumentsThroughCommandLineToArgvW) {
    if (!platform::IS_WINDOWS)
        GTEST_SKIP() << "CommandLineToArgvW exists on Windows only";
    for (const ParametersCase& c : PARAMETERS_CASES) {
        // Without an argument 0 there is nothing to skip, and begin() + 1 below would go past the
        // end.
        if (c.arguments.empty())
            continue;
        // The started copy's line: the shell puts the program's name first.
        const std::string line =
            R"("C:\Program Files\Tidora\tidora.exe" )" + relaunch_parameters(c.arguments);
        std::optional<std::vector<std::string>> read_back =
            platform::split_windows_command_line(line);
        ASSERT_TRUE(read_back.has_value()) << c.name;
        // Argument 0 of the row is replaced by the full program path, since that is what the line
        // above starts with.
        std::vector<std::string> expected(c.arguments.begin() + 1, c.arguments.end());
        expected.insert(expected.begin(), R"(C:\Program Files\Tidora\tidora.exe)");
        EXPECT_EQ(*read_back, expected) << c.name;
    }
}

struct LaunchCall {
    std::string file, parameters;
    platform::NativeWindow owner;
};

TEST(RelaunchAsAdmin, AsksForTheProgramWithItsArgumentsOwnedByTheWindow) {
    std::vector<LaunchCall> calls;
    // Makes a launcher that records its call and gives a fixed answer, so no prompt appears. The
    // inner lambda holds the answer by value because it outlives the outer call, and the calls by
    // reference so that the test sees them.
    auto launch = [&](ElevatedStart answer) {
        return [&calls, answer](const std::string& file, const std::string& parameters,
                                platform::NativeWindow owner) {
            calls.push_back({file, parameters, owner});
            return answer;
        };
    };
    if (!platform::IS_WINDOWS) {
        // The launcher would answer started, so failed together with an empty call list shows that
        // it was never asked.
        EXPECT_EQ(relaunch_as_admin(launch(ElevatedStart::started), 0x1234), ElevatedStart::failed);
        EXPECT_TRUE(calls.empty());
        return;
    }
    for (ElevatedStart answer :
         {ElevatedStart::started, ElevatedStart::declined, ElevatedStart::failed}) {
        // Cleared for each answer so that the count below means one launch per request. The last
        // round leaves its call in the list for the checks after the loop.
        calls.clear();
        EXPECT_EQ(relaunch_as_admin(launch(answer), 0x1234), answer);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].file, platform::executable_path());
        EXPECT_EQ(calls[0].owner, platform::NativeWindow{0x1234});
        EXPECT_EQ(calls[0].parameters, relaunch_parameters(platform::command_line_arguments()));
    }
    // Argument 0 is not passed again: the program's own path is not among
    // the parameters the shell is given.
    std::optional<std::vector<std::string>> passed =
        platform::split_windows_command_line("tidora " + calls[0].parameters);
    ASSERT_TRUE(passed.has_value());
    const std::vector<std::string> own = platform::command_line_arguments();
    // Both ranges below start at begin() + 1, which needs at least the program's own name.
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(passed->size(), own.size());
    EXPECT_EQ(std::vector<std::string>(passed->begin() + 1, passed->end()),
              std::vector<std::string>(own.begin() + 1, own.end()));
}

TEST(AdminToken, OffWindowsNoElevationIsOfferedOrStarted) {
    if (platform::IS_WINDOWS)
        GTEST_SKIP() << "checks the neutral answers off Windows";
    EXPECT_EQ(platform::admin_token(), AdminToken::standard_user);
    EXPECT_EQ(platform::start_elevated("/bin/true", "", 0), ElevatedStart::failed);
}

} // namespace
} // namespace tidora
