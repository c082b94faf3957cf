// The status scan and the clean run against real folder trees, read back as
// the messages they post. The runs are called on the test thread (or on
// worker threads where overlap is the point); no window is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/clean_run_lock.h"
#include "core/failure_hooks.h"
#include "engine/clock.h"
#include "engine/windows_update.h"
#include "platform/system_activity.h"
#include "runs/category_dispatch.h"
#include "runs/preview_run.h"
#include "runs/runs.h"
#include "runs/session.h"
#include "runs_test_support.h"

namespace tidora::testing {
namespace {

// The catalogue as a standard user's process builds it: the folders come
// from the test's environment also where the tests run as administrator.
std::vector<Category> standard_categories() {
    return build_categories(Elevation::standard);
}

// The posted lines as the catalogue words them in the language in force.
std::string status_line(const std::string& key) {
    return "status " + t(key);
}

std::string cleaning_line(const std::string& label_key) {
    return "log info " + t("log_cleaning_cat", {{"label", t(label_key)}});
}

std::string total_line(const std::string& size) {
    return "log ok " + t("log_clean_done", {{"size", size}});
}

std::string overall_found(const std::string& level, const std::string& title_key,
                          const std::string& size) {
    return "overall " + level + " " + t(title_key) + " | " + t("overall_sub", {{"size", size}});
}

// The count line of a folder category: deleted files and freed bytes, then
// each suffix of `suffixes` (catalogue key and count) in the order given.
std::string count_line(std::int64_t deleted, const std::string& size,
                       std::initializer_list<std::pair<const char*, std::int64_t>> suffixes = {}) {
    std::string line = t("log_cleaned_files", {{"count", deleted}, {"size", size}});
    for (const auto& [key, count] : suffixes)
        line += t(key, {{"count", count}});
    return line;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RunsTest : public ::testing::Test {
protected:
    RunsEnvironment env;
    std::shared_ptr<SharedState> state;

    // No worker outlives its test (see running_workers).
    void TearDown() override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (running_workers() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(running_workers(), 0);
    }

    // The state as the controller builds it, with `selected` as the only
    // selected categories.
    void make_state(const std::vector<std::string>& selected,
                    std::vector<Category> categories = standard_categories(), bool admin = false) {
        SettingsModel settings = settings_selecting(categories, selected);
        state = std::make_shared<SharedState>(std::move(categories), admin, std::move(settings));
    }

    void set_exclusions(std::vector<std::string> exclusions) {
        state->update_settings([&](SettingsModel& s) { s.exclusions = std::move(exclusions); });
    }

    // The rows of a scan of the default categories in which only the user's
    // temporary folder holds anything.
    std::vector<std::string> scan_lines(const std::string& temp_size) {
        std::vector<std::string> lines;
        for (const Category& category : standard_categories()) {
            std::string size = category.key == "user_temp" ? temp_size : "0 B";
            if (category.admin)
                size += t("admin_required_suffix");
            lines.push_back("category " + category.key + " green " + size);
        }
        return lines;
    }
};

// ---------------------------------------------------------------- status scan

TEST_F(RunsTest, AutomaticScanPostsRowsOverallAndStatusInOrder) {
    write_file(env.temp() / "a.tmp", 1024);
    write_file(env.temp() / "sub" / "b.tmp", 2048);
    make_state({});
    scan_worker(state, false);

    std::vector<std::string> expected{status_line("status_checking")};
    for (const std::string& line : scan_lines("3.0 KB"))
        expected.push_back(line);
    expected.push_back(overall_found("green", "overall_green", "3.0 KB"));
    expected.push_back(status_line("status_ready"));
    std::vector<std::string> lines = describe_all(*state);
    if (IS_WINDOWS) {
        // The prefix's own recycle bin may hold something: compare it apart.
        auto bin = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("category recycle_bin ", 0) == 0;
        });
        ASSERT_NE(bin, lines.end());
        *bin = "category recycle_bin green 0 B";
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(state->category_size("user_temp"), 3072u);
}

TEST_F(RunsTest, ManualScanInGermanLogsAtTheEndAndLeavesTheStatusLine) {
    set_language("de");
    make_state({});
    scan_worker(state, true);
    std::vector<std::string> lines = describe_all(*state);
    ASSERT_EQ(lines.size(), 11u + 3u);
    EXPECT_EQ(lines[0], "category user_temp green 0 B");
    EXPECT_EQ(lines[1], "category win_temp green 0 B" + t("admin_required_suffix"));
    EXPECT_EQ(lines[12], "log info " + t("status_updated"));
    EXPECT_EQ(lines[13], status_line("status_ready"));
}

TEST_F(RunsTest, ClassificationAtTheThresholds) {
    SettingsModel settings; // 100 MB and 500 MB
    struct Case {
        std::uint64_t size;
        Level level;
    };
    for (Case c :
         {Case{0, Level::green}, Case{104857599, Level::green}, Case{104857600, Level::yellow},
          Case{524287999, Level::yellow}, Case{524288000, Level::red}, Case{~0ull, Level::red}})
        EXPECT_EQ(classify(settings, c.size), c.level) << c.size;

    // A red threshold below the yellow one: everything from it up is red.
    settings.threshold_yellow_mb = 1000;
    settings.threshold_red_mb = 10;
    EXPECT_EQ(classify(settings, 10 * 1048576 - 1), Level::green);
    EXPECT_EQ(classify(settings, 10 * 1048576), Level::red);
    EXPECT_EQ(classify(settings, 5000ull * 1048576), Level::red);
}

TEST_F(RunsTest, ShaderCacheIsColouredButLeftOutOfTheVerdictAndTotal) {
    write_file(env.root / "shader" / "cache.bin", 2 * 1048576);
    write_file(env.temp() / "a.tmp", 100);
    // The catalogue's own entries, pointed at the test's folders.
    std::vector<Category> categories;
    for (const Category& category : standard_categories()) {
        if (category.key == "user_temp" || category.key == "shader_cache")
            categories.push_back(category);
    }
    ASSERT_EQ(categories.size(), 2u);
    categories[0].folders = {{env.temp().string(), {}, {}, {}}};
    categories[1].folders = {{(env.root / "shader").string(), {}, {}, {}}};
    make_state({}, categories);
    state->update_settings([](SettingsModel& s) {
        s.threshold_yellow_mb = 0;
        s.threshold_red_mb = 1;
    });
    scan_worker(state, false);
    std::vector<std::string> lines = describe_all(*state);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "category shader_cache red 2.0 MB");
    EXPECT_EQ(lines[3], overall_found("yellow", "overall_yellow", "100 B"));
}

// ---------------------------------------------------------------- clean run

TEST_F(RunsTest, CleanRunDeletesLogsEveryStepAndEndsWithAScan) {
    write_file(env.temp() / "a.tmp", 1024);
    write_file(env.temp() / "deep" / "er" / "b.tmp", 1024);
    write_file(env.temp() / "keep" / "c.tmp", 1024);
    make_state({"user_temp"});
    set_exclusions({(env.temp() / "keep").string()});
    state->update_settings([](SettingsModel& s) { s.lifetime_freed = 5000; });
    clean_worker(state);

    std::vector<std::string> lines = describe_all(*state);
    std::vector<std::string> expected{
        "status " + t("status_cleaning_cat", {{"label", t("cat_user_temp")}}),
        cleaning_line("cat_user_temp"),
        "log ok " + count_line(2, "2.0 KB", {{"log_excluded_suffix", 1}}),
        "category user_temp green 0 B",
        "progress_step 1",
    };
    for (const Category& category : standard_categories()) {
        if (category.key != "user_temp")
            expected.push_back("log info " +
                               t("log_skipped_unselected", {{"label", t(category.label_key)}}));
    }
    std::string when = state->settings()->last_cleaned;
    for (const std::string& line : std::vector<std::string>{
             total_line("2.0 KB"), "lifetime_updated",
             "overall green " + t("overall_green") + " | " +
                 t("overall_sub_after_clean", {{"when", when}, {"size", "2.0 KB"}}),
             status_line("status_ready"), "progress_hide", "buttons on",
             status_line("status_checking")})
        expected.push_back(line);
    for (const std::string& line : scan_lines("0 B")) // the kept file is excluded here too
        expected.push_back(line);

    ASSERT_GE(lines.size(), expected.size());
    // The skipped lines come in catalogue order around the cleaned category.
    std::vector<std::string> head(lines.begin(), lines.begin() + expected.size());
    std::sort(head.begin(), head.begin() + 15);
    std::sort(expected.begin(), expected.begin() + 15);
    if (IS_WINDOWS) {
        auto bin = std::find_if(head.begin(), head.end(), [](const std::string& line) {
            return line.rfind("category recycle_bin ", 0) == 0;
        });
        ASSERT_NE(bin, head.end());
        *bin = "category recycle_bin green 0 B";
    }
    EXPECT_EQ(head, expected);
    EXPECT_EQ(lines[0], "status " + t("status_cleaning_cat", {{"label", t("cat_user_temp")}}));

    EXPECT_FALSE(fs::exists(env.temp() / "a.tmp"));
    EXPECT_FALSE(fs::exists(env.temp() / "deep"));
    EXPECT_TRUE(fs::exists(env.temp() / "keep" / "c.tmp"));
    EXPECT_TRUE(fs::exists(env.temp()));
    EXPECT_EQ(state->settings()->lifetime_freed, 5000 + 2048);
    EXPECT_EQ(when.size(), std::string("15.12.2026 10:00").size());
    EXPECT_FALSE(state->is_cleaning);
    Settings saved = env.read_settings();
    EXPECT_EQ(saved["lifetime_freed"], 5000 + 2048);
    EXPECT_EQ(saved["last_cleaned"], when);
}

TEST_F(RunsTest, RunThatFreesNothingStillStampsTheTime) {
    make_state({"user_temp"});
    state->update_settings([](SettingsModel& s) { s.lifetime_freed = 5000; });
    clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(contains(lines, "log ok " + count_line(0, "0 B")));
    EXPECT_TRUE(contains(lines, total_line("0 B")));
    EXPECT_EQ(state->settings()->lifetime_freed, 5000);
    EXPECT_FALSE(state->settings()->last_cleaned.empty());
}

TEST_F(RunsTest, TheCountLineNamesSkippedThenExcludedWhereThereAreAny) {
    struct Case {
        CleanResult result;
        std::string line;
    };
    const char* in_use = "log_skipped_in_use";
    const char* excluded = "log_excluded_suffix";
    for (const Case& c : {
             Case{{3 * 1048576, 5, 2, 1}, count_line(5, "3.0 MB", {{in_use, 2}, {excluded, 1}})},
             Case{{0, 0, 4, 0}, count_line(0, "0 B", {{in_use, 4}})},
             Case{{1024, 1, 0, 7}, count_line(1, "1.0 KB", {{excluded, 7}})},
             Case{
                 {0, 0, 1, 2, 3},
                 count_line(0, "0 B", {{in_use, 1}, {excluded, 2}, {"log_kept_recent_suffix", 3}})},
             Case{{.deleted = 1, .skipped = 3, .skipped_denied = 2},
                  count_line(1, "0 B", {{in_use, 1}, {"log_skipped_denied", 2}})},
             Case{{.skipped = 2, .skipped_denied = 2},
                  count_line(0, "0 B", {{"log_skipped_denied", 2}})},
         })
        EXPECT_EQ(cleaned_files_line(c.result), c.line);
}

// The hours of keep_recent_hours reach the scan and the clean: a file stamped
// within them is neither counted nor deleted, and the count line says so.
TEST_F(RunsTest, RecentFilesAreKeptAsTheSettingSays) {
    using Clock = std::chrono::system_clock;
    const Clock::time_point now = Clock::now() + std::chrono::hours(1000);
    write_file(env.temp() / "old.tmp", 1024);
    write_file(env.temp() / "sub" / "recent.tmp", 2048);
    fs::last_write_time(env.temp() / "sub" / "recent.tmp",
                        std::chrono::file_clock::from_sys(now - std::chrono::hours(2)));
    struct EngineNow {
        explicit EngineNow(Clock::time_point at) {
            set_engine_clock([at] { return at; });
        }
        ~EngineNow() { set_engine_clock({}); }
    } engine_now(now);
    make_state({"user_temp"});
    state->update_settings([](SettingsModel& s) { s.keep_recent_hours = 24; });

    scan_worker(state, true);
    EXPECT_EQ(state->category_size("user_temp"), 1024u);
    drain(*state);
    clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(
        contains(lines, "log ok " + count_line(1, "1.0 KB", {{"log_kept_recent_suffix", 1}})));
    EXPECT_FALSE(fs::exists(env.temp() / "old.tmp"));
    EXPECT_TRUE(fs::exists(env.temp() / "sub" / "recent.tmp"));
}

// A first start keeps a day's files: its settings hold 24 hours, a clean
// with them keeps a file made a minute before and deletes one two days old,
// and the overall card says that recent files stay.
TEST_F(RunsTest, AFirstStartKeepsTheFilesOfTheLastDay) {
    using Clock = std::chrono::system_clock;
    const std::vector<Category> categories = standard_categories();
    SettingsModel settings = read_settings(Settings::object(), default_selection(categories), "en");
    EXPECT_EQ(settings.keep_recent_hours, 24);
    EXPECT_EQ(write_settings(settings)["keep_recent_hours"], 24);
    for (const Category& category : categories)
        settings.set_selected(category.key, category.key == "user_temp");
    state = std::make_shared<SharedState>(categories, false, std::move(settings));

    // The files' change times are now, and cannot be set back: the engine's
    // now moves far ahead instead, and each file's last write is stamped
    // its age before that.
    const Clock::time_point now = Clock::now() + std::chrono::hours(1000);
    write_file(env.temp() / "minute.tmp", 1024);
    write_file(env.temp() / "days.tmp", 2048);
    fs::last_write_time(env.temp() / "minute.tmp",
                        std::chrono::file_clock::from_sys(now - std::chrono::minutes(1)));
    fs::last_write_time(env.temp() / "days.tmp",
                        std::chrono::file_clock::from_sys(now - std::chrono::hours(48)));
    set_engine_clock([now] { return now; });
    clean_worker(state);
    set_engine_clock({});

    const std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(
        contains(lines, "log ok " + count_line(1, "2.0 KB", {{"log_kept_recent_suffix", 1}})));
    EXPECT_TRUE(fs::exists(env.temp() / "minute.tmp"));
    EXPECT_FALSE(fs::exists(env.temp() / "days.tmp"));
    const std::string note = "\n" + t("overall_sub_kept_recent", {{"hours", std::int64_t{24}}});
    const auto overall = [&](std::string_view start) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(start) && line.ends_with(note);
        });
    };
    const std::string clean = "overall green " + t("overall_green") + " | ";
    const std::string after_clean = t("overall_sub_after_clean");
    EXPECT_EQ(overall(clean + after_clean.substr(0, after_clean.find("{when}"))), 1);
    // The final scan leaves the kept file out, as it stays.
    EXPECT_EQ(overall(overall_found("green", "overall_green", "0 B")), 1);
}

