// "Clean now" as a user sees it: the real window under a virtual display.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_test_support.h"
#include "core/clean_run_lock.h"

namespace tidora::testing {
namespace {

// Runs whole cleanups through the real window and checks what the user sees against what is left
// on disk. A click marks the run in the shared state at once, a worker then deletes and posts its
// messages to the queue, and the window shows them at the next drain, so tests wait for the text
// or the button they need before they compare. Observers on the queue let a test hold the worker
// or make it fail at a chosen message. The tests also cover refused clicks, a rebuild in the
// middle of a run and a lock held elsewhere.
class CleanUiTest : public AppFixture {
protected:
    // Hides the base fixture's start. The order matters: the settings must be on disk before the
    // controller reads them, and files a test wants counted by the first scan must exist before
    // this call.
    void start() {
        // The tests' files are new: none is kept for its age.
        env.write_settings(R"({"keep_recent_hours": 0})");
        AppFixture::start();
        // Only the user's temporary folder takes part.
        app->set_all_selected(false);
        // invoke toggles the box as a click does. It ends up checked because the line above has
        // just cleared them all.
        app->window().widgets().category_rows.at("user_temp")->checkbox.call("invoke");
        settle();
    }
    std::string pane() { return log_pane(); }
    // The worker waits at its first category until `go_on` is set, so a test
    // sees every stage of the run however fast the disk is.
    void hold_run_at_first_category(std::atomic<bool>& go_on) {
        // The observer runs in the thread that posts, which is what lets it stop the worker. It
        // keeps a reference to the caller's flag, so that flag has to live until the run is over.
        app->state()->ui_queue.set_post_observer([&go_on](const UiMessage& message) {
            const auto* status = std::get_if<StatusMessage>(&message);
            // rfind with position 0 compares the beginning only, so this is a prefix test. The
            // status names the category after the prefix, and any category will do.
            if (status && status->text.rfind("Cleaning: ", 0) == 0) {
                while (!go_on)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void press(const RoundButton& button) {
        // The pointer enters before it presses, the sequence a real mouse produces, so that
        // bindings that follow the pointer have run when the press arrives.
        tk->call({"event", "generate", button.widget().path(), "<Enter>"});
        tk->call({"event", "generate", button.widget().path(), "<Button-1>"});
    }
};

TEST_F(CleanUiTest, CleanNowEmptiesTheFolderAndShowsEveryStep) {
    // 1536 + 512 = 2048 bytes, which the window shows as 2.0 KB. The second file lies in a
    // subfolder, so the scan and the cleaning both have to go down a level.
    write_file(env.temp() / "one.tmp", 1536);
    write_file(env.temp() / "cache" / "two.tmp", 512);
    start();
    EXPECT_EQ(app->window().widgets().category_rows.at("user_temp")->size_label.cget("-text"),
              "2.0 KB");

    // The run goes on once the window has shown its start.
    std::atomic<bool> start_seen{false};
    hold_run_at_first_category(start_seen);
    press(*app->window().widgets().clean_button);
    // The mark is set within the click itself, not by a message. That is what refuses a second
    // click while the button still looks enabled.
    EXPECT_TRUE(app->state()->is_cleaning);
    EXPECT_TRUE(
        app->window().widgets().clean_button->enabled()); // the queue applies it at the next drain
    ASSERT_TRUE(test::pump_until(
        *tk, [&] { return !app->window().widgets().clean_button->enabled(); },
        std::chrono::seconds(2)));
    EXPECT_FALSE(app->window().widgets().rescan_button->enabled());
    // One category is selected, so the bar has one step, and it stands at 0 because the worker is
    // being held before that category is done.
    EXPECT_EQ(app->window().widgets().progress_bar.cget("-maximum"), "1");
    EXPECT_EQ(tk->get_var(app->window().widgets().progress_var), "0");
    start_seen = true;

    // The end of the run in the state is not enough: its last messages may still be queued. So the
    // wait also asks for the final line, the ready status and the new size in the category's row.
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return !app->state()->is_cleaning && pane().find("Cleanup finished") != std::string::npos &&
               status() == t("status_ready") &&
               app->window().widgets().category_rows.at("user_temp")->size_label.cget("-text") ==
                   "0 B";
    }));
    EXPECT_TRUE(app->window().widgets().clean_button->enabled());
    // The run's final scan shows what is left: nothing.
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return app->window().widgets().overall_sub.cget("-text") ==
               "Found approx. 0 B of possibly unnecessary data in total.";
    }));

