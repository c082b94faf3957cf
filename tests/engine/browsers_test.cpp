// The browsers' caches: which folders the browsers' own lists lead to, in
// this system's layout, and what a list that cannot be trusted leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "browser_trees.h"
#include "core/messages.h"
#include "core/visible_text.h"
#include "engine/browsers.h"
#include "engine/exclusions.h"
#include "test_tree.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;
using test::BrowserTree;
using test::TempTree;
using test::write_file;

// Keeps the order and repeats of the found folders, so comparing the result with an expected list
// also checks the order and that no folder is named twice.
std::vector<std::string> paths_of(const FoundFolders& found) {
    std::vector<std::string> paths;
    for (const CategoryFolder& folder : found.folders)
        paths.push_back(folder.path);
    return paths;
}

// Takes the first list by value and appends to that copy, so the caller's lists stay as they were
// and calls can be nested to join more than two.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// True only for a path strictly below the folder: the folder itself is ruled out by the first
// comparison. Both sides go through normal_form, so two spellings of one path don't decide the
// answer.
bool inside(const std::string& path, const fs::path& folder) {
    const std::string normal_folder = normal_form(BrowserTree::utf8(folder));
    const std::string normal_path = normal_form(path);
    return normal_path != normal_folder && covers(normal_folder, normal_path);
}

// The members are built in the order they are declared, so tree must stay above browsers, whose
// paths start at tree.root(). BrowserTree only works out paths; a test has to call make_chrome or
// make_firefox before there is anything on disk. The language is set before each test because the
// warnings are compared with texts from t().
class BrowsersTest : public ::testing::Test {
protected:
    void SetUp() override { set_language("en"); }
    TempTree tree;
    BrowserTree browsers{tree.root()};
};

// Runs the whole path for both browsers: the lists lead to folders, and each folder's in_use leads
// back to the matching callback in places. Every question is recorded in asked, so the test can
// see when a browser was asked, in what order and about which folder.
TEST_F(BrowsersTest, NamesExactlyTheCachesOfEveryListedProfile) {
    browsers.make_chrome();
    browsers.make_firefox();
    std::vector<std::string> asked;
    // The two callbacks answer differently, false here and true for Firefox, so the answer of
    // in_use shows which of them a folder is tied to. Both hold asked by reference, so it has to
    // outlive their last call.
    browsers.places.chromium_running = [&asked](const std::string& folder) {
        asked.push_back("chromium " + folder);
        return false;
    };
    browsers.places.firefox_running = [&asked](const std::string& folder) {
        asked.push_back("firefox " + folder);
        return true;
    };

    const FoundFolders found = find_browser_caches(browsers.places);
    // Chrome's list also names "Profile 2", for which make_chrome creates no folder, so it must
    // add nothing here. The Firefox folders follow the order of the sections in profiles.ini,
    // where [Profile1] stands before [Profile0], not the order of their numbers.
    EXPECT_EQ(paths_of(found), joined(browsers.chrome_caches(), browsers.firefox_caches()));
    EXPECT_TRUE(found.warnings.empty());
    // Nothing is asked while the folders are found, only when one is cleaned.
    EXPECT_TRUE(asked.empty());

    std::vector<std::string> owners;
    for (const CategoryFolder& folder : found.folders) {
        owners.push_back(folder.owner);
        // Finding the text at position 0 makes rfind a test for a prefix: "Firefox (elsewhere)"
        // belongs to Firefox, and an owner with any other start must belong to Google Chrome.
        EXPECT_EQ(folder.program,
                  folder.owner.rfind("Firefox", 0) == 0 ? "Firefox" : "Google Chrome");
        // This has to end the test when it fails, because the next line calls in_use and an empty
        // one can't be called.
        ASSERT_TRUE(folder.in_use);
        // Each call also adds one entry to asked, so after the loop asked holds one question per
        // folder, in folder order.
        EXPECT_EQ(folder.in_use(), folder.program == "Firefox");
    }
    // Three for each profile: Cache, Code Cache and GPUCache. Chrome's owner shows the profile's
    // folder, "Profile 1", and not the name "Work" from Local State, while Firefox's owner shows
    // the Name from profiles.ini.
    const std::vector<std::string> chrome_default(3, "Google Chrome (Default)");
    const std::vector<std::string> chrome_work(3, "Google Chrome (Profile 1)");
    EXPECT_EQ(owners, joined(joined(chrome_default, chrome_work),
                             {"Google Chrome", "Google Chrome", "Firefox (elsewhere)",
                              "Firefox (default-release)"}));
    // Chromium is asked about its data folder, Firefox about the profile.
    const std::string chrome = "chromium " + BrowserTree::utf8(browsers.chrome_data);
    // Eight questions for Chrome are two profiles with three folders each plus the two
    // browser-wide caches. They all carry the same data folder, whichever cache is meant.
    EXPECT_EQ(asked, joined(std::vector<std::string>(8, chrome),
                            {"firefox " + BrowserTree::utf8(browsers.firefox_elsewhere),
                             "firefox " + BrowserTree::utf8(browsers.firefox_data / "Profiles" /
                                                            "abc.default-release")}));
}

