// The status scan and the clean run against real folder trees, read back as
// the messages they post. These run the workers directly on the test thread
// (or on worker threads where overlap is the point); no window is needed.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "app/failure_hooks.h"
#include "app/size_text.h"
#include "app_test_support.h"
#include "engine/categories.h"

namespace tidora::testing {
namespace {

// Turns what the scan and clean workers post to the shared state's queue into text lines, so a
// test can compare a whole run with a list of expected strings. A fixture owns a temporary
// environment and a SharedState, and a test fills folders, builds the state, calls a worker and
// then reads back the queue, the state and the settings file. Order matters: folders, language and
// thresholds must be in place before the worker starts. The overlap tests at the end run the same
// workers on several threads and count posted "Ready." statuses to know when all of them are
// through.
std::string describe(const UiMessage& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using Kind = std::decay_t<decltype(m)>;
            // The branches are `if constexpr` because each message type has only its own fields,
            // so a plain `if` would not compile. Log texts keep their own indentation: tag "ok"
            // with a message that starts with two spaces reads "log ok   2 file(s) ...", with
            // three spaces in a row. The last branch takes whatever is not named above, so a
            // message type added to the variant needs a branch of its own here.
            if constexpr (std::is_same_v<Kind, LogMessage>)
                return "log " + m.tag + " " + m.message;
            else if constexpr (std::is_same_v<Kind, CategoryMessage>)
                return "category " + m.key + " " + m.color + " " + m.size_text;
            else if constexpr (std::is_same_v<Kind, OverallMessage>)
                return "overall " + m.color + " " + m.title + " | " + m.sub;
            else if constexpr (std::is_same_v<Kind, StatusMessage>)
                return "status " + m.text;
            else if constexpr (std::is_same_v<Kind, ButtonsMessage>)
                return std::string("buttons ") + (m.enabled ? "on" : "off");
            else if constexpr (std::is_same_v<Kind, ProgressShowMessage>)
                return "progress_show " + std::to_string(m.count);
            else if constexpr (std::is_same_v<Kind, ProgressStepMessage>)
                return "progress_step " + std::to_string(m.value);
            else if constexpr (std::is_same_v<Kind, ProgressHideMessage>)
                return "progress_hide";
            else
                return "lifetime_updated";
        },
        message);
}

std::vector<std::string> describe_all(SharedState& state) {
    std::vector<std::string> lines;
    for (const UiMessage& message : drain(state))
        lines.push_back(describe(message));
    return lines;
}

// Keeps the order and any duplicates of the list. It supplies both the keys a SharedState is built
// with and, where a test wants everything selected, the selection.
std::vector<std::string> keys_of(const std::vector<Category>& categories) {
    std::vector<std::string> keys;
    for (const Category& category : categories)
        keys.push_back(category.key);
    return keys;
}

class RunsTest : public ::testing::Test {
protected:
    // Declared before `state` so that it is destroyed after it: members go in reverse order, and
    // the temporary folders outlast the fixture's hold on the state.
    TempEnvironment env;
    // Null until make_state() runs, so each test calls that before it touches the state or starts
    // a worker. It is shared because the workers take the pointer itself.
    std::shared_ptr<SharedState> state;

    // The state as the controller builds it, with `selected` as the only
    // selected categories.
    void make_state(const std::vector<std::string>& selected,
                    std::vector<Category> categories = build_categories()) {
        // The default category list is built anew at each call, since default arguments are
        // evaluated per call. The state gets the keys here and the full categories in the next
        // step, both from the same list, so the two agree.
        state = std::make_shared<SharedState>(keys_of(categories), false);
        state->categories.set(categories);
        // 100 * 1024 * 1024 bytes for yellow and 500 * 1024 * 1024 for red. The small files most
        // tests write stay far below both, which is why their expected rows are green.
        state->threshold_yellow = 104857600;
        state->threshold_red = 524288000;
        for (const std::string& key : selected)
            state->set_selected(key, true);
    }