// With keeping recent files off, the overall card says nothing of them.
TEST_F(RunsTest, TheOverallCardNamesKeptFilesOnlyWhenSomeAreKept) {
    make_state({});
    for (int hours : {0, 1, 8760}) {
        state->update_settings([&](SettingsModel& s) { s.keep_recent_hours = hours; });
        EXPECT_EQ(with_kept_recent_note("Line.", *state->settings()),
                  hours == 0 ? "Line."
                             : "Line.\n" + t("overall_sub_kept_recent",
                                             {{"hours", static_cast<std::int64_t>(hours)}}));
    }
}

// Windows Update's folder is cleaned only while the service is stopped and
// no restart is pending; otherwise one line says why, its files stay and its
// row keeps the size measured instead of the cleaned row's 0 B.
TEST_F(RunsTest, WindowsUpdatesFolderIsCleanedOnlyWhileUpdatesRest) {
    using platform::ServiceState;
    std::vector<Category> categories = standard_categories();
    for (Category& category : categories) {
        if (category.admin)
            category.folders = {{(env.root / "admin" / category.key).string(), {}, {}, {}}};
    }
    struct Case {
        WindowsUpdateActivity activity;
        const char* hold_key; // empty: cleaned
    };
    for (const Case& c : {
             Case{{ServiceState::stopped, false}, ""},
             Case{{ServiceState::absent, false}, ""},
             Case{{ServiceState::running, false}, "log_skipped_update_running"},
             Case{{ServiceState::stopped, true}, "log_skipped_update_restart"},
             Case{{ServiceState::unknown, false}, "log_skipped_update_unknown"},
         }) {
        SCOPED_TRACE(c.hold_key);
        write_file(env.root / "admin" / "win_update" / "update.cab", 2048);
        make_state({"win_update", "prefetch"}, categories, true);
        set_windows_update_activity(c.activity);
        clean_worker(state);
        set_windows_update_activity(std::nullopt);
        const std::vector<std::string> lines = describe_all(*state);
        const bool cleaned = *c.hold_key == '\0';
        EXPECT_EQ(fs::exists(env.root / "admin" / "win_update" / "update.cab"), !cleaned);
        EXPECT_EQ(contains(lines, cleaning_line("cat_win_update")), cleaned);
        EXPECT_EQ(contains(lines, "category win_update green 0 B"), cleaned);
        if (!cleaned) {
            EXPECT_TRUE(
                contains(lines, "log info " + t(c.hold_key, {{"label", t("cat_win_update")}})));
            EXPECT_TRUE(contains(lines, "category win_update green 2.0 KB"));
        }
        // The other categories go on as before.
        EXPECT_TRUE(contains(lines, cleaning_line("cat_prefetch")));
        EXPECT_TRUE(contains(lines, "progress_step 2"));
    }
}