// The first call gets places whose folders were not created, the second gets places with nothing
// filled in. A browser that isn't installed is an ordinary case, so it must not cause a warning.
TEST_F(BrowsersTest, NoBrowserNoFolderAndNoLine) {
    const FoundFolders found = find_browser_caches(browsers.places);
    EXPECT_TRUE(found.folders.empty());
    EXPECT_TRUE(found.warnings.empty());
    EXPECT_TRUE(find_browser_caches(BrowserPlaces{}).folders.empty());
}

// One text for a reader and what it must yield. A list can be usable and still have no paths,
// which differs from an unusable one: the first means that no profile is named, the second that
// the text can't be relied on. Paths expected to be absolute start with "abs:".
struct ReaderCase {
    const char* label;
    std::string text;
    bool usable;
    std::vector<std::string> paths; // "/" stands for this system's separator
};

// Shows that the readers hand out paths with the system's own separator: on Windows
// "Profiles/abc.default" is expected as "Profiles\abc.default", elsewhere it stays the same.
std::string native(std::string path) {
    for (char& c : path) {
        if (c == '/')
            c = platform::PATH_SEPARATOR;
    }
    return path;
}

// Compares the profiles even when the list is unusable, so a reader that gives up halfway must not
// leave behind the ones it had already read.
void check_reader(const ReaderCase& test, const ProfileList& list) {
    SCOPED_TRACE(test.label);
    EXPECT_EQ(list.usable, test.usable);
    std::vector<std::string> paths;
    for (const BrowserProfile& profile : list.profiles) {
        // The name ends up in texts for the user, so ill-formed bytes such as C3 28 FF must have
        // been made valid by the reader. The profile itself is kept.
        EXPECT_TRUE(is_valid_utf8(profile.name));
        // Folding the relative flag into the text lets one comparison check both the path and how
        // it was understood.
        paths.push_back(profile.relative ? profile.path : "abs:" + profile.path);
    }
    std::vector<std::string> expected;
    // Absolute paths are compared as written; only the relative ones are turned to the system's
    // separator.
    for (const std::string& path : test.paths)
        expected.push_back(path.rfind("abs:", 0) == 0 ? path : native(path));
    EXPECT_EQ(paths, expected);
}

TEST(BrowserProfileReaders, ChromiumLocalState) {
    // Damage to the text or its shape makes the whole list unusable: the one cut short gives
    // nothing, although "Default" can already be read in it. A bad name costs only its own entry.
    // Of the nine names in the last case, "Default" and "Profile 3" remain. Names with backslashes
    // are refused on every system, not just on Windows.
    const std::vector<ReaderCase> cases{
        {"empty", "", false, {}},
        {"not JSON", "Default\nProfile 1\n", false, {}},
        {"an array", R"([{"profile":{}}])", false, {}},
        {"no info_cache", R"({"profile":{"last_used":"Default"}})", false, {}},
        {"info_cache not an object", R"({"profile":{"info_cache":["Default"]}})", false, {}},
        {"cut short", R"({"profile":{"info_cache":{"Default":{})", false, {}},
        {"ill-formed UTF-8", "{\"profile\":{\"info_cache\":{\"\xff\xfe\":{}}}}", false, {}},
        {"no profile", R"({"profile":{"info_cache":{}}})", true, {}},
        {"names that leave the data folder",
         R"({"profile":{"info_cache":{"Default":{},"..":{},".":{},"":{},"../../etc":{},)"
         R"("/etc":{},"C:\\Windows":{},"a\\..\\b":{},"Profile 3":{"name":"x"}}}})",
         true,
         {"Default", "Profile 3"}},
    };
    for (const ReaderCase& test : cases)
        check_reader(test, read_chromium_profiles(test.text));
}

