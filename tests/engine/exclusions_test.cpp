#include "engine/exclusions.h"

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
    }
}

} // namespace
} // namespace tidora
