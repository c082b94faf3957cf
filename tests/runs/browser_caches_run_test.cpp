// A clean of "Browser/INet cache" over browsers the test builds: only the
// caches are emptied, every other file stays byte for byte, and a browser
// that runs keeps its caches while another's are cleaned.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "../engine/browser_trees.h"
#include "engine/browsers.h"
#include "runs/runs.h"
#include "runs_test_support.h"

namespace tidora::testing {
namespace {

using test::BrowserTree;

// Every regular file below `root` with its content.
std::map<std::string, std::string> files_below(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Folders are left out, so a cache folder that was emptied and one that was removed give
        // the same map. Keys are relative to the root with forward slashes on every platform,
        // which the "/cache2/" search in the last test relies on.
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root).generic_string()] =
                test::read_file(entry.path());
    }
    return files;
}

class BrowserCachesRunTest : public ::testing::Test {
protected:
    RunsEnvironment env;
    // Must stay declared after env, because members are initialised in declaration order and this
    // one reads env.root.
    BrowserTree browsers{env.root / "user"};

    // The catalogue with the cache category finding its folders in the
    // test's browsers, and only that category selected.
    std::shared_ptr<SharedState> state_for(const BrowserPlaces& places) {
        std::vector<Category> categories = build_categories(Elevation::standard);
        for (Category& category : categories) {
            // The lambda holds its own copy of the places, so a running check assigned to
            // browsers.places after state_for has returned never reaches the run.
            if (category.key == "iecache")
                category.find_folders = [places] { return find_browser_caches(places); };
        }
        // Reads the categories, so it has to come before the next statement moves them away.
        SettingsModel settings = settings_selecting(categories, {"iecache"});
        return std::make_shared<SharedState>(std::move(categories), false, std::move(settings));
    }

    // The files of the tree, but those below the caches named.
    std::map<std::string, std::string> files_but_caches(const std::vector<std::string>& caches) {
        std::map<std::string, std::string> files = files_below(env.root / "user");
        std::erase_if(files, [&](const auto& file) {
            // The map's key is turned back into a full path with native separators, the form in
            // which the caches are named.
            const std::string path =
                BrowserTree::utf8(env.root / "user" / fs::path(file.first).make_preferred());
            return std::any_of(caches.begin(), caches.end(), [&](const std::string& cache) {
                // The separator is part of the prefix so that a cache "x/Cache" covers "x/Cache/f"
                // but not a sibling such as "x/Cache2/f".
                return path.rfind(cache + platform::PATH_SEPARATOR, 0) == 0;
            });
        });
        return files;
    }

    // The directory iterator throws if the folder does not exist, so a cache folder that vanished
    // altogether fails the test instead of counting as empty.
    static bool holds_files(const std::string& folder) {
        return !files_below(platform::path_from_utf8(folder)).empty();
    }
};

TEST_F(BrowserCachesRunTest, CleanEmptiesExactlyTheCaches) {
    browsers.make_chrome();
    browsers.make_firefox();
    std::vector<std::string> caches = browsers.chrome_caches();
    for (const std::string& cache : browsers.firefox_caches())
        caches.push_back(cache);
    const std::map<std::string, std::string> kept = files_but_caches(caches);
    // Without files in each cache beforehand, the emptiness check after the clean would prove
    // nothing.
    for (const std::string& cache : caches)
        ASSERT_TRUE(holds_files(cache)) << cache;

    browsers.places.chromium_running = [](const std::string&) { return false; };
    browsers.places.firefox_running = [](const std::string&) { return false; };
    const std::shared_ptr<SharedState> state = state_for(browsers.places);
    EXPECT_GT(clean_categories(*state).freed, 0u);

    const std::vector<std::string> lines = describe_all(*state);
    for (const std::string& cache : caches)
        EXPECT_FALSE(holds_files(cache)) << cache << ::testing::PrintToString(lines);
    // One comparison catches both a lost or altered file outside the caches and a file the run
    // added to the tree.
    EXPECT_EQ(files_below(env.root / "user"), kept);
}

TEST_F(BrowserCachesRunTest, RunningBrowserKeepsItsCachesAndIsNamedOnce) {
    browsers.make_chrome();
    browsers.make_firefox();
    const std::string chrome_data = BrowserTree::utf8(browsers.chrome_data);
    const std::map<std::string, std::string> before = files_below(env.root / "user");
    // Only Chrome's own data folder is reported as running; any other folder passed in gets false.
    browsers.places.chromium_running = [chrome_data](const std::string& folder) {
        return folder == chrome_data;
    };
    browsers.places.firefox_running = [](const std::string&) { return false; };
    const std::shared_ptr<SharedState> state = state_for(browsers.places);
    clean_categories(*state);

    const std::vector<std::string> lines = describe_all(*state);
    const std::string running =
        "log info " + t("log_browser_running", {{"browser", "Google Chrome"}});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), running), 1);
    // The count above builds its line with t() as the run does, so a wrong catalogue text could
    // match itself; the literal pins the wording.
    EXPECT_EQ(running, "log info Google Chrome is still running (perhaps in the background); its "
                       "cache was left.");
    for (const std::string& cache : browsers.firefox_caches())
        EXPECT_FALSE(holds_files(cache)) << cache;
    // Chrome's caches, and all but Firefox's caches, are as they were.
    std::map<std::string, std::string> expected = before;
    // Chrome's cache files stay in the expected map, so losing even one of them fails the
    // comparison.
    std::erase_if(expected, [](const auto& file) {
        return file.first.find("/cache2/") != std::string::npos;
    });
    EXPECT_EQ(files_below(env.root / "user"), expected);
}

} // namespace
} // namespace tidora::testing