    // The lines of a scan of the default categories in which only the user's
    // temporary folder holds anything.
    std::vector<std::string> scan_lines(const std::string& temp_size) {
        // Every row is expected green, so this fits only sizes below the yellow threshold of the
        // state.
        const std::string green = COLOR_GREEN();
        std::vector<std::string> lines;
        for (const Category& category : build_categories()) {
            std::string size = category.key == "user_temp" ? temp_size : "0 B";
            // The suffix follows the size after two spaces, as in "0 B  (Admin)", and depends on
            // the category alone, not on what was found.
            if (category.admin)
                size += "  (Admin)";
            lines.push_back("category " + category.key + " " + green + " " + size);
        }
        return lines;
    }
};

// Compares the complete list, so an extra, missing or reordered message fails. The file in the
// subfolder must be counted as well: 1024 + 2048 = 3072 bytes, shown as "3.0 KB" in both the row
// and the total.
TEST_F(RunsTest, AutomaticScanPostsRowsOverallAndStatusInOrder) {
    write_file(env.temp() / "a.tmp", 1024);
    write_file(env.temp() / "sub" / "b.tmp", 2048);
    make_state({});
    TidoraApp::_scan_worker(state, false);

    std::vector<std::string> expected{"status Checking system status ..."};
    for (const std::string& line : scan_lines("3.0 KB"))
        expected.push_back(line);
    expected.push_back("overall " + COLOR_GREEN() +
                       " System is clean | Found approx. 3.0 KB of possibly unnecessary data in "
                       "total.");
    expected.push_back("status Ready.");
    EXPECT_EQ(describe_all(*state), expected);
    EXPECT_EQ(state->category_size("user_temp"), 3072u);
    EXPECT_EQ(state->category_size("recycle_bin"), 0u); // no recycle bin off Windows
}

TEST_F(RunsTest, ManualScanInGermanLogsAtTheEndAndLeavesTheStatusLine) {
    // Has to precede the scan, because the worker composes its texts while it runs.
    set_language("de");
    make_state({});
    TidoraApp::_scan_worker(state, true);
    std::vector<std::string> lines = describe_all(*state);
    // Eleven rows, then the verdict, the log line and the final status. A manual scan posts no
    // "Checking" status first, so the rows start at index 0, whereas the automatic scan has them
    // from index 1.
    ASSERT_EQ(lines.size(), 11u + 3u);
    EXPECT_EQ(lines[0], "category user_temp " + COLOR_GREEN() + " 0 B");
    EXPECT_EQ(lines[1], "category win_temp " + COLOR_GREEN() + " 0 B  (Admin)");
    EXPECT_EQ(lines[11], "overall " + COLOR_GREEN() +
                             " System ist sauber | Insgesamt ca. 0 B moeglicherweise unnoetige "
                             "Daten gefunden.");
    EXPECT_EQ(lines[12], "log info Erfolgreich aktualisiert.");
    EXPECT_EQ(lines[13], "status Bereit.");
}

TEST_F(RunsTest, ClassificationAtTheThresholds) {
    make_state({});
    struct Case {
        std::uint64_t size;
        Level level;
    };
    // Both limits are inclusive: one byte below yellow is still green, and exactly 104857600 is
    // yellow. The last case is the largest 64-bit size, which must not wrap round to a lower
    // level.
    for (Case c : {Case{0, Level::green}, Case{104857599, Level::green},
                   Case{104857600, Level::yellow}, Case{524287999, Level::yellow},
                   Case{524288000, Level::red}, Case{~0ull, Level::red}})
        EXPECT_EQ(TidoraApp::_classify(*state, c.size), c.level) << c.size;

    // A red threshold below the yellow one: everything from it up is red.
    state->threshold_yellow = 1000;
    // With red at 10 and yellow at 1000, size 10 is red although it is below yellow, and 5000 is
    // red although it passes both. So the red limit takes precedence, and yellow can no longer
    // occur.
    state->threshold_red = 10;
    EXPECT_EQ(TidoraApp::_classify(*state, 9), Level::green);
    EXPECT_EQ(TidoraApp::_classify(*state, 10), Level::red);
    EXPECT_EQ(TidoraApp::_classify(*state, 5000), Level::red);
}