// Entries that can never match (relative, or holding a variable that is not
// set) are named in one line at the start of the clean and one at the start
// of its final scan; otherwise the run is as without them, and a folder whose
// name is the entry's text is no more protected than any other.
TEST_F(RunsTest, ExclusionsThatCanNeverMatchAreNamedOncePerRunAndScan) {
    const std::string unset = IS_WINDOWS ? "%TIDORA_TEST_UNSET%" : "${TIDORA_TEST_UNSET}";
    const std::optional<std::string> saved = test::environment("TIDORA_TEST_UNSET");
    test::restore_environment("TIDORA_TEST_UNSET", std::nullopt);
    write_file(env.temp() / "a.tmp", 1024);
    write_file(env.temp() / "keep" / "b.tmp", 1024);
    write_file(env.temp() / unset / "c.tmp", 1024);
    make_state({"user_temp"});
    const std::string literal = (env.temp() / unset).string();
    set_exclusions({"keep", literal, "keep"});
    clean_worker(state);

    const std::string warning =
        "log warn " + t("log_exclusions_unusable", {{"paths", "\"keep\", \"" + literal + "\""}});
    const std::vector<std::string> lines = describe_all(*state);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 2);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], warning);
    const auto scan = std::find(lines.begin(), lines.end(), status_line("status_checking"));
    ASSERT_NE(scan, lines.end());
    EXPECT_EQ(*std::next(scan), warning);
    EXPECT_TRUE(contains(lines, "log ok " + count_line(3, "3.0 KB")));
    EXPECT_TRUE(fs::is_empty(env.temp()));
    test::restore_environment("TIDORA_TEST_UNSET", saved);
}

