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
#include "runs/runs.h"
#include "runs_test_support.h"

namespace tidora::testing {
namespace {

// The catalogue as a standard user's process builds it: the folders come
// from the test's environment also where the tests run as administrator.
std::vector<Category> standard_categories() {
    return build_categories(Elevation::standard);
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
                size += "  (Admin)";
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
    _scan_worker(state, false);

    std::vector<std::string> expected{"status Checking system status ..."};
    for (const std::string& line : scan_lines("3.0 KB"))
        expected.push_back(line);
    expected.push_back(
        "overall green System is clean | Found approx. 3.0 KB of possibly unnecessary data in "
        "total.");
    expected.push_back("status Ready.");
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
    _scan_worker(state, true);
    std::vector<std::string> lines = describe_all(*state);
    ASSERT_EQ(lines.size(), 11u + 3u);
    EXPECT_EQ(lines[0], "category user_temp green 0 B");
    EXPECT_EQ(lines[1], "category win_temp green 0 B  (Admin)");
    EXPECT_EQ(lines[12], "log info Erfolgreich aktualisiert.");
    EXPECT_EQ(lines[13], "status Bereit.");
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
        EXPECT_EQ(_classify(settings, c.size), c.level) << c.size;

    // A red threshold below the yellow one: everything from it up is red.
    settings.threshold_yellow_mb = 1000;
    settings.threshold_red_mb = 10;
    EXPECT_EQ(_classify(settings, 10 * 1048576 - 1), Level::green);
    EXPECT_EQ(_classify(settings, 10 * 1048576), Level::red);
    EXPECT_EQ(_classify(settings, 5000ull * 1048576), Level::red);
}

TEST_F(RunsTest, ShaderCacheIsColouredButLeftOutOfTheVerdictAndTotal) {
    write_file(env.root / "shader" / "cache.bin", 2 * 1048576);
    write_file(env.temp() / "a.tmp", 100);
    Category temp{"user_temp",    "cat_user_temp", {env.temp().string()}, false,
                  "clean_folder", std::nullopt,    std::nullopt};
    Category shader{"shader_cache", "cat_shader_cache", {(env.root / "shader").string()},
                    false,          "clean_folder",     std::nullopt,
                    std::nullopt};
    make_state({}, {temp, shader});
    state->update_settings([](SettingsModel& s) {
        s.threshold_yellow_mb = 0;
        s.threshold_red_mb = 1;
    });
    _scan_worker(state, false);
    std::vector<std::string> lines = describe_all(*state);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "category shader_cache red 2.0 MB");
    EXPECT_EQ(lines[3], "overall yellow Some cleanup recommended | Found approx. 100 B of possibly "
                        "unnecessary data in total.");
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
        "status Cleaning: Temporary files (user) ...",
        "log info Cleaning Temporary files (user) ...",
        "log ok   2 file(s) deleted, 2.0 KB freed, 1 excluded",
        "category user_temp green 0 B",
        "progress_step 1",
    };
    for (const Category& category : standard_categories()) {
        if (category.key != "user_temp")
            expected.push_back("log info " + t(category.label_key) + ": skipped (not selected)");
    }
    std::string when = state->settings()->last_cleaned;
    for (const std::string& line : std::vector<std::string>{
             "log ok Cleanup finished. Total freed: 2.0 KB", "lifetime_updated",
             "overall green System is clean | Last cleaned: " + when + " · 2.0 KB freed",
             "status Ready.", "progress_hide", "buttons on", "status Checking system status ..."})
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
    EXPECT_EQ(lines[0], "status Cleaning: Temporary files (user) ...");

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
    EXPECT_TRUE(contains(lines, "log ok   0 file(s) deleted, 0 B freed"));
    EXPECT_TRUE(contains(lines, "log ok Cleanup finished. Total freed: 0 B"));
    EXPECT_EQ(state->settings()->lifetime_freed, 5000);
    EXPECT_FALSE(state->settings()->last_cleaned.empty());
}