TEST_F(RunsTest, ShaderCacheIsColouredButLeftOutOfTheVerdictAndTotal) {
    write_file(env.root / "shader" / "cache.bin", 4096);
    write_file(env.temp() / "a.tmp", 100);
    Category temp{"user_temp", "cat_user_temp", {env.temp().string()}, false, "clean_folder",
                  std::nullopt, std::nullopt};
    Category shader{"shader_cache", "cat_shader_cache", {(env.root / "shader").string()}, false,
                    "clean_folder", std::nullopt, std::nullopt};
    // This two-entry list replaces the default catalogue, so the scan posts five messages: the
    // status, two rows, the verdict and "Ready.". The shader row is therefore at index 2.
    make_state({}, {temp, shader});
    // Chosen around the file sizes: the shader cache's 4096 bytes pass the red limit of 2000,
    // while the 100 bytes of the other folder stay green. If the cache counted, the verdict would
    // be red and the total 4196 bytes.
    state->threshold_yellow = 1000;
    state->threshold_red = 2000;
    TidoraApp::_scan_worker(state, false);
    std::vector<std::string> lines = describe_all(*state);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "category shader_cache " + COLOR_RED() + " 4.0 KB");
    EXPECT_EQ(lines[3], "overall " + COLOR_GREEN() +
                            " System is clean | Found approx. 100 B of possibly unnecessary data "
                            "in total.");
}

TEST_F(RunsTest, CleanRunDeletesLogsEveryStepAndEndsWithAScan) {
    write_file(env.temp() / "a.tmp", 1024);
    write_file(env.temp() / "deep" / "er" / "b.tmp", 1024);
    write_file(env.temp() / "keep" / "c.tmp", 1024);
    make_state({"user_temp"});
    // The exclusion names the folder, yet it is the file inside it that the log counts as "1
    // excluded". The file's 1024 bytes are missing from the freed amount and also from the row's
    // size afterwards, which is why that reads "0 B".
    state->exclusions.set({(env.temp() / "keep").string()});
    // A non-zero starting total shows that a run adds to the lifetime figure rather than replacing
    // it: 5000 + 2048 = 7048 at the end.
    state->set_lifetime({5000, ""});
    TidoraApp::_clean_worker(state);

    std::vector<std::string> lines = describe_all(*state);
    std::vector<std::string> expected{
        "status Cleaning: Temporary files (user) ...",
        "log info Cleaning Temporary files (user) ...",
        "log ok   2 file(s) deleted, 2.0 KB freed, 1 excluded",
        "category user_temp " + COLOR_GREEN() + " 0 B",
        "progress_step 1",
    };
    // Each category that is not selected still gets a log line but no progress step, so the only
    // step is the one for the cleaned category.
    for (const Category& category : build_categories()) {
        if (category.key != "user_temp")
            expected.push_back("log info " + t(category.label_key) + ": skipped (not selected)");
    }
    // Taken from the state after the run, so the expected verdict holds the very time the run
    // stamped and does not depend on the clock moving on during the test.
    std::string when = state->lifetime().last_cleaned;
    for (const std::string& line : std::vector<std::string>{
             "log ok Cleanup finished. Total freed: 2.0 KB", "lifetime_updated",
          "overall " + COLOR_GREEN() + " System is clean | Last cleaned: " + when + " · 2.0 KB freed",
          std::string("status Ready."), std::string("progress_hide"), std::string("buttons on"),
          std::string("status Checking system status ...")})
        expected.push_back(line);
    for (const std::string& line : scan_lines("0 B")) // the kept file is excluded here too
        expected.push_back(line);

    // Only a minimum, because the final scan goes on to post its own verdict and status after the
    // rows compared here. The check also keeps the copy of the first lines within the list.
    ASSERT_GE(lines.size(), expected.size());
    // The skipped lines come in catalogue order around the cleaned category.
    std::vector<std::string> head(lines.begin(), lines.begin() + expected.size());
    // The first 15 lines are five for the cleaned category and ten for the skipped ones. Sorting
    // both sides alike ignores order within that block only; everything after it is still compared
    // in sequence.
    std::sort(head.begin(), head.begin() + 15);
    std::sort(expected.begin(), expected.begin() + 15);
    EXPECT_EQ(head, expected);
    EXPECT_EQ(lines[0], "status Cleaning: Temporary files (user) ...");

    EXPECT_FALSE(fs::exists(env.temp() / "a.tmp"));
    EXPECT_FALSE(fs::exists(env.temp() / "deep"));
    EXPECT_TRUE(fs::exists(env.temp() / "keep" / "c.tmp"));
    EXPECT_TRUE(fs::exists(env.temp()));
    EXPECT_EQ(state->lifetime().freed, 5000 + 2048);
    // Only the length of the time stamp is compared, since its value changes with every run.
    EXPECT_EQ(when.size(), std::string("15.12.2026 10:00").size());
    EXPECT_FALSE(state->is_cleaning);
    // Nothing in the test saves the settings, so finding both values in the file shows that the
    // run wrote them itself.
    Settings saved = env.read_settings();
    EXPECT_EQ(saved["lifetime_freed"], 5000 + 2048);
    EXPECT_EQ(saved["last_cleaned"], when);
}