TEST_F(RunsTest, AdministratorCategoriesNeedTheRights) {
    // The administrator folders are moved into the test's own tree, so a run
    // with the rights cleans nothing of the system it runs on.
    std::vector<Category> categories = standard_categories();
    for (Category& category : categories) {
        if (category.admin)
            category.folders = {{(env.root / "admin" / category.key).string(), {}, {}, {}}};
    }
    // Windows Update rests, as it does where none runs: its folder is
    // cleaned like the others (its own rule is tested below).
    set_windows_update_activity(WindowsUpdateActivity{platform::ServiceState::stopped, false});
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "with rights" : "without rights");
        write_file(env.root / "admin" / "prefetch" / "APP.pf", 2048);
        make_state(keys_of(categories), categories, admin);
        clean_worker(state);
        std::vector<std::string> lines = describe_all(*state);
        for (const char* label_key : {"cat_win_temp", "cat_prefetch", "cat_win_update"}) {
            EXPECT_EQ(
                contains(lines, "log warn " + t("log_skipped_admin", {{"label", t(label_key)}})),
                !admin)
                << label_key;
            EXPECT_EQ(contains(lines, cleaning_line(label_key)), admin) << label_key;
        }
        EXPECT_EQ(fs::exists(env.root / "admin" / "prefetch" / "APP.pf"), !admin);
        // Every category counts as done, skipped or cleaned.
        EXPECT_TRUE(contains(lines, "progress_step 11"));
        EXPECT_FALSE(contains(lines, "progress_step 12"));
        // The shader cache's note comes right after its cleaning line.
        auto shader = std::find(lines.begin(), lines.end(), cleaning_line("cat_shader_cache"));
        ASSERT_NE(shader, lines.end());
        EXPECT_EQ(*(shader + 1), "log warn " + t("log_shader_note"));
    }
    set_windows_update_activity(std::nullopt);
}

// A folder whose own check says it is in use is left whole by a clean, with
// one line, while the category's other folders are cleaned; a scan measures
// it without asking, as measuring hurts no program.
TEST_F(RunsTest, AFolderInUseIsLeftWholeByTheCleanAndStillMeasured) {
    const fs::path busy = env.root / "busy";
    const fs::path idle = env.root / "idle";
    write_file(busy / "a.bin", 1024);
    write_file(idle / "b.bin", 2048);
    std::vector<Category> categories = {standard_categories().front()};
    std::atomic<int> asked{0};
    categories[0].folders = {{busy.string(),
                              "Browser, profile 1",
                              [&asked] {
                                  ++asked;
                                  return true;
                              },
                              {}},
                             {idle.string(), {}, {}, {}}};
    make_state({categories[0].key}, categories);

    scan_worker(state, true);
    EXPECT_EQ(state->category_size(categories[0].key), 3072u);
    EXPECT_EQ(asked, 0);
    drain(*state);

    EXPECT_EQ(clean_categories(*state).freed, 2048u);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(busy / "a.bin"));
    EXPECT_FALSE(fs::exists(idle / "b.bin"));
    const std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(contains(lines, "log warn " + t("log_folder_in_use", {{"path", busy.string()}})));
    EXPECT_TRUE(contains(lines, "log ok " + count_line(1, "2.0 KB")));
}