    // Nothing at all remains, so the subfolder went with its file, while the temporary folder
    // itself stays.
    EXPECT_TRUE(fs::is_empty(env.temp()));
    std::string text = pane();
    for (const char* line :
         {"Cleanup started ...", "Cleaning Temporary files (user) ...",
          "  2 file(s) deleted, 2.0 KB freed", "Cleanup finished. Total freed: 2.0 KB"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The rest of the label is the time of the run, which the test can't know, so only the
    // beginning is compared.
    std::string lifetime = app->window().widgets().lifetime_label.cget("-text");
    EXPECT_EQ(lifetime.rfind("Lifetime: 2.0 KB freed · Last cleaned: ", 0), 0u) << lifetime;
    // The settings hold the exact number of bytes, not the rounded text of the label.
    EXPECT_EQ(env.read_settings()["lifetime_freed"], 2048);
    std::ifstream log(env.log_file());
    std::string file((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("]   2 file(s) deleted, 2.0 KB freed"), std::string::npos);
}

// A Chrome and a Firefox as they lie on this system, each profile with its
// caches and, beside them, what the user keeps: the browsers' own layout,
// made by the test.
struct BrowserTrees {
    // Filled by add_cache and add_kept while the tree is written, so the test checks exactly the
    // folders and files that were made, on either system.
    std::vector<fs::path> caches;
    std::vector<std::pair<fs::path, std::string>> kept; // each with its content

    explicit BrowserTrees(const RunsEnvironment& env) {
#ifdef _WIN32
        const fs::path chrome = env.root / "localappdata" / "Google" / "Chrome" / "User Data";
        // On Windows the caches lie inside the same profile tree as the data to keep, so both
        // names give one folder. Elsewhere the two trees are separate, and the rest of the
        // constructor works for both.
        const fs::path chrome_cache = chrome;
        const fs::path firefox = env.root / "appdata" / "Mozilla" / "Firefox";
        const fs::path firefox_cache = env.root / "localappdata" / "Mozilla" / "Firefox";
        const std::string profile = "Profiles/abcd1234.default-release";
#else
        const fs::path chrome = env.root / "home" / ".config" / "google-chrome";
        const fs::path chrome_cache = env.root / "home" / ".cache" / "google-chrome";
        const fs::path firefox = env.root / "home" / ".mozilla" / "firefox";
        const fs::path firefox_cache = env.root / "home" / ".cache" / "mozilla" / "firefox";
        const std::string profile = "abcd1234.default-release";
#endif
        // Names the two profiles, so that both Default and Profile 1 are known to the browser's
        // own list and not just present as folders.
        test::write_file(chrome / "Local State",
                         R"({"profile": {"info_cache": {"Default": {}, "Profile 1": {}}}})");
        // Each profile gets three caches, Cache, Code Cache and GPUCache, and four files to keep.
        // With ShaderCache and the Firefox cache2 that makes 2 * 3 + 2 = 8 caches.
        for (const char* name : {"Default", "Profile 1"}) {
            for (const char* cache : {"Cache", "Code Cache"})
                add_cache(chrome_cache / name / cache);
            add_cache(chrome / name / "GPUCache");
            for (const char* file : {"Cookies", "History", "Login Data"})
                add_kept(chrome / name / file);
            add_kept(chrome / name / "Local Storage" / "leveldb" / "000003.log");
        }
        add_cache(chrome / "ShaderCache");
        test::write_file(firefox / "profiles.ini",
                         "[Profile0]\nName=default-release\nIsRelative=1\n"
                         "Path=" +
                             profile + "\nDefault=1\n");
        // The profile is written with a forward slash, as profiles.ini has it. make_preferred
        // turns that into the system's separator for the path on disk and changes nothing where it
        // is the slash already.
        add_cache(firefox_cache / fs::path(profile).make_preferred() / "cache2");
        add_kept(firefox / fs::path(profile).make_preferred() / "cookies.sqlite");
        add_kept(firefox / fs::path(profile).make_preferred() / "places.sqlite");
    }
    // A cache folder with a file of 1 KB one level down, as caches keep them.
    void add_cache(const fs::path& folder) {
        test::write_file(folder / "entries" / "data_1", 1024);
        caches.push_back(folder);
    }
    void add_kept(const fs::path& file) {
        // The content is made from the name, for example "kept Cookies", so a file that was
        // emptied or replaced by something else is noticed, not just a missing one.
        const std::string content = "kept " + file.filename().string();
        test::write_file(file, content);
        kept.emplace_back(file, content);
    }
};

TEST_F(CleanUiTest, CleanNowEmptiesTheBrowsersCachesAndKeepsEverythingElse) {
    env.write_settings(R"({"keep_recent_hours": 0})");
    const BrowserTrees browsers(env);
    // Calls the base fixture's start by name, because the one of this class would select the
    // temporary folder instead. The browser trees are made before it so that the first scan finds
    // them.
    AppFixture::start();
    app->set_all_selected(false);
    app->window().widgets().category_rows.at("iecache")->checkbox.call("invoke");
    settle();

    press(*app->window().widgets().clean_button);
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return !app->state()->is_cleaning && pane().find("Cleanup finished") != std::string::npos;
    }));
    for (const fs::path& cache : browsers.caches) {
        // The cache folder itself has to stay and only its content goes, including the entries
        // folder one level down.
        EXPECT_TRUE(fs::is_directory(cache)) << cache;
        EXPECT_TRUE(fs::is_empty(cache)) << cache;
    }
    for (const auto& [file, content] : browsers.kept) {
        // Opened in binary so that the bytes are compared as they lie on disk, without any
        // translation of line ends.
        std::ifstream in(file, std::ios::binary);
        const std::string read((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(read, content) << file;
    }
    // Eight caches with one file of 1024 bytes each give 8 files and 8.0 KB. A larger count would
    // mean that something was deleted which should have been kept.
    EXPECT_NE(pane().find("  8 file(s) deleted, 8.0 KB freed"), std::string::npos) << pane();
}

TEST_F(CleanUiTest, RebuildDuringARunGivesEnabledButtonsThatRefuseUntilItEnds) {
    write_file(env.temp() / "one.tmp", 100);
    start();
    std::atomic<bool> go_on{false};
    hold_run_at_first_category(go_on);
    app->on_clean_clicked();
    // The worker is held, so the run can't end meanwhile. The wait makes sure that the old buttons
    // were really disabled before the rebuild replaces them.
    ASSERT_TRUE(test::pump_until(
        *tk, [&] { return !app->window().widgets().clean_button->enabled(); },
        std::chrono::seconds(5)));

    app->rebuild_window();
    // Taken after the rebuild, since the widgets from before it are gone.
    const MainWindow::Widgets& rebuilt = app->window().widgets();
    EXPECT_TRUE(rebuilt.clean_button->enabled());
    EXPECT_TRUE(rebuilt.rescan_button->enabled());
    // The run had set the maximum to 1, for its one category. 100 shows that this is a new bar
    // which knows nothing of the run.
    EXPECT_EQ(rebuilt.progress_bar.cget("-maximum"), "100");
    // The run mark refuses what the fresh buttons ask for.
    app->on_clean_clicked();
    app->on_rescan_clicked();

    go_on = true;
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return pane().find("Cleanup finished") != std::string::npos && queue_empty();
    }));
    // A refused click must not leave the button disabled, and the end of the run must reach the
    // new widgets as it would have reached the old ones.
    EXPECT_TRUE(rebuilt.clean_button->enabled());
    EXPECT_EQ(pane().find("Cleanup started"), std::string::npos); // before the rebuild only
    // The refresh asked for during the run was dropped, not put off until the end.
    EXPECT_EQ(pane().find("Successfully refreshed."), std::string::npos);
    EXPECT_FALSE(fs::exists(env.temp() / "one.tmp"));
}