TEST_F(RunsTest, RunThatFreesNothingStillStampsTheTime) {
    make_state({"user_temp"});
    state->set_lifetime({5000, ""});
    TidoraApp::_clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    // The line ends after the freed amount: without excluded files there is no "excluded" part,
    // unlike in the run above that keeps one.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "log ok   0 file(s) deleted, 0 B freed"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "log ok Cleanup finished. Total freed: 0 B"),
              lines.end());
    EXPECT_EQ(state->lifetime().freed, 5000);
    EXPECT_FALSE(state->lifetime().last_cleaned.empty());
}

TEST_F(RunsTest, AdministratorCategoriesAreSkippedButCountAsDone) {
    make_state(keys_of(build_categories()));
    TidoraApp::_clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    for (const char* label : {"Temporary files (system)", "Prefetch files",
                              "Windows update leftovers"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            std::string("log warn ") + label +
                                ": skipped (administrator rights required)"),
                  lines.end())
            << label;
    }
    // All eleven categories are selected, so the counter must end at exactly 11. It gets there
    // only if the skipped administrator categories advance it too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "progress_step 11"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "progress_step 12"), lines.end());
    // The shader cache's note comes right after its cleaning line.
    auto shader = std::find(lines.begin(), lines.end(), "log info Cleaning DirectX shader cache ...");
    // Fatal on purpose, because the next check reads the element after the iterator.
    ASSERT_NE(shader, lines.end());
    EXPECT_EQ(*(shader + 1), "log warn " + t("log_shader_note"));
}

TEST_F(RunsTest, RecycleBinThatCannotBeEmptiedIsNotReportedAsEmptied) {
    make_state({"recycle_bin"});
    // A size is recorded beforehand so that a run counting it as freed would show 4.0 KB. The
    // totals below must stay at 0 B.
    state->set_category_size("recycle_bin", 4096);
    TidoraApp::_clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    auto cleaning = std::find(lines.begin(), lines.end(), "log info Cleaning Recycle bin ...");
    ASSERT_NE(cleaning, lines.end());
    EXPECT_EQ(*(cleaning + 1), "log warn   Papierkorb-Reinigung nur unter Windows verfuegbar.");
    EXPECT_EQ(*(cleaning + 2), "progress_step 1"); // done, but neither emptied nor painted
    EXPECT_NE(std::find(lines.begin(), lines.end(), "log ok Cleanup finished. Total freed: 0 B"),
              lines.end());
    EXPECT_EQ(state->lifetime().freed, 0);
}