// Folders found as the run reaches the category come after its own, with
// what stood in the way of finding them said first. A program that runs over
// several of them is named once, with the category's result, while the
// folders of another program are cleaned; a preview lists none of what a
// clean would leave.
TEST_F(RunsTest, FoundFoldersOfARunningProgramAreLeftAndItIsNamedOnce) {
    const fs::path own = env.root / "own";
    const fs::path chrome = env.root / "chrome";
    const fs::path firefox = env.root / "firefox";
    write_file(own / "a.bin", 100);
    write_file(chrome / "Cache" / "b.bin", 1024);
    write_file(chrome / "GPUCache" / "c.bin", 1024);
    write_file(firefox / "cache2" / "d.bin", 2048);
    std::vector<Category> categories = {standard_categories().front()};
    categories[0].folders = {{own.string(), {}, {}, {}}};
    std::atomic<int> found{0};
    categories[0].find_folders = [&] {
        ++found;
        const auto running = [] { return true; };
        const auto stopped = [] { return false; };
        FoundFolders folders;
        folders.folders = {
            {(chrome / "Cache").string(), "Google Chrome (Default)", running, "Google Chrome"},
            {(chrome / "GPUCache").string(), "Google Chrome (Default)", running, "Google Chrome"},
            {(firefox / "cache2").string(), "Firefox (default)", stopped, "Firefox"}};
        folders.warnings = {"The list of profiles cannot be read."};
        return folders;
    };
    make_state({categories[0].key}, categories);

    scan_worker(state, true);
    EXPECT_EQ(state->category_size(categories[0].key), 4196u);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(contains(describe_all(*state), "log warn The list of profiles cannot be read."));

    PreviewRequest request;
    request.categories = categories;
    request.settings = *state->settings();
    const PreviewTotal preview = run_preview(request);
    ASSERT_EQ(preview.categories.size(), 1u);
    EXPECT_EQ(preview.categories[0].result.bytes, 2148u);
    EXPECT_EQ(preview.categories[0].left_running, std::vector<std::string>{"Google Chrome"});

    std::vector<std::string> left_running;
    CleanRunWatch watch;
    watch.category_done = [&](const Category&, const CategoryCleaned& cleaned) {
        left_running = cleaned.left_running;
    };
    EXPECT_EQ(clean_categories(*state, watch).freed, 2148u);
    EXPECT_EQ(left_running, std::vector<std::string>{"Google Chrome"});
    EXPECT_TRUE(fs::exists(chrome / "Cache" / "b.bin"));
    EXPECT_TRUE(fs::exists(chrome / "GPUCache" / "c.bin"));
    EXPECT_FALSE(fs::exists(firefox / "cache2" / "d.bin"));
    EXPECT_FALSE(fs::exists(own / "a.bin"));
    const std::vector<std::string> lines = describe_all(*state);
    const std::string running =
        "log info " + t("log_browser_running", {{"browser", "Google Chrome"}});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), running), 1) << running;
    EXPECT_EQ(running, "log info Google Chrome is still running (perhaps in the background); its "
                       "cache was left.");
}

