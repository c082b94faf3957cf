/*
 * Checks how paths are normalised and when an exclusion protects one, mostly with tables that hold
 * one expected result for POSIX and one for Windows. Calls without a path style are compared with
 * the column of the running system, calls with one can check both rules anywhere. The tests build
 * on each other: the normal form, then the comparison of a path with a list, then the matcher the
 * walks use, which must agree with the plain comparison. After that come the expansion of entries
 * and, on a real tree with links, the listing and the clean together.
 */
#include "engine/exclusions.h"

#include <algorithm>
#include <string_view>

#include <gtest/gtest.h>

#include "core/messages.h"
#include "engine/clean.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/system_kind.h"
#include "tests/engine/test_environment.h"
#include "tests/engine/test_tree.h"
#include "tests/platform/links.h"

namespace tidora {
namespace {

// Picks the expected column for calls that take no path style and so follow the running system.
constexpr bool WIN = platform::IS_WINDOWS;

// The same input with its normal form under each rule. Only the Windows form folds case and turns
// slashes into backslashes.
struct NormalCase {
    const char* path;
    const char* posix;
    const char* windows;
};

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there, pass as
    // smaller than 0x80 and make every text look like ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(NormalFormTest, FollowsTheLexicalRulesOfTheSystem) {
    // A ".." removes the name before it, stays when a relative path has none left ("a/../../b"
    // gives "../b") and vanishes at the root. On Windows a drive or share root keeps its last
    // backslash, since "c:\" is the root and "c:" the drive's current folder. Under POSIX a
    // backslash is an ordinary character, so such paths come back unchanged. The byte 0xFF is not
    // valid UTF-8 and has to pass through untouched.
    const NormalCase cases[] = {
        {"/a/b/../c/./d//", "/a/c/d", "\\a\\c\\d"},
        {"a/../../b", "../b", "..\\b"},
        {"/..", "/", "\\"},
        {"/", "/", "\\"},
        {"", ".", "."},
        {"./", ".", "."},
        {"//a", "/a", "\\\\a"},
        {"C:/Users/Max/", "C:/Users/Max", "c:\\users\\max"},
        {"C:/", "C:", "c:\\"},
        {"C:", "C:", "c:"},
        {"C:\\a\\..\\b", "C:\\a\\..\\b", "c:\\b"},
        {"C:\\..\\x", "C:\\..\\x", "c:\\x"},
        {"\\\\Server\\Share\\dir\\..\\x", "\\\\Server\\Share\\dir\\..\\x", "\\\\server\\share\\x"},
        {"\\\\Server\\Share\\", "\\\\Server\\Share\\", "\\\\server\\share\\"},
        {"//server/share/..", "/server", "\\\\server\\share\\"},
        {"MÄX/Ölig/ÉTÉ", "MÄX/Ölig/ÉTÉ", "mäx\\ölig\\été"},
        {"a\xff/B", "a\xff/B", "a\xff\\b"},
    };
    for (const NormalCase& c : cases) {
        EXPECT_EQ(normal_form(c.path), WIN ? c.windows : c.posix) << "path: " << c.path;
        // Both rules on every system; letters beyond ASCII fold only where
        // the system folds them.
        EXPECT_EQ(normal_form(c.path, PathStyle::posix), c.posix) << "path: " << c.path;
        if (WIN || is_ascii(c.path)) {
            EXPECT_EQ(normal_form(c.path, PathStyle::windows), c.windows) << "path: " << c.path;
        }
    }
}

TEST(NormalFormTest, JoiningANameMatchesNormalisingTheJoinedPath) {
    const char* folders[] = {"/", "/a/b/", "a/../..", ".", "x/./y", "C:/", "C:\\Data\\", "C:"};
    const std::string separator(1, platform::PATH_SEPARATOR);
    for (const char* folder : folders) {
        // Joined as the system joins paths: no second separator after one
        // that ends the folder ("/" + "\\Name" would name a share on Windows).
        const std::string text = folder;
        // Reads the last character, so no folder in the list may be empty. A backslash ends a
        // folder only on Windows; elsewhere it belongs to the name.
        const bool ends_in_separator = text.back() == '/' || (WIN && text.back() == '\\');
        // On Windows "C:" takes no separator either: "C:Name" lies in the drive's current folder,
        // "C:\Name" in its root, and they must not be confused.
        const std::string joined =
            (WIN && text == "C:") || ends_in_separator ? text + "Name" : text + separator + "Name";
        // The short way, adding one name to a finished normal form, must equal normalising the
        // whole path. For "a/../.." the normal form is "..", so on POSIX both sides have to give
        // "../Name".
        EXPECT_EQ(join_normal(normal_form(folder), "Name"), normal_form(joined)) << folder;
    }
}

// A path, the list it is tested against and whether the list protects it under each rule.
struct ExclusionCase {
    const char* path;
    ExclusionList exclusions;
    bool posix;
    bool windows;
};

TEST(ExclusionTest, ProtectsEntriesAndWhatLiesBeneathThem) {
    // A match has to end at a separator: "/tmp/keep" covers "/tmp/keep/a.log" but neither
    // "/tmp/keeper" nor its own parent "/tmp". An empty path or entry matches nothing, and an
    // empty entry does not stop the search through the rest. Under POSIX "C:\Temp" equals itself
    // as plain text, yet "C:\Temp\x" is not beneath it, as the backslash separates nothing there.
    const ExclusionCase cases[] = {
        {"/tmp/a", {}, false, false},
        {"", {"/"}, false, false},
        {"/a", {""}, false, false},
        {"/x/y", {"", "/x"}, true, true},
        {"/tmp/keep", {"/tmp/keep"}, true, true},
        {"/tmp/keep/a.log", {"/tmp/keep"}, true, true},
        {"/tmp/keeper", {"/tmp/keep"}, false, false},
        {"/tmp", {"/tmp/keep"}, false, false},
        {"/b/c", {"/a/../b"}, true, true},
        {"/b/c", {"/b/"}, true, true},
        {"/bc", {"/b/"}, false, false},
        {"/anything/at/all", {"/"}, true, true},
        {"/tmp/keep/a", {"/Tmp/Keep"}, false, true},
        {"/tmp/keep/a", {"/nope", "/tmp//keep/."}, true, true},
        {"C:\\Users\\max\\appdata\\local\\temp\\keep\\a.txt",
         {"C:/Users/Max/AppData/Local/Temp/keep"},
         false,
         true},
        {"C:\\TempFiles\\x", {"C:\\Temp"}, false, false},
        {"C:\\Temp", {"C:\\Temp"}, true, true},
        {"C:\\Temp\\x", {"C:\\Temp"}, false, true},
        {"C:\\b\\c", {"C:\\a\\..\\b"}, false, true},
        {"C:\\b\\c", {"C:\\b\\"}, false, true},
        {"C:\\x\\y", {"C:/"}, false, true},
        {"D:\\x", {"C:/"}, false, false},
        {"\\\\SRV\\share\\x", {"\\\\srv\\Share"}, false, true},
        {"\\\\srv\\shared\\x", {"\\\\srv\\share"}, false, false},
    };
    for (const ExclusionCase& c : cases) {
        const bool expected = WIN ? c.windows : c.posix;
        EXPECT_EQ(is_excluded(c.path, c.exclusions), expected) << "path: " << c.path;
        // The walks' matcher passes over the entries that are not complete
        // paths here (C:\Temp on POSIX, /tmp/keep on Windows) and agrees on the rest.
        ExclusionList complete;
        std::copy_if(c.exclusions.begin(), c.exclusions.end(), std::back_inserter(complete),
                     [](const std::string& entry) { return is_complete_path(entry); });
        EXPECT_EQ(ExclusionMatcher(c.exclusions).matches(c.path), is_excluded(c.path, complete))
            << "path: " << c.path;
        // Both columns are checked on either system. The rows are pure ASCII, so no row has to be
        // left out for its case folding.
        EXPECT_EQ(is_excluded(c.path, c.exclusions, PathStyle::posix), c.posix) << c.path;
        EXPECT_EQ(is_excluded(c.path, c.exclusions, PathStyle::windows), c.windows) << c.path;
    }
}

// Letters beyond Latin-1 whose two cases differ: Latin Extended Additional,
// a digraph, a full-width letter and Armenian.
TEST(ExclusionTest, OnWindowsEveryLetterFoldsAsTheSystemFoldsIt) {
    if (!WIN) {
        GTEST_SKIP() << "case folds only under the Windows rule";
    }
    struct Letter {
        const char* upper;
        const char* lower;
    };
    const Letter letters[] = {
        {"Ạ", "ạ"},   // U+1EA0
        {"Ǆ", "ǆ"},   // U+01C4
        {"Ａ", "ａ"}, // U+FF21
        {"Ա", "ա"},   // U+0531
        {"Ä", "ä"},   // U+00C4
    };
    for (const Letter& letter : letters) {
        const std::string upper = letter.upper;
        const std::string lower = letter.lower;
        // The letter is followed by another one, so it has to fold in the middle of a name too.
        EXPECT_EQ(normal_form("C:/" + upper + "x"), "c:\\" + lower + "x") << upper;
        const ExclusionList by_upper = {"C:/Daten/" + upper + "/keep"};
        const ExclusionList by_lower = {"C:/Daten/" + lower + "/keep"};
        const std::string upper_path = "C:\\Daten\\" + upper + "\\keep\\a.txt";
        const std::string lower_path = "C:\\Daten\\" + lower + "\\keep\\a.txt";
        // Tested in both directions, since folding just the path or just the entry would pass one
        // of them and fail the other.
        EXPECT_TRUE(is_excluded(lower_path, by_upper)) << upper;
        EXPECT_TRUE(is_excluded(upper_path, by_lower)) << upper;
        EXPECT_TRUE(ExclusionMatcher(by_upper).matches(lower_path)) << upper;
        EXPECT_TRUE(ExclusionMatcher(by_lower).matches(upper_path)) << upper;
        // The walks join listed names to a folder's normal form one by one.
        EXPECT_EQ(join_normal("c:\\daten", upper), "c:\\daten\\" + lower) << upper;
    }
}

TEST(ExclusionTest, OnlyCompletePathsNameOnePlace) {
    struct Case {
        const char* path;
        bool posix;
        bool windows;
    };
    // Complete means that the path leads to one place whatever the current folder or drive is.
    // "C:keep" depends on the drive's current folder and "\keep" on the current drive, and
    // "\\server" lacks a share. "~/keep" does not count before it is expanded.
    // "//server/share/keep" is complete under both rules, as a rooted path on POSIX and as a share
    // on Windows.
    const Case cases[] = {
        {"/", true, false},
        {"/tmp/keep", true, false},
        {"keep", false, false},
        {"./keep", false, false},
        {"../keep", false, false},
        {"", false, false},
        {"~/keep", false, false},
        {"C:/Users/Max", false, true},
        {"c:\\", false, true},
        {"C:", false, false},
        {"C:keep", false, false},
        {"\\keep", false, false},
        {"\\\\server\\share", false, true},
        {"//server/share/keep", true, true},
        {"\\\\server", false, false},
        {"\\\\server\\", false, false},
        {"\\\\?\\C:\\keep", false, false},
        {"//./C:/keep", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_complete_path(c.path, PathStyle::posix), c.posix) << c.path;
        EXPECT_EQ(is_complete_path(c.path, PathStyle::windows), c.windows) << c.path;
    }
}

// An entry is expanded as a category's folder is; one that stays relative or
// keeps a reference to a variable that is not set protects nothing and is
// named, once, in the line a scan or clean starts with.
TEST(ExclusionTest, EntriesAreExpandedAndThoseThatCanNeverMatchAreNamed) {
    set_language("en");
    const std::string base = WIN ? "C:\\Data" : "/data";
    // One variable gets a value and the other is made absent, so a variable of that name on the
    // machine cannot change the result.
    const test::ScopedEnvironment environment{{"TIDORA_TEST_BASE", base},
                                              {"TIDORA_TEST_UNSET", std::nullopt}};
    // Off Windows one reference is written with braces and the other without, so both spellings
    // are met.
    const std::string set = WIN ? "%TIDORA_TEST_BASE%" : "${TIDORA_TEST_BASE}";
    const std::string unset = WIN ? "%TIDORA_TEST_UNSET%" : "$TIDORA_TEST_UNSET";
    const std::string home = platform::home_folder();
    struct Case {
        std::string entry;
        std::optional<std::string> usable; // nothing: it can never match
    };
    // Expansion replaces the reference and leaves the rest as written: on Windows the first row
    // becomes "C:\Data/keep" with its forward slash. An entry is unusable wherever the unset
    // variable stands in it, at the start or further on.
    const std::vector<Case> cases = {
        {set + "/keep", base + "/keep"},
        {base + "/keep", base + "/keep"},
        {"~/keep", home + "/keep"},
        {"keep", std::nullopt},
        {unset + "/keep", std::nullopt},
        {base + "/" + unset, std::nullopt},
        {WIN ? "C:keep" : "./keep", std::nullopt},
        {WIN ? "\\keep" : "../keep", std::nullopt},
    };
    ExclusionList all{""}; // an empty entry names nothing and is not worth a word
    ExclusionList never;
    for (const Case& c : cases) {
        EXPECT_EQ(usable_exclusion(c.entry), c.usable) << c.entry;
        const std::string inside = base + "/keep/a.txt";
        // The matcher gets the raw entry and has to expand it itself. The test for a value comes
        // first, because an unusable entry has nothing to read.
        EXPECT_EQ(ExclusionMatcher({c.entry}).matches(inside),
                  c.usable && is_excluded(inside, {*c.usable}))
            << c.entry;
        all.push_back(c.entry);
        if (!c.usable) {
            never.push_back(c.entry);
        }
    }
    all.push_back("keep"); // twice in the file, once in the line
    // The names keep the order of the list, each appears once, and the empty entry at its start is
    // missing.
    EXPECT_EQ(unusable_exclusions(all), never);
    std::string names;
    for (const std::string& entry : never) {
        // The parentheses are needed: the choice is between an opening quote and a comma with an
        // opening quote, and the entry with its closing quote follows in both cases.
        names += (names.empty() ? "\"" : ", \"") + entry + "\"";
    }
    EXPECT_EQ(unusable_exclusions_line(all),
              "Exclusions that can never match are ignored (not a complete path, or a variable "
              "that is not set): " +
                  names);
    // With nothing to name the line is empty, and an empty entry alone does not bring it about.
    EXPECT_EQ(unusable_exclusions_line({base + "/keep", ""}), "");
    set_language("de");
}

// A folder chooser may return a link's name: an exclusion spelt through a
// link into the temporary folder, or through a link to it, keeps what it
// names in the preview and in the clean alike.
TEST(ExclusionTest, AnExclusionThroughALinkKeepsWhereTheLinkLeads) {
    test::TempTree tree;
    const test::fs::path temp = tree / "temp";
    test::write_file(temp / "keep/inside.txt", 10);
    test::write_file(temp / "keep/deeper/inside.txt", 20);
    test::write_file(temp / "go.txt", 40);
    test::fs::create_directories(tree / "home");
    // The links lie beside the temporary folder, not in it, so the clean never meets them. ASSERT,
    // since the cases below mean nothing without them.
    ASSERT_TRUE(test::make_link(temp, tree / "home" / "temp_link", true));
    ASSERT_TRUE(test::make_link(temp / "keep", tree / "home" / "keep_link", true));
    struct Case {
        const char* exclusion; // below the tree
        bool temp_kept_whole;
    };
    // Three spellings lead to the folder keep, one of them with a "." and a closing slash. The
    // fourth leads to the temporary folder itself, so nothing at all may go.
    for (const Case& c : {Case{"home/temp_link/keep", false}, Case{"home/keep_link", false},
                          Case{"home/temp_link/./keep/", false}, Case{"home/temp_link", true}}) {
        SCOPED_TRACE(c.exclusion);
        // Written anew in each round, because the clean of the round before may have deleted it.
        test::write_file(temp / "go.txt", 40);
        const ExclusionList exclusions{test::utf8(tree / c.exclusion)};
        std::vector<std::string> listed;
        // The listing comes before the clean, while go.txt is still there, so both are judged on
        // the same tree.
        list_deletable_files(
            test::utf8(temp),
            [&](const DeletableFile& file) {
                // Cut down to the part below the temporary folder, so the result can be compared
                // with a plain "go.txt".
                listed.push_back(platform::path_to_utf8(
                    platform::path_from_utf8(file.path).lexically_relative(temp)));
            },
            {}, exclusions);
        EXPECT_EQ(listed, c.temp_kept_whole ? std::vector<std::string>{}
                                            : std::vector<std::string>{"go.txt"});

        const CleanResult result = clean_folder_contents(test::utf8(temp), {}, exclusions);
        EXPECT_EQ(result.deleted, c.temp_kept_whole ? 0u : 1u);
        EXPECT_EQ(test::fs::exists(temp / "go.txt"), c.temp_kept_whole);
        // The sizes show that the files kept their content and not merely their names. A failed
        // read would not give 10 and 20 bytes.
        EXPECT_EQ(test::read_file(temp / "keep/inside.txt").size(), 10u);
        EXPECT_EQ(test::read_file(temp / "keep/deeper/inside.txt").size(), 20u);
    }
    // Without the exclusion the same folder goes: the link is what kept it.
    clean_folder_contents(test::utf8(temp), {}, {});
    EXPECT_FALSE(test::fs::exists(temp / "keep"));
    // One link in this folder still leads to the temporary folder, so it is removed without
    // following links.
    test::remove_without_following(tree / "home");
}

} // namespace
} // namespace tidora