TEST_F(RunsTest, TheCountLineNamesSkippedThenExcludedWhereThereAreAny) {
    struct Case {
        CleanResult result;
        const char* line;
    };
    for (const Case& c : {
             Case{{3 * 1048576, 5, 2, 1},
                  "  5 file(s) deleted, 3.0 MB freed, 2 skipped (in use), 1 excluded"},
             Case{{0, 0, 4, 0}, "  0 file(s) deleted, 0 B freed, 4 skipped (in use)"},
             Case{{1024, 1, 0, 7}, "  1 file(s) deleted, 1.0 KB freed, 7 excluded"},
             Case{{0, 0, 1, 2, 3},
                  "  0 file(s) deleted, 0 B freed, 1 skipped (in use), 2 excluded, 3 kept as "
                  "recent"},
             Case{{.deleted = 1, .skipped = 3, .skipped_denied = 2},
                  "  1 file(s) deleted, 0 B freed, 1 skipped (in use), 2 skipped (access denied)"},
             Case{{.skipped = 2, .skipped_denied = 2},
                  "  0 file(s) deleted, 0 B freed, 2 skipped (access denied)"},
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

    _scan_worker(state, true);
    EXPECT_EQ(state->category_size("user_temp"), 1024u);
    drain(*state);
    clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(contains(lines, "log ok   1 file(s) deleted, 1.0 KB freed, 1 kept as recent"));
    EXPECT_FALSE(fs::exists(env.temp() / "old.tmp"));
    EXPECT_TRUE(fs::exists(env.temp() / "sub" / "recent.tmp"));
}

// A first start keeps a day's files: its settings hold 24 hours, a clean
// with them keeps a file made a minute before and deletes one two days old,
// and the overall card says that recent files stay.
TEST_F(RunsTest, AFirstStartKeepsTheFilesOfTheLastDay) {
    using Clock = std::chrono::system_clock;
    const std::vector<Category> categories = standard_categories();
    SettingsModel settings = read_settings(Settings::object(), keys_of(categories), "en");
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
    EXPECT_TRUE(contains(lines, "log ok   1 file(s) deleted, 2.0 KB freed, 1 kept as recent"));
    EXPECT_TRUE(fs::exists(env.temp() / "minute.tmp"));
    EXPECT_FALSE(fs::exists(env.temp() / "days.tmp"));
    const std::string note = "\nFiles changed in the last 24 hours are kept.";
    const auto overall = [&](std::string_view start) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(start) && line.ends_with(note);
        });
    };
    EXPECT_EQ(overall("overall green System is clean | Last cleaned: "), 1);
    // The final scan leaves the kept file out, as it stays.
    EXPECT_EQ(overall("overall green System is clean | Found approx. 0 B"), 1);
}