TEST_F(CleanUiTest, SecondClickDuringARunDoesNothing) {
    start();
    app->on_clean_clicked();
    // Follows without any event being processed in between, so only the mark in the state can
    // refuse it, not a disabled button.
    app->on_clean_clicked();
    ASSERT_TRUE(test::pump_until(
        *tk, [&] { return pane().find("Cleanup finished") != std::string::npos; }));
    std::string text = pane();
    // The first and the last position agree, so the line does not stand there twice.
    EXPECT_EQ(text.find("Cleanup started"), text.rfind("Cleanup started"));
}

TEST_F(CleanUiTest, ACleanOfAnotherProcessRefusesTheClickWithOneLine) {
    write_file(env.temp() / "one.tmp", 100);
    start();
    // The lock lives as long as this variable, which is until the test ends, so the click meets it
    // for certain.
    std::optional<CleanRunLock> other = try_lock_clean_run(); // as tidora-cli holds it
    ASSERT_TRUE(other.has_value());
    press(*app->window().widgets().clean_button);
    EXPECT_FALSE(app->state()->is_cleaning);
    // Also waits for the empty queue, so that a start line posted after the refusal would be in
    // the pane when its absence is checked.
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return pane().find("Another cleanup is already running (in another window or through "
                           "tidora-cli); nothing was started.") != std::string::npos &&
               queue_empty();
    }));
    EXPECT_TRUE(app->window().widgets().clean_button->enabled());
    EXPECT_EQ(pane().find("Cleanup started"), std::string::npos);
    EXPECT_TRUE(fs::exists(env.temp() / "one.tmp"));
}