TEST(BrowserProfileReaders, FirefoxProfilesIni) {
    // Has to follow the system, because a path with a drive letter isn't absolute outside Windows
    // and the entry would then be dropped.
    const std::string absolute = platform::IS_WINDOWS ? "C:\\Users\\me\\ff" : "/home/me/ff";
    // A [General] section alone makes a usable list without profiles, while an [Install...]
    // section alone does not. In the case with paths that step out, eight profiles are given and
    // only the last stays: the others leave their base, contradict IsRelative, or have a missing
    // or empty Path. A bad profile doesn't make the list unusable.
    const std::vector<ReaderCase> cases{
        {"empty", "", false, {}},
        {"not INI", "this is no list\nof profiles\n", false, {}},
        {"value before any section", "Path=Profiles/x\n[Profile0]\n", false, {}},
        {"section not closed", "[Profile0\nPath=x\n", false, {}},
        {"no profile and no General", "[Install1234]\nDefault=Profiles/x\n", false, {}},
        {"only General", "[General]\nStartWithLastProfile=1\n", true, {}},
        {"BOM, CRLF, spaces and comments",
         "\xEF\xBB\xBF; made by hand\r\n[Profile0]\r\nName = main\r\n"
         "IsRelative = 1\r\nPath = Profiles/abc.default\r\n\r\n",
         true,
         {"Profiles/abc.default"}},
        {"relative and absolute",
         "[Profile0]\nName=a\nIsRelative=1\nPath=x.default\n[Profile1]\nName=b\n"
         "IsRelative=0\nPath=" +
             absolute + "\n[BackgroundTasksProfiles]\nMozillaBackgroundTask-1=bg\n",
         true,
         {"x.default", "abs:" + absolute}},
        {"paths that step out or are not what IsRelative says",
         "[Profile0]\nIsRelative=1\nPath=../../etc\n[Profile1]\nIsRelative=1\n"
         "Path=Profiles/../../x\n[Profile2]\nIsRelative=1\nPath=/etc\n[Profile3]\n"
         "IsRelative=0\nPath=relative/x\n[Profile4]\nIsRelative=0\nPath=" +
             absolute +
             "/../../..\n[Profile5]\nIsRelative=1\n[Profile6]\nIsRelative=1\n"
             "Path=\n[Profile7]\nIsRelative=1\nPath=ok\n",
         true,
         {"ok"}},
        {"ill-formed UTF-8 name",
         "[Profile0]\nName=\xc3\x28\xff\nIsRelative=1\nPath=p\n",
         true,
         {"p"}},
    };
    for (const ReaderCase& test : cases)
        check_reader(test, read_firefox_profiles(test.text));
}