// With keeping recent files off, the overall card says nothing of them.
TEST_F(RunsTest, TheOverallCardNamesKeptFilesOnlyWhenSomeAreKept) {
    make_state({});
    for (int hours : {0, 1, 8760}) {
        state->update_settings([&](SettingsModel& s) { s.keep_recent_hours = hours; });
        EXPECT_EQ(with_kept_recent_note("Line.", *state->settings()),
                  hours == 0 ? "Line."
                             : "Line.\nFiles changed in the last " + std::to_string(hours) +
                                   " hours are kept.");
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
            category.paths = {(env.root / "admin" / category.key).string()};
    }
    struct Case {
        WindowsUpdateActivity activity;
        const char* line; // empty: cleaned
    };
    for (const Case& c : {
             Case{{ServiceState::stopped, false}, ""},
             Case{{ServiceState::absent, false}, ""},
             Case{{ServiceState::running, false},
                  "log info Windows update leftovers: not cleaned while Windows Update is "
                  "running (measured only)"},
             Case{{ServiceState::stopped, true},
                  "log info Windows update leftovers: not cleaned while a restart to finish "
                  "updates is pending (measured only)"},
             Case{{ServiceState::unknown, false},
                  "log info Windows update leftovers: not cleaned, as it cannot be told whether "
                  "Windows Update is at work or a restart is pending (measured only)"},
         }) {
        SCOPED_TRACE(c.line);
        write_file(env.root / "admin" / "win_update" / "update.cab", 2048);
        make_state({"win_update", "prefetch"}, categories, true);
        set_windows_update_activity(c.activity);
        clean_worker(state);
        set_windows_update_activity(std::nullopt);
        const std::vector<std::string> lines = describe_all(*state);
        const bool cleaned = *c.line == '\0';
        EXPECT_EQ(fs::exists(env.root / "admin" / "win_update" / "update.cab"), !cleaned);
        EXPECT_EQ(contains(lines, "log info Cleaning Windows update leftovers ..."), cleaned);
        EXPECT_EQ(contains(lines, "category win_update green 0 B"), cleaned);
        if (!cleaned) {
            EXPECT_TRUE(contains(lines, c.line));
            EXPECT_TRUE(contains(lines, "category win_update green 2.0 KB"));
        }
        // The other categories go on as before.
        EXPECT_TRUE(contains(lines, "log info Cleaning Prefetch files ..."));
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

    const std::string warning = "log warn Exclusions that can never match are ignored (not a "
                                "complete path, or a variable that is not set): \"keep\", \"" +
                                literal + "\"";
    const std::vector<std::string> lines = describe_all(*state);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 2);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], warning);
    const auto scan = std::find(lines.begin(), lines.end(), "status Checking system status ...");
    ASSERT_NE(scan, lines.end());
    EXPECT_EQ(*std::next(scan), warning);
    EXPECT_TRUE(contains(lines, "log ok   3 file(s) deleted, 3.0 KB freed"));
    EXPECT_TRUE(fs::is_empty(env.temp()));
    test::restore_environment("TIDORA_TEST_UNSET", saved);
}

TEST_F(RunsTest, AdministratorCategoriesNeedTheRights) {
    // The administrator folders are moved into the test's own tree, so a run
    // with the rights cleans nothing of the system it runs on.
    std::vector<Category> categories = standard_categories();
    for (Category& category : categories) {
        if (category.admin)
            category.paths = {(env.root / "admin" / category.key).string()};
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
        for (const char* label :
             {"Temporary files (system)", "Prefetch files", "Windows update leftovers"}) {
            EXPECT_EQ(contains(lines, std::string("log warn ") + label +
                                          ": skipped (administrator rights required)"),
                      !admin)
                << label;
            EXPECT_EQ(contains(lines, std::string("log info Cleaning ") + label + " ..."), admin)
                << label;
        }
        EXPECT_EQ(fs::exists(env.root / "admin" / "prefetch" / "APP.pf"), !admin);
        // Every category counts as done, skipped or cleaned.
        EXPECT_TRUE(contains(lines, "progress_step 11"));
        EXPECT_FALSE(contains(lines, "progress_step 12"));
        // The shader cache's note comes right after its cleaning line.
        auto shader =
            std::find(lines.begin(), lines.end(), "log info Cleaning DirectX shader cache ...");
        ASSERT_NE(shader, lines.end());
        EXPECT_EQ(*(shader + 1), "log warn " + t("log_shader_note"));
    }
    set_windows_update_activity(std::nullopt);
}