// The questions come in one order: the rights, then Windows Update's hold,
// then the recycle bin or the folders; a run that gives no work for a
// question (the scan gives none for the first two) is not stopped by it.
TEST_F(RunsTest, EachCategoryTakesOneWayInTheOrderOfTheQuestions) {
    struct Case {
        const char* key;
        bool admin;
        platform::ServiceState update;
        bool as_scan;
        CategoryWay way;
        std::vector<std::string> trace;
    };
    using platform::ServiceState;
    const std::vector<Case> cases = {
        {"win_update",
         false,
         ServiceState::running,
         false,
         CategoryWay::needs_administrator,
         {"admin"}},
        {"win_update",
         true,
         ServiceState::running,
         false,
         CategoryWay::held,
         {"held log_skipped_update_running"}},
        {"win_update",
         true,
         ServiceState::stopped,
         false,
         CategoryWay::folders,
         {"begin", "folder", "folder"}},
        {"recycle_bin",
         false,
         ServiceState::running,
         false,
         CategoryWay::recycle_bin,
         {"begin", "bin"}},
        {"win_update",
         false,
         ServiceState::running,
         true,
         CategoryWay::folders,
         {"folder", "folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.admin ? " as administrator" : "") +
                     (c.as_scan ? " as the scan" : ""));
        make_state({}, standard_categories(), c.admin);
        set_windows_update_activity(WindowsUpdateActivity{c.update, false});
        std::vector<std::string> trace;
        CategoryWork work;
        if (!c.as_scan) {
            work.needs_administrator = [&] { trace.push_back("admin"); };
            work.held = [&](const std::string& key) { trace.push_back("held " + key); };
            work.begin = [&] { trace.push_back("begin"); };
        }
        work.recycle_bin = [&] { trace.push_back("bin"); };
        work.folder = [&](const CategoryFolder&, const SettingsModel&) {
            trace.push_back("folder");
            return true;
        };
        const auto category =
            std::find_if(state->categories.get()->begin(), state->categories.get()->end(),
                         [&](const Category& candidate) { return candidate.key == c.key; });
        EXPECT_EQ(handle_category(*state, *category, work), c.way);
        EXPECT_EQ(trace, c.trace);
    }
    set_windows_update_activity(std::nullopt);
}

// The window's and the command line's start: the catalogue, the settings
// file read with each category's default, and the language set from it; an
// unusable file is kept aside and the defaults stand.
TEST_F(RunsTest, ASessionReadsTheSettingsWithTheCataloguesDefaults) {
    env.write_settings(R"({"language": "de", "selected_categories": {"user_temp": false}})");
    const Session session = open_session(false);
    EXPECT_EQ(CURRENT_LANG(), "de");
    EXPECT_FALSE(session.admin);
    EXPECT_EQ(keys_of(session.categories), keys_of(standard_categories()));
    for (const Category& category : session.categories)
        EXPECT_EQ(session.settings.is_selected(category.key),
                  category.key != "user_temp" && category.selected_by_default)
            << category.key;
    EXPECT_FALSE(session.settings.is_selected("shader_cache"));
    EXPECT_TRUE(session.unusable_settings_kept_as.empty());
    EXPECT_FALSE(session.settings_left_alone);

    set_language("en");
    env.write_settings("{not json");
    const Session unusable = open_session(true);
    EXPECT_TRUE(unusable.admin);
    ASSERT_FALSE(unusable.unusable_settings_kept_as.empty());
    EXPECT_TRUE(fs::exists(unusable.unusable_settings_kept_as));
    EXPECT_TRUE(unusable.settings.is_selected("user_temp"));
    EXPECT_FALSE(unusable.settings.is_selected("shader_cache"));
}

TEST_F(RunsTest, RecycleBinCountsOnlyWhenTheShellEmptiedIt) {
    make_state({"recycle_bin"});
    state->set_category_size("recycle_bin", 4096);
    clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    auto cleaning = std::find(lines.begin(), lines.end(), cleaning_line("cat_recycle_bin"));
    ASSERT_NE(cleaning, lines.end());
    if (IS_WINDOWS) {
        // The prefix's recycle bin: the shell empties it and the size of the
        // last scan is what the run reports.
        EXPECT_EQ(*(cleaning + 1), "log ok " + t("log_recycle_done", {{"size", "4.0 KB"}}));
        EXPECT_EQ(*(cleaning + 2), "category recycle_bin green 0 B");
        EXPECT_TRUE(contains(lines, total_line("4.0 KB")));
        EXPECT_EQ(state->settings()->lifetime_freed, 4096);
        return;
    }
    EXPECT_EQ(*(cleaning + 1), "log warn " + t("log_recycle_bin_windows_only"));
    EXPECT_EQ(*(cleaning + 2), "progress_step 1"); // done, but neither emptied nor painted
    EXPECT_TRUE(contains(lines, total_line("0 B")));
    EXPECT_EQ(state->settings()->lifetime_freed, 0);
}

TEST_F(RunsTest, SelectionChangedMidRunDecidesForCategoriesNotYetReached) {
    make_state({"user_temp", "thumbnails"});
    // While the first category is being cleaned, the user deselects one
    // category and selects two that the run has not reached yet.
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        if (describe(message) == cleaning_line("cat_user_temp")) {
            state->update_settings([](SettingsModel& s) {
                s.set_selected("thumbnails", false);
                s.set_selected("crashdumps", true);
                s.set_selected("iecache", true);
            });
        }
    });
    clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(contains(lines, "log info " +
                                    t("log_skipped_unselected", {{"label", t("cat_thumbnails")}})));
    // Two late selections pass the two selected at the click.
    EXPECT_TRUE(contains(lines, "progress_step 3"));
    EXPECT_FALSE(contains(lines, "progress_step 4"));
}

TEST_F(RunsTest, AFailingRunGivesTheWindowBack) {
    make_state({"user_temp"});
    state->is_cleaning = true;
    state->ui_queue.set_post_observer([](const UiMessage& message) {
        if (describe(message) == cleaning_line("cat_user_temp"))
            throw std::runtime_error("the disk went away");
    });
    clean_worker(state); // the failure stays inside the run
    std::vector<std::string> lines = describe_all(*state);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{
                  "log err Cleanup stopped by an unexpected error (details in crash_log.txt).",
                  status_line("status_ready"), "progress_hide", "buttons on"}));
    EXPECT_FALSE(state->is_cleaning);
    EXPECT_NE(test::read_file(env.root / "appdata" / "Tidora" / "crash_log.txt")
                  .find("the disk went away"),
              std::string::npos);
}

TEST_F(RunsTest, AFailingFinalScanLeavesANewerRunAlone) {
    make_state({"user_temp"});
    state->is_cleaning = true;
    // The run has ended and a newer one is under way when its final scan fails.
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        if (describe(message) == status_line("status_checking")) {
            state->is_cleaning = true;
            throw std::runtime_error("the scan failed");
        }
    });
    // The final scan's failure is left to the worker's hook.
    EXPECT_THROW(clean_worker(state), std::runtime_error);
    std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(contains(lines, total_line("0 B")));
    EXPECT_FALSE(contains(lines, "log err Cleanup stopped by an unexpected error (details in "
                                 "crash_log.txt)."));
    EXPECT_EQ(lines.back(), "buttons on");
    EXPECT_TRUE(state->is_cleaning);
}