// A list that cannot be used gives one line and none of its profiles; a
// missing one gives no line at all. Either way every folder named stays
// inside the browser's own data.
TEST_F(BrowsersTest, BadListsGiveOneLineAndNothingOutside) {
    // Without a value the file is not written at all, while an empty string writes an empty file;
    // the first gives no warning, the second gives one. The number of lines is for both browsers
    // together.
    struct Case {
        const char* label;
        std::optional<std::string> local_state;
        std::optional<std::string> profiles_ini;
        std::size_t lines;
    };
    const std::string outside = BrowserTree::utf8(tree.root() / "outside");
    // The same path as a JSON string holds it: Windows's backslashes escaped.
    std::string outside_in_json;
    // Left single, a backslash would start an escape in the JSON string, and the case might then
    // fail as broken JSON instead of testing the path.
    for (char c : outside)
        outside_in_json += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // These make the outside folders real, so their absence from the result can't be explained by
    // there being nothing to find.
    write_file(tree.root() / "outside" / "cache2" / "precious", "not a cache");
    write_file(tree.root() / "outside" / "Cache" / "precious", "not a cache");
    // In the last case both lists are well formed, so no warning is due and the entries must be
    // left out one by one. An absolute path like the one in [Profile1] passes
    // read_firefox_profiles, so it is find_browser_caches that has to refuse it.
    const std::vector<Case> cases{
        {"missing", std::nullopt, std::nullopt, 0},
        {"empty", "", "", 2},
        {"not JSON or INI", "<html>", "<html>", 2},
        {"wrong shape", R"({"profile":"Default"})", "[Install1]\nDefault=x\n", 2},
        {"paths out",
         R"({"profile":{"info_cache":{"..":{},"../../outside":{},")" + outside_in_json +
             R"(":{}}}})",
         "[Profile0]\nIsRelative=1\nPath=../../../outside\n[Profile1]\nIsRelative=0\nPath=" +
             outside + "\n[General]\n",
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        std::error_code ignored;
        // All cases share one tree, so the lists of the case before must go first; otherwise the
        // "missing" case would depend on its place in the table. The data folders are created so
        // that both browsers count as present even without a list.
        fs::remove(browsers.chrome_data / "Local State", ignored);
        fs::remove(browsers.firefox_data / "profiles.ini", ignored);
        fs::create_directories(browsers.chrome_data);
        fs::create_directories(browsers.firefox_data);
        if (test.local_state)
            write_file(browsers.chrome_data / "Local State", *test.local_state);
        if (test.profiles_ini)
            write_file(browsers.firefox_data / "profiles.ini", *test.profiles_ini);
        const FoundFolders found = find_browser_caches(browsers.places);
        EXPECT_EQ(found.warnings.size(), test.lines);
        if (test.lines == 2) {
            // Chrome's warning comes before Firefox's and names the file that could not be used.
            EXPECT_EQ(found.warnings[0],
                      t("log_browser_profiles_unusable",
                        {{"browser", "Google Chrome"},
                         {"path", BrowserTree::utf8(browsers.chrome_data / "Local State")}}));
        }
        // The browser-wide caches stay; no profile's cache is named.
        const std::vector<std::string> chrome = browsers.chrome_caches();
        // The last two entries of chrome_caches are ShaderCache and GrShaderCache. Neither was
        // created here, so a browser-wide cache is named once the data folder exists, whether or
        // not the cache does. The exact match also shows that Firefox adds no folder in any of
        // these cases.
        EXPECT_EQ(paths_of(found), std::vector<std::string>(chrome.end() - 2, chrome.end()));
        for (const std::string& path : paths_of(found))
            EXPECT_TRUE(inside(path, browsers.chrome_data)) << path;
    }
}

// Runs the search twice with different policies: first only the data folder moves, then the disk
// cache moves as well.
TEST_F(BrowsersTest, PolicyMovesTheDataAndTheDiskCache) {
    const fs::path local = tree.root() / "local";
    const fs::path moved = local / "Moved Chrome";
    const fs::path disk_cache = tree.root() / "home" / "Disk Cache";
    // Gives ${local_app_data} a value on every system, since BrowserTree fills this place only on
    // Windows.
    browsers.places.local_app_data = BrowserTree::utf8(local);
    browsers.make_chrome(); // at the default place, which the policy leaves
    // Lists only "Default", while the list made at the default place also has "Profile 1". If the
    // old list were still read, the extra profile would show in the result.
    write_file(moved / "Local State", R"({"profile":{"info_cache":{"Default":{}}}})");
    write_file(moved / "Default" / "Cookies", "cookies");
    std::vector<std::string> asked;
    // The callback hands back the value as an administrator would write it, variables included;
    // filling them in is left to find_browser_caches. No value means that the policy isn't set.
    browsers.places.policy = [&](std::string_view key,
                                 std::string_view name) -> std::optional<std::string> {
        asked.push_back(std::string(key) + " " + std::string(name));
        if (key != "Google\\Chrome")
            return std::nullopt;
        if (name == "UserDataDir")
            return "${local_app_data}/Moved Chrome";
        return std::nullopt;
    };

    // The policy is written with "/", but the folder is expected with the system's separator
    // throughout.
    const std::string data = BrowserTree::utf8(local) + platform::PATH_SEPARATOR + "Moved Chrome";
    // Only Cache and Code Cache follow the disk cache. GPUCache and the two browser-wide caches
    // stay with the data folder, whatever the cache policy says.
    const auto expected_with_cache_in = [&](const std::string& cache) {
        const char separator = platform::PATH_SEPARATOR;
        return std::vector<std::string>{cache + separator + "Default" + separator + "Cache",
                                        cache + separator + "Default" + separator + "Code Cache",
                                        data + separator + "Default" + separator + "GPUCache",
                                        data + separator + "ShaderCache",
                                        data + separator + "GrShaderCache"};
    };
    // Away from its usual place, Chromium keeps the disk cache in the profile.
    FoundFolders found = find_browser_caches(browsers.places);
    EXPECT_EQ(paths_of(found), expected_with_cache_in(data));
    EXPECT_TRUE(found.warnings.empty());
    // Each policy is asked once per family, whatever number of channels.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "Google\\Chrome DiskCacheDir"), 1);

    browsers.places.policy = [&](std::string_view key,
                                 std::string_view name) -> std::optional<std::string> {
        if (key == "Google\\Chrome" && name == "UserDataDir")
            return "${local_app_data}/Moved Chrome";
        if (key == "Google\\Chrome" && name == "DiskCacheDir")
            return "${user_home}/Disk Cache";
        return std::nullopt;
    };
    found = find_browser_caches(browsers.places);
    // The data folder is still the moved one, so only the first two paths differ from the run
    // before.
    EXPECT_EQ(paths_of(found), expected_with_cache_in(BrowserTree::utf8(disk_cache)));
}

