#include "engine/exclusions.h"

#include <algorithm>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace tidora {
namespace {

constexpr bool WIN = platform::IS_WINDOWS;

struct NormalCase {
    const char* path;
    const char* posix;
    const char* windows;
};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(NormalFormTest, FollowsTheLexicalRulesOfTheSystem) {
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
        const bool ends_in_separator = text.back() == '/' || (WIN && text.back() == '\\');
        const std::string joined =
            (WIN && text == "C:") || ends_in_separator ? text + "Name" : text + separator + "Name";
        EXPECT_EQ(join_normal(normal_form(folder), "Name"), normal_form(joined)) << folder;
    }
}

struct ExclusionCase {
    const char* path;
    ExclusionList exclusions;
    bool posix;
    bool windows;
};

TEST(ExclusionTest, ProtectsEntriesAndWhatLiesBeneathThem) {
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
        EXPECT_EQ(ExclusionMatcher(c.exclusions).matches(c.path), expected) << "path: " << c.path;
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
        EXPECT_EQ(normal_form("C:/" + upper + "x"), "c:\\" + lower + "x") << upper;
        const ExclusionList by_upper = {"C:/Daten/" + upper + "/keep"};
        const ExclusionList by_lower = {"C:/Daten/" + lower + "/keep"};
        const std::string upper_path = "C:\\Daten\\" + upper + "\\keep\\a.txt";
        const std::string lower_path = "C:\\Daten\\" + lower + "\\keep\\a.txt";
        EXPECT_TRUE(is_excluded(lower_path, by_upper)) << upper;
        EXPECT_TRUE(is_excluded(upper_path, by_lower)) << upper;
        EXPECT_TRUE(ExclusionMatcher(by_upper).matches(lower_path)) << upper;
        EXPECT_TRUE(ExclusionMatcher(by_lower).matches(upper_path)) << upper;
        // The walks join listed names to a folder's normal form one by one.
        EXPECT_EQ(join_normal("c:\\daten", upper), "c:\\daten\\" + lower) << upper;
    }
}

} // namespace
} // namespace tidora