TEST_F(RunsTest, StartingARunIsRefusedDuringARunOrWithNothingSelected) {
    make_state({});
    // While a run is under way no scan starts either.
    state->is_cleaning = true;
    EXPECT_FALSE(scan_status(state, true));
    EXPECT_FALSE(start_clean_run(state));
    state->is_cleaning = false;
    EXPECT_TRUE(drain(*state).empty());

    EXPECT_FALSE(start_clean_run(state));
    EXPECT_EQ(describe_all(*state),
              (std::vector<std::string>{"log warn " + t("msg_no_category_selected")}));
    EXPECT_FALSE(state->is_cleaning);

    // The bar's maximum is the number selected at the click.
    for (auto [selected, count] : {std::pair{std::vector<std::string>{"shader_cache"}, 1},
                                   std::pair{keys_of(standard_categories()), 11}}) {
        SCOPED_TRACE(count);
        make_state(selected);
        // The run's own "Ready." and that of its final scan, the worker's last post.
        std::atomic<int> ready{0};
        state->ui_queue.set_post_observer([&](const UiMessage& message) {
            ready += describe(message) == status_line("status_ready") ? 1 : 0;
        });
        EXPECT_TRUE(start_clean_run(state));
        EXPECT_FALSE(start_clean_run(state)); // refused: the first run's mark is set
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ready < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(ready.load(), 2);
        std::vector<std::string> lines = describe_all(*state);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                  (std::vector<std::string>{"buttons off", "progress_show " + std::to_string(count),
                                            "log info " + t("log_clean_started")}));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "log info " + t("log_clean_started")), 1);
    }
}

// ---------------------------------------------------------------- another process
//
// tidora-cli cleans and saves from a process of its own. A lock the test
// takes, or a second SharedState on the same state folder, stands for it
// here: each lock is an open of the lock file of its own, which the system
// keeps apart from every other open as it would another process's.

// The command line's state, with the settings it read at its own start.
std::shared_ptr<SharedState> command_line_state() {
    return std::make_shared<SharedState>(standard_categories(), false,
                                         settings_selecting(standard_categories(), {"user_temp"}));
}

// Waits until no worker runs any more.
bool workers_end() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (running_workers() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return running_workers() == 0;
}

TEST_F(RunsTest, ARunOfAnotherProcessRefusesTheClickWithOneLine) {
    write_file(env.temp() / "a.tmp", 100);
    make_state({"user_temp"});
    std::optional<CleanRunLock> other = try_lock_clean_run();
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(other->holds_file());
    EXPECT_FALSE(try_lock_clean_run().has_value()); // a second command line's "busy"

    EXPECT_FALSE(start_clean_run(state));
    EXPECT_EQ(describe_all(*state), (std::vector<std::string>{"log warn " + t("log_clean_busy")}));
    EXPECT_FALSE(state->is_cleaning);
    EXPECT_TRUE(fs::exists(env.temp() / "a.tmp"));
    EXPECT_FALSE(fs::exists(env.settings_file()));

    other.reset();
    EXPECT_TRUE(start_clean_run(state));
    ASSERT_TRUE(workers_end());
    EXPECT_FALSE(fs::exists(env.temp() / "a.tmp"));
}

#ifndef _WIN32
// A pipe at clean_run.lock gives no lock: the click is refused with a line
// naming the file, rather than cleaning beside whoever planted it.
TEST_F(RunsTest, ALockFileThatIsNoFileRefusesTheClickWithOneLine) {
    write_file(env.temp() / "a.tmp", 100);
    make_state({"user_temp"});
    const fs::path lock = env.root / "appdata" / "Tidora" / "clean_run.lock";
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);

    EXPECT_FALSE(start_clean_run(state));
    EXPECT_EQ(describe_all(*state),
              (std::vector<std::string>{"log err " + refused_clean_run_lock_warning()}));
    EXPECT_NE(refused_clean_run_lock_warning().find(lock.string()), std::string::npos);
    EXPECT_FALSE(state->is_cleaning);
    EXPECT_TRUE(fs::exists(env.temp() / "a.tmp"));
    EXPECT_EQ(running_workers(), 0);
}
#endif

// The lock is held from the click until the counters are saved, or until a
// failure ends the run, and let go before the run mark clears: the run's
// final scan, and a new click in this window, never meet it.
TEST_F(RunsTest, ARunHoldsTheLockUntilItsCountersAreSaved) {
    struct Case {
        const char* name;
        std::string held_at, free_at;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"a run that ends", total_line("100 B"), "lifetime_updated", false},
        {"a run that fails", cleaning_line("cat_user_temp"), "buttons on", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(env.temp() / "a.tmp", 100);
        make_state({"user_temp"});
        std::atomic<int> held{-1}, released{-1}, marked_when_released{-1};
        state->ui_queue.set_post_observer([&](const UiMessage& message) {
            const std::string line = describe(message);
            if (line == c.held_at)
                held = !try_lock_clean_run().has_value();
            if (line == c.free_at && released == -1) {
                released = try_lock_clean_run().has_value();
                marked_when_released = state->is_cleaning.load();
            }
            if (c.fails && line == c.held_at)
                throw std::runtime_error("the disk went away");
        });
        ASSERT_TRUE(start_clean_run(state));
        ASSERT_TRUE(workers_end());
        EXPECT_EQ(held, 1);
        EXPECT_EQ(released, 1);
        EXPECT_EQ(marked_when_released, 1);
        EXPECT_FALSE(state->is_cleaning);
    }
}

TEST_F(RunsTest, CleansOfBothProcessesAddUpAndNeitherSaveUndoesTheOthers) {
    make_state({"user_temp"}); // the window
    std::shared_ptr<SharedState> command_line = command_line_state();

    command_line->record_clean(3000, "01.02.2025 10:00");
    // The window's clean adds to what the command line saved.
    write_file(env.temp() / "a.tmp", 1000);
    clean_worker(state);
    EXPECT_EQ(env.read_settings()["lifetime_freed"], 4000);
    EXPECT_EQ(state->settings()->lifetime_freed, 4000);
    const std::string window_cleaned = state->settings()->last_cleaned;
    EXPECT_EQ(env.read_settings()["last_cleaned"], window_cleaned);
    drain(*state);

    // The window's own saves keep the counters the command line wrote since,
    // take them over and show them; the rest they write as the window has it.
    command_line->record_clean(500, "03.02.2025 12:00");
    state->update_settings([](SettingsModel& s) { s.set_selected("thumbnails", true); });
    state->save_settings_file();
    Settings saved = env.read_settings();
    EXPECT_EQ(saved["lifetime_freed"], 4500);
    EXPECT_EQ(saved["last_cleaned"], "03.02.2025 12:00");
    EXPECT_EQ(saved["selected_categories"]["thumbnails"], true);
    EXPECT_EQ(state->settings()->lifetime_freed, 4500);
    EXPECT_EQ(state->settings()->last_cleaned, "03.02.2025 12:00");
    EXPECT_EQ(describe_all(*state), (std::vector<std::string>{"lifetime_updated"}));
    state->save_settings_file(); // nothing new: nothing to show
    EXPECT_TRUE(drain(*state).empty());
}