TEST_F(RunsTest, RecycleBinCountsOnlyWhenTheShellEmptiedIt) {
    make_state({"recycle_bin"});
    state->set_category_size("recycle_bin", 4096);
    clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    auto cleaning = std::find(lines.begin(), lines.end(), "log info Cleaning Recycle bin ...");
    ASSERT_NE(cleaning, lines.end());
    if (IS_WINDOWS) {
        // The prefix's recycle bin: the shell empties it and the size of the
        // last scan is what the run reports.
        EXPECT_EQ(*(cleaning + 1), "log ok   Recycle bin emptied (~4.0 KB)");
        EXPECT_EQ(*(cleaning + 2), "category recycle_bin green 0 B");
        EXPECT_TRUE(contains(lines, "log ok Cleanup finished. Total freed: 4.0 KB"));
        EXPECT_EQ(state->settings()->lifetime_freed, 4096);
        return;
    }
    EXPECT_EQ(*(cleaning + 1), "log warn   Papierkorb-Reinigung nur unter Windows verfuegbar.");
    EXPECT_EQ(*(cleaning + 2), "progress_step 1"); // done, but neither emptied nor painted
    EXPECT_TRUE(contains(lines, "log ok Cleanup finished. Total freed: 0 B"));
    EXPECT_EQ(state->settings()->lifetime_freed, 0);
}

TEST_F(RunsTest, SelectionChangedMidRunDecidesForCategoriesNotYetReached) {
    make_state({"user_temp", "thumbnails"});
    // While the first category is being cleaned, the user deselects one
    // category and selects two that the run has not reached yet.
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        if (describe(message) == "log info Cleaning Temporary files (user) ...") {
            state->update_settings([](SettingsModel& s) {
                s.set_selected("thumbnails", false);
                s.set_selected("crashdumps", true);
                s.set_selected("iecache", true);
            });
        }
    });
    clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(contains(lines, "log info Thumbnail cache: skipped (not selected)"));
    // Two late selections pass the two selected at the click.
    EXPECT_TRUE(contains(lines, "progress_step 3"));
    EXPECT_FALSE(contains(lines, "progress_step 4"));
}

TEST_F(RunsTest, AFailingRunGivesTheWindowBack) {
    make_state({"user_temp"});
    state->is_cleaning = true;
    state->ui_queue.set_post_observer([](const UiMessage& message) {
        if (describe(message) == "log info Cleaning Temporary files (user) ...")
            throw std::runtime_error("the disk went away");
    });
    clean_worker(state); // the failure stays inside the run
    std::vector<std::string> lines = describe_all(*state);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{
                  "log err Cleanup stopped by an unexpected error (details in crash_log.txt).",
                  "status Ready.", "progress_hide", "buttons on"}));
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
        if (describe(message) == "status Checking system status ...") {
            state->is_cleaning = true;
            throw std::runtime_error("the scan failed");
        }
    });
    // The final scan's failure is left to the worker's hook.
    EXPECT_THROW(clean_worker(state), std::runtime_error);
    std::vector<std::string> lines = describe_all(*state);
    EXPECT_TRUE(contains(lines, "log ok Cleanup finished. Total freed: 0 B"));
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
              (std::vector<std::string>{
                  "log warn No category selected – please check at least one box."}));
    EXPECT_FALSE(state->is_cleaning);

    // The bar's maximum is the number selected at the click.
    for (auto [selected, count] : {std::pair{std::vector<std::string>{"shader_cache"}, 1},
                                   std::pair{keys_of(standard_categories()), 11}}) {
        SCOPED_TRACE(count);
        make_state(selected);
        // The run's own "Ready." and that of its final scan, the worker's last post.
        std::atomic<int> ready{0};
        state->ui_queue.set_post_observer([&](const UiMessage& message) {
            ready += describe(message) == "status Ready." ? 1 : 0;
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
                                            "log info Cleanup started ..."}));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "log info Cleanup started ..."), 1);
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
    EXPECT_EQ(describe_all(*state),
              (std::vector<std::string>{"log warn Another cleanup is already running (in another "
                                        "window or through tidora-cli); nothing was started."}));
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
        {"a run that ends", "log ok Cleanup finished. Total freed: 100 B", "lifetime_updated",
         false},
        {"a run that fails", "log info Cleaning Temporary files (user) ...", "buttons on", true},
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
            ready += status->text == "Ready." ? 1 : 0;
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