TEST_F(CleanUiTest, NothingSelectedWarnsAndStartsNothing) {
    start();
    // start has selected one category, so the selection has to be cleared again to reach this
    // case.
    app->set_all_selected(false);
    app->on_clean_clicked();
    EXPECT_FALSE(app->state()->is_cleaning);
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return pane().find("No category selected – please check at least one box.") !=
               std::string::npos;
    }));
    EXPECT_TRUE(app->window().widgets().clean_button->enabled());
}

TEST_F(CleanUiTest, AFailingRunGivesTheWindowBack) {
    start();
    // The run fails the first time it announces a category.
    std::atomic<bool> thrown{false};
    app->state()->ui_queue.set_post_observer([&](const UiMessage& message) {
        const auto* log = std::get_if<LogMessage>(&message);
        // The text is tested before the exchange. The other way round, the first unrelated log
        // line would use up the single failure.
        if (log && log->message.rfind("Cleaning ", 0) == 0 && !thrown.exchange(true))
            throw std::runtime_error("the disk went away");
    });
    app->on_clean_clicked();
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return !app->state()->is_cleaning &&
               pane().find("Cleanup stopped by an unexpected error") != std::string::npos;
    }));
    // The error line may be shown before the messages that give the buttons and the status back,
    // so those are checked after the queue is empty.
    wait_for_drain();
    EXPECT_TRUE(app->window().widgets().clean_button->enabled());
    EXPECT_TRUE(app->window().widgets().rescan_button->enabled());
    EXPECT_EQ(status(), t("status_ready"));
    // Tk gives the ranges that carry the tag, so a result that is not empty means at least one
    // line is shown as an error.
    EXPECT_NE(app->window().widgets().log_text.call("tag", {"ranges", "err"}), "");
    std::ifstream crash(env.crash_file());
    std::string text((std::istreambuf_iterator<char>(crash)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("the disk went away"), std::string::npos);

    // And the next run works.
    app->on_clean_clicked();
    // The observer is still in place, but thrown is already set. The run can finish only if the
    // failed one has cleared its mark and released what it held.
    EXPECT_TRUE(test::pump_until(
        *tk, [&] { return pane().find("Cleanup finished") != std::string::npos; }));
}

TEST_F(CleanUiTest, RefreshDuringARunDoesNothingAndTwiceLogsTwice) {
    start();
    std::atomic<int> refreshed{0};
    app->state()->ui_queue.set_post_observer([&](const UiMessage& message) {
        const auto* log = std::get_if<LogMessage>(&message);
        refreshed += log && log->message == "Successfully refreshed." ? 1 : 0;
    });
    // Sets the mark by hand instead of starting a run, so the refusal is tested without depending
    // on how long a cleanup takes.
    app->state()->is_cleaning = true;
    app->on_rescan_clicked(); // refused: starts nothing
    app->state()->is_cleaning = false;
    app->on_rescan_clicked();
    app->on_rescan_clicked();
    // Searches for the second line behind the first, so the wait ends when both refreshes are
    // shown and nothing is left in the queue.
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        std::string text = pane();
        std::size_t first = text.find("Successfully refreshed.");
        return first != std::string::npos &&
               text.find("Successfully refreshed.", first + 1) != std::string::npos &&
               queue_empty();
    }));
    // Three clicks but two lines: had the refused click merely been delayed, its line would make
    // three.
    EXPECT_EQ(refreshed.load(), 2);
}

} // namespace
} // namespace tidora::testing