TEST_F(RunsTest, SelectionChangedMidRunDecidesForCategoriesNotYetReached) {
    make_state({"user_temp", "thumbnails"});
    // While the first category is being cleaned, the user deselects one
    // category and selects another that the run has not reached yet.
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        // The observer runs inside the post, on the thread that runs the worker, so the flags have
        // changed before the run reaches its next category. The match is on the exact English log
        // line, which appears once per run.
        if (describe(message) == "log info Cleaning Temporary files (user) ...") {
            state->set_selected("thumbnails", false);
            state->set_selected("crashdumps", true);
            state->set_selected("iecache", true);
        }
    });
    TidoraApp::_clean_worker(state);
    std::vector<std::string> lines = describe_all(*state);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "log info Thumbnail cache: skipped (not selected)"),
              lines.end());
    // Two late selections pass the two selected at the click.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "progress_step 3"), lines.end());
    // Steps come from user_temp, crashdumps and iecache, hence 3 and not 4: the deselected
    // thumbnails add none. The counter may thus exceed the two categories that were selected at
    // the start.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "progress_step 4"), lines.end());
}

// ---------------------------------------------------------------- overlap

class OverlapTest : public RunsTest {
protected:
    // Waits until `count` "Ready." statuses have been posted in all.
    void wait_for_ready(int count) {
        // The deadline turns a worker that hangs into a failed assertion instead of an endless
        // wait.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ready_ < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(ready_.load(), count);
    }
    void count_ready() {
        // Counts at the moment of posting, so messages the test has already drained are still
        // included. It must be installed after make_state(), which creates the queue's owner, and
        // before the first worker starts, or an early "Ready." is missed. The text is the English
        // one.
        state->ui_queue.set_post_observer([this](const UiMessage& message) {
            if (const auto* status = std::get_if<StatusMessage>(&message))
                ready_ += status->text == "Ready." ? 1 : 0;
        });
    }
    // Atomic because the observer increments it on the worker threads while the test thread polls
    // it.
    std::atomic<int> ready_{0};
};

TEST_F(OverlapTest, ScansAndACleanRunOverlapWhileSettingsChange) {
    // Ten folders with 20 files each, 2000 bytes in all.
    for (int i = 0; i < 200; ++i)
        write_file(env.temp() / ("d" + std::to_string(i % 10)) / ("f" + std::to_string(i)), 10);
    make_state({"user_temp", "thumbnails"});
    count_ready();

    // Two scans at once, and a clean run started while they go.
    start_worker([state = state] { TidoraApp::_scan_worker(state, true); });
    // Each worker's closure holds its own copy of the shared pointer, so the state lives until the
    // last worker is done, even if the test has ended by then.
    start_worker([state = state] { TidoraApp::_scan_worker(state, false); });
    // Set here, before the worker starts, so that the check at the end can show that the run
    // cleared it.
    state->is_cleaning = true;
    start_worker([state = state] { TidoraApp::_clean_worker(state); });

    // Meanwhile the interface thread flips flags and commits settings.
    for (int i = 0; i < 50; ++i) {
        // Flips on even and off on odd passes while the workers read the same state. The rows and
        // verdicts they post therefore vary from run to run, and the test checks only that all
        // workers finish and the settings file still parses as an object.
        state->set_selected("wer", i % 2 == 0);
        state->exclusions.set({"/nothing/" + std::to_string(i)});
        state->threshold_yellow = 1000 + i;
        state->threshold_red = 2000 + i;
        state->categories.set(build_categories());
        state->save_settings_file();
        (void)state->lifetime();
        drain(*state);
    }
    // Two scans, the run's own "Ready." and its final scan.
    wait_for_ready(4);
    drain(*state);
    EXPECT_FALSE(state->is_cleaning);
    EXPECT_TRUE(env.read_settings().is_object());
}

} // namespace
} // namespace tidora::testing