TEST_F(BrowsersTest, UnknownPolicyVariableLeavesThatBrowserWithOneLine) {
    browsers.make_chrome();
    browsers.make_firefox();
    // The values fail in four ways: an unknown variable, a brace that isn't closed, a path that
    // isn't absolute, and one that climbs out after its variable is filled in.
    for (const char* value :
         {"${foo}/Chrome", "${local_app_data", "relative/Chrome", "${user_home}/../../etc"}) {
        SCOPED_TRACE(value);
        browsers.places.policy = [value](std::string_view key,
                                         std::string_view name) -> std::optional<std::string> {
            if (key == "Google\\Chrome" && name == "UserDataDir")
                return std::string(value);
            return std::nullopt;
        };
        const FoundFolders found = find_browser_caches(browsers.places);
        // The warning repeats the value as the policy holds it, with its variables not filled in.
        EXPECT_EQ(found.warnings, std::vector<std::string>{
                                      t("log_browser_policy_unknown", {{"browser", "Google Chrome"},
                                                                       {"policy", "UserDataDir"},
                                                                       {"value", value}})});
        // Chrome's usual folder exists and is full, yet none of its caches may be named: a policy
        // that can't be understood must not fall back to the default place. Firefox is not
        // affected.
        EXPECT_EQ(paths_of(found), browsers.firefox_caches());
    }
}

#ifndef _WIN32
// Newer Firefox keeps profiles.ini below $XDG_CONFIG_HOME, older below
// ~/.mozilla; both are read, their caches lie below $XDG_CACHE_HOME, and a
// profile that both name is named once.
TEST_F(BrowsersTest, FirefoxListsInBothPlacesOnLinux) {
    browsers.make_firefox();
    const fs::path config_firefox = tree.root() / "home" / ".config" / "mozilla" / "firefox";
    // The second list adds one new profile and names firefox_elsewhere again under another name,
    // so a search that doesn't compare paths would return its cache2 twice.
    write_file(config_firefox / "profiles.ini",
               "[Profile0]\nName=xdg\nIsRelative=1\nPath=xdg.default\n"
               "[Profile1]\nName=again\nIsRelative=0\nPath=" +
                   BrowserTree::utf8(browsers.firefox_elsewhere) + "\n[General]\nVersion=2\n");
    write_file(config_firefox / "xdg.default" / "cookies.sqlite", "cookies");
    const FoundFolders found = find_browser_caches(browsers.places);
    // The folders from ~/.mozilla come first. A relative profile's cache repeats its Path below
    // the cache folder: "xdg.default" leads to "xdg.default/cache2", just as
    // "Profiles/abc.default-release" does in the first list.
    EXPECT_EQ(paths_of(found),
              joined(browsers.firefox_caches(),
                     {BrowserTree::utf8(browsers.firefox_cache / "xdg.default" / "cache2")}));
    EXPECT_EQ(found.folders.back().owner, "Firefox (xdg)");
}
#endif

} // namespace
} // namespace tidora