TEST_F(RunsTest, ACleanKeepsWhatAnotherProcessSavedMeanwhile) {
    make_state({"user_temp"}); // the window
    std::shared_ptr<SharedState> command_line = command_line_state();
    state->update_settings([](SettingsModel& s) {
        s.exclusions = {"/kept/by/the/window"};
        s.threshold_yellow_mb = 7;
        s.set_selected("thumbnails", true);
    });
    state->save_settings_file();

    write_file(env.temp() / "a.tmp", 100);
    clean_worker(command_line);
    Settings saved = env.read_settings();
    EXPECT_EQ(saved["exclusions"], Settings::array({"/kept/by/the/window"}));
    EXPECT_EQ(saved["threshold_yellow_mb"], 7);
    EXPECT_EQ(saved["selected_categories"]["thumbnails"], true);
    EXPECT_EQ(saved["lifetime_freed"], 100);
    EXPECT_EQ(command_line->settings()->lifetime_freed, 100);
}

// Counters that cannot be read from the file are taken from memory, as
// start-up took its defaults; the save then makes the file sound again.
TEST_F(RunsTest, AFileThatCannotBeUsedAtSaveTimeLeavesTheCountersAsInMemory) {
    struct Case {
        const char* name;
        const char* text; // nullptr: no file
    };
    for (const Case& c : {Case{"missing", nullptr}, Case{"not JSON", "{\"lifetime_freed\": 9"},
                          Case{"no object", "[9]"}}) {
        SCOPED_TRACE(c.name);
        make_state({"user_temp"});
        state->update_settings([](SettingsModel& s) {
            s.lifetime_freed = 5000;
            s.last_cleaned = "01.02.2025 10:00";
        });
        auto prepare = [&] {
            fs::remove(env.settings_file());
            if (c.text)
                env.write_settings(c.text);
        };
        prepare();
        state->save_settings_file();
        EXPECT_EQ(env.read_settings()["lifetime_freed"], 5000);
        EXPECT_EQ(env.read_settings()["last_cleaned"], "01.02.2025 10:00");
        prepare();
        state->record_clean(100, "02.02.2025 11:00");
        EXPECT_EQ(env.read_settings()["lifetime_freed"], 5100);
        EXPECT_EQ(env.read_settings()["last_cleaned"], "02.02.2025 11:00");
        EXPECT_EQ(state->settings()->lifetime_freed, 5100);
        EXPECT_TRUE(drain(*state).empty());
    }
}

// Each read, change and write of the file is one step across processes: a
// save that read the counters before the other's clean wrote its own would
// write them back short.
TEST_F(RunsTest, SavesAndCleansOfTwoProcessesAtOnceLoseNoBytes) {
    make_state({"user_temp"}); // the window
    std::shared_ptr<SharedState> command_line = command_line_state();
    constexpr int ROUNDS = 40;
    std::thread window([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            state->record_clean(1, "01.02.2025 10:00");
            state->update_settings([i](SettingsModel& s) { s.set_selected("wer", i % 2 == 0); });
            state->save_settings_file();
        }
    });
    std::thread other([&] {
        for (int i = 0; i < ROUNDS; ++i)
            command_line->record_clean(1, "01.02.2025 10:00");
    });
    window.join();
    other.join();
    EXPECT_EQ(env.read_settings()["lifetime_freed"], 2 * ROUNDS);
}

// ---------------------------------------------------------------- overlap

TEST_F(RunsTest, ScansAndACleanRunOverlapWhileSettingsChange) {
    for (int i = 0; i < 200; ++i)
        write_file(env.temp() / ("d" + std::to_string(i % 10)) / ("f" + std::to_string(i)), 10);
    make_state({"user_temp", "thumbnails"});
    std::atomic<int> ready{0};
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        if (const auto* status = std::get_if<StatusMessage>(&message))
            ready += status->text == t("status_ready") ? 1 : 0;
    });

    // Two scans at once, and a clean run started while they go.
    ASSERT_TRUE(scan_status(state, true));
    ASSERT_TRUE(scan_status(state, false));
    ASSERT_TRUE(start_clean_run(state));

    // Meanwhile the interface thread flips flags and commits settings.
    for (int i = 0; i < 50; ++i) {
        state->update_settings([i](SettingsModel& s) {
            s.set_selected("wer", i % 2 == 0);
            s.exclusions = {"/nothing/" + std::to_string(i)};
            s.threshold_yellow_mb = 1 + i;
            s.threshold_red_mb = 2 + i;
        });
        state->categories.set(standard_categories());
        state->save_settings_file();
        drain(*state);
    }
    // Two scans, the run's own "Ready." and its final scan.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ready < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(ready.load(), 4);
    drain(*state);
    EXPECT_FALSE(state->is_cleaning);
    EXPECT_TRUE(env.read_settings().is_object());
}

} // namespace
} // namespace tidora::testing
