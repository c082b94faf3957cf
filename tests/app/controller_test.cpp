// The controller on the real Tk under a virtual display: start-up from good
// and bad settings files, the update queue's drain, selection and closing.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "../core/test_folder.h"
#include "app_test_support.h"
#include "platform/system_kind.h"
#include "tests/platform/windows_test_support.h"

namespace tidora::testing {
namespace {

using ControllerTest = AppFixture;

// Checks the controller from start to close on a real window: which settings it takes from good,
// broken or planted files, what it writes back, and how posted messages reach the window. A test
// writes the settings file before the start, changes something through a widget or the shared
// state, and reads the file again after a save or the close. Messages wait in a queue that a timer
// drains on the window's thread, so tests wait for the drain before they look at the pane, the
// status or the log file. Tests that start more than once call TearDown between the starts.
TEST_F(ControllerTest, FirstStartUsesDefaultsAndCloseWritesEveryKeyInOrder) {
    start();
    for (const auto& [key, variable] : app->category_variables())
        EXPECT_EQ(app->state()->is_selected(key), key != "shader_cache") << key;
    // The thresholds are kept in megabytes of 1024 * 1024 bytes: 100 * 1048576 = 104857600 for
    // yellow and 500 * 1048576 = 524288000 for red.
    EXPECT_EQ(app->state()->settings()->threshold_yellow_bytes(), 104857600);
    EXPECT_EQ(app->state()->settings()->threshold_red_bytes(), 524288000);
    EXPECT_EQ(app->window().widgets().lifetime_label.cget("-text"), t("lifetime_none"));
    EXPECT_EQ(tk->call({"wm", "title", "."}), "Tidora v" + std::string(APP_VERSION));

    // The window manager's close request runs the protocol handler.
    tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
    EXPECT_FALSE(tk->exists("."));
    tk->run_event_loop(); // returns at once: no main window is left

    Settings saved = env.read_settings();
    // Collects the keys as the file has them and compares them as a sequence, so a key that is
    // missing, added or moved fails the test.
    std::vector<std::string> keys;
    for (const auto& item : saved.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "selected_categories", "lifetime_freed", "last_cleaned", "language", "theme",
                  "exclusions", "threshold_yellow_mb", "threshold_red_mb", "keep_recent_hours",
                  "auto_clean", "auto_clean_low_space_gb", "last_auto_clean", "window_geometry"}));
    EXPECT_EQ(saved["selected_categories"].size(), 11u);
    EXPECT_EQ(saved["selected_categories"]["shader_cache"], false);
    EXPECT_EQ(saved["threshold_red_mb"], 500);
    // A first start keeps a day's files.
    EXPECT_EQ(saved["keep_recent_hours"], 24);
    // Only the width is compared, as a sign that a geometry was saved at all. The geometry has
    // tests of its own.
    EXPECT_EQ(saved["window_geometry"]["w"], 500);
}

TEST_F(ControllerTest, SavedValuesAreTakenAndUnknownKeysSurvive) {
    // Mixes values to be taken with values to be corrected: a key the program doesn't know, a
    // category that doesn't exist, a fraction of a byte and thresholds at the low end.
    env.write_settings(R"({"mine": {"x": [1, 2]}, "selected_categories": {"shader_cache": true,
        "not_a_category": false}, "language": "de", "theme": "light", "lifetime_freed": 2048.9,
        "last_cleaned": "", "exclusions": ["/tmp/ä"], "threshold_yellow_mb": 0,
        "threshold_red_mb": 1})");
    start();
    EXPECT_EQ(CURRENT_LANG(), "de");
    EXPECT_EQ(CURRENT_THEME(), "light");
    // shader_cache is on because the file says so, the others because a category the file doesn't
    // mention keeps its default, which is on.
    for (const auto& [key, variable] : app->category_variables())
        EXPECT_TRUE(app->state()->is_selected(key)) << key;
    // Zero is a valid threshold and must not be taken for a missing value. One megabyte then gives
    // 1048576 bytes.
    EXPECT_EQ(app->state()->settings()->threshold_yellow_bytes(), 0);
    EXPECT_EQ(app->state()->settings()->threshold_red_bytes(), 1048576);
    // Freed bytes without a time: the size and "unknown".
    EXPECT_EQ(app->window().widgets().lifetime_label.cget("-text"),
              "Lebenszeit: 2.0 KB freigegeben · Zuletzt gereinigt: unbekannt");

    app->save_settings();
    Settings saved = env.read_settings();
    // The unknown key came first in the file and still does, so saving changes the loaded settings
    // in place and doesn't build them anew.
    EXPECT_EQ(saved.begin().key(), "mine");
    EXPECT_EQ(saved["mine"], Settings::parse(R"({"x": [1, 2]})"));
    // Unknown keys survive at the top level, but within the selection only real categories are
    // written back.
    EXPECT_FALSE(saved["selected_categories"].contains("not_a_category"));
    // The fraction is cut off, so 2048.9 becomes 2048 and the file holds a whole number from now
    // on.
    EXPECT_EQ(saved["lifetime_freed"], 2048);
    EXPECT_EQ(saved["exclusions"][0], "/tmp/ä");
}

TEST_F(ControllerTest, BadSettingsStartWithDefaultsAndAreRewrittenSound) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The first cases can't be used as settings at all. The later ones are valid objects with one
    // or more values of the wrong type, and their "keep" key shows that the rest of the file is
    // retained.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"not JSON", "{selected_categories: yes"},
        {"not UTF-8", "{\"language\": \"\xff\xfe\"}"},
        {"array", "[1, 2, 3]"},
        {"number", "42"},
        {"string lifetime", R"({"lifetime_freed": "lots", "keep": 1})"},
        {"list selection", R"({"selected_categories": ["user_temp"], "keep": 1})"},
        {"numbers in exclusions", R"({"exclusions": [1, "/keep/me", null], "keep": 1})"},
        {"number language", R"({"language": 5, "keep": 1})"},
        {"text geometry", R"({"window_geometry": "big", "keep": 1})"},
        {"text thresholds", R"({"threshold_yellow_mb": "x", "threshold_red_mb": [1], "keep": 1})"},
        {"wrong everything", R"({"theme": 3, "last_cleaned": 7, "selected_categories":
            {"user_temp": "yes"}, "keep": 1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.write_settings(c.text);
        start();
        // Holds for the case with "yes" as well: a text is not a truth value, so the category goes
        // back to its default.
        EXPECT_TRUE(app->state()->is_selected("user_temp"));
        EXPECT_FALSE(app->state()->is_selected("shader_cache"));
        std::shared_ptr<const SettingsModel> settings = app->state()->settings();
        EXPECT_EQ(settings->lifetime_freed, 0);
        EXPECT_EQ(settings->last_cleaned, "");
        EXPECT_EQ(settings->threshold_yellow_bytes(), 104857600);
        EXPECT_EQ(settings->threshold_red_bytes(), 524288000);
        EXPECT_EQ(CURRENT_THEME(), "dark");
        std::vector<std::string> expected_exclusions;
        // In the mixed list the one string is kept, and the number and the null are dropped. In
        // every other case no exclusion is left.
        if (c.text.find("/keep/me") != std::string::npos)
            expected_exclusions = {"/keep/me"};
        EXPECT_EQ(settings->exclusions, expected_exclusions);

        app->save_settings();
        Settings saved = env.read_settings();
        // Asserted, not expected, because the lookups by key below make sense on an object only.
        ASSERT_TRUE(saved.is_object());
        EXPECT_TRUE(saved["selected_categories"].is_object());
        EXPECT_EQ(saved["selected_categories"]["user_temp"], true);
        EXPECT_TRUE(saved["lifetime_freed"].is_number_integer());
        EXPECT_TRUE(saved["last_cleaned"].is_string());
        // Without a usable value the language is the program's choice for the system, so the test
        // accepts either of the two.
        EXPECT_TRUE(saved["language"] == "de" || saved["language"] == "en");
        EXPECT_EQ(saved["theme"], "dark");
        EXPECT_TRUE(saved["exclusions"].is_array());
        EXPECT_EQ(saved["threshold_yellow_mb"], 100);
        EXPECT_TRUE(saved["window_geometry"].is_object());
        // The unknown key can only come back where the file could be parsed. For the unusable
        // files there is nothing to carry over.
        if (c.text.find("\"keep\"") != std::string::npos) {
            EXPECT_EQ(saved["keep"], 1);
        }
        // Ends this pass in the right order, the controller before its interpreter. A second start
        // on top of the first would replace the interpreter while the old controller still refers
        // to it. The framework's own call after the last pass then finds both pointers empty.
        TearDown();
    }
}

TEST_F(ControllerTest, AnUnusableFileIsKeptAsideAndNamedInTheLog) {
    // The doubled comma makes the whole file unreadable, though a user could repair it by hand.
    // That is why the copy has to match it byte for byte.
    const std::string mistyped = R"({"threshold_yellow_mb": 250,, "exclusions": ["/keep"]})";
    env.write_settings(mistyped);
    start();
    settle();
    const fs::path kept = env.settings_file().parent_path() / "settings.json.unreadable";
    EXPECT_EQ(test::read_file(kept), mistyped);
    EXPECT_NE(log_pane().find(kept.string()), std::string::npos) << log_pane();
    EXPECT_NE(app->window().widgets().log_text.call("tag", {"ranges", "warn"}), "");
    // The defaults written over the file lose nothing: the copy stays.
    app->save_settings();
    // The save has replaced settings.json by now, so this copy is the one place where the user's
    // exclusions still stand.
    EXPECT_EQ(test::read_file(kept), mistyped);
}

// The fault as found: links planted at the names the files of the state
// folder take (the temporary ones made predictable), then a start, a save
// and a close. Nothing is written through them; the settings live on in
// memory, and the first save once the link is gone writes them.
TEST_F(ControllerTest, LinksInTheStateFolderAreNotWrittenThroughFromStartToClose) {
    // With fixed names the test can put its links exactly where the next temporary file would be
    // created. The setting reaches beyond this test, so it is turned off again at the end.
    use_predictable_temporary_names(true);
    const fs::path state = env.settings_file().parent_path();
    const fs::path outside = env.root / "outside";
    fs::create_directories(outside);
    // Covers each way the program writes here: a save, the copy of an unusable file, the activity
    // log and the crash log.
    const std::vector<std::string> linked = {"settings.json.tmp", "settings.json.unreadable.tmp",
                                             "cleaner_log.txt", "crash_log.txt"};
    for (const std::string& name : linked) {
        // Every target gets its own content, so the comparison at the end shows which name was
        // written through.
        test::write_file(outside / name, "precious " + name);
#ifdef _WIN32
        const bool made =
            test::windows::make_link((outside / name).native(), (state / name).native(), false);
#else
        std::error_code error;
        fs::create_symlink(outside / name, state / name, error);
        const bool made = !error;
#endif
        if (!made)
            GTEST_SKIP() << "links cannot be made here";
    }
    // Broken on purpose: the start then also tries to set the file aside, which goes through the
    // second of the linked names.
    env.write_settings("{not json");
    start();
    settle();
    app->state()->update_settings([](SettingsModel& settings) { settings.theme = "light"; });
    app->save_settings();
    app->log("a line for the activity log", "info");
    wait_for_drain();
    // The save needs the temporary name, which is a link, so it is refused as a whole and the old
    // file stays as it was.
    EXPECT_EQ(test::read_file(env.settings_file()), "{not json");
    // The refused save must not undo the change in memory, because the next save takes its values
    // from there.
    EXPECT_EQ(app->state()->settings()->theme, "light");

    // Under wine, std::filesystem::remove would delete the host link's target.
#ifdef _WIN32
    test::windows::remove_tree((state / "settings.json.tmp").native());
#else
    fs::remove(state / "settings.json.tmp");
#endif
    // With the link gone the same call succeeds, without a restart or a new change of the
    // settings.
    app->save_settings();
    EXPECT_EQ(env.read_settings()["theme"], "light");
    tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
    // Read after the close, so the writes of the start, both saves, the log line and the close are
    // all covered.
    for (const std::string& name : linked)
        EXPECT_EQ(test::read_file(outside / name), "precious " + name) << name;
    EXPECT_TRUE(failures.empty());
    use_predictable_temporary_names(false);
}

// A save the system refuses is said in the log and loses nothing: the next
// save writes what it held. One refused at the close still reaches the
// activity log before the window goes.
TEST_F(ControllerTest, AFailedSaveIsSaidInTheLogAndTheNextSaveWritesWhatItHeld) {
    env.write_settings(R"({"theme": "dark", "lifetime_freed": 5})");
    start();
    settle();
    // The new file cannot be made: a folder stands at its name.
    use_predictable_temporary_names(true);
    const fs::path blocker = env.settings_file().parent_path() / "settings.json.tmp";
    // A folder can't be opened as a file, so creating the temporary file fails on every system
    // without playing with access rights.
    fs::create_directory(blocker);
    const std::string exclusion = platform::IS_WINDOWS ? R"(C:\keep	his)" : "/keep/this";
    app->state()->update_settings(
        [&](SettingsModel& settings) { settings.exclusions.push_back(exclusion); });
    app->save_settings();
    wait_for_drain();
    const std::string warning = unsaved_settings_warning();
    const std::string pane = log_pane();
    ASSERT_NE(pane.find(warning), std::string::npos) << pane;
    // The first and the last match are the same, so one failed save gives one warning.
    EXPECT_EQ(pane.find(warning), pane.rfind(warning));
    EXPECT_NE(app->window().widgets().log_text.call("tag", {"ranges", "warn"}), "");
    // Looking up a key that the file doesn't have gives null, so the exclusion has not reached the
    // disk.
    EXPECT_TRUE(env.read_settings()["exclusions"].is_null());

    // The folder is empty, so a plain remove is enough. From here on the close can write the file.
    fs::remove(blocker);
    tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
    Settings saved = env.read_settings();
    // Nothing was changed after the failed save, so the close wrote what had been waiting in
    // memory, together with the counter loaded at the start.
    EXPECT_EQ(saved["exclusions"], Settings::array({exclusion}));
    EXPECT_EQ(saved["lifetime_freed"], 5);

    // The second start uses the same environment, so the activity log of the first is still there
    // and the new lines are added to it.
    TearDown();
    start();
    settle();
    fs::create_directory(blocker);
    tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
    const std::string log = test::read_file(env.log_file());
    // Here the positions must differ: one warning comes from the failed save of the first start,
    // another from the close just now, which had no drain left to show it.
    EXPECT_NE(log.find(warning), log.rfind(warning)) << log;
    fs::remove(blocker);
    use_predictable_temporary_names(false);
    EXPECT_TRUE(failures.empty());
}

#ifndef _WIN32
// Elevated, a state folder that is a link is refused: the program runs on its
// settings in memory, writes no file anywhere and says so once.
TEST_F(ControllerTest, AStateFolderRefusedWhenElevatedIsNamedOnceInTheLog) {
    const fs::path state = env.settings_file().parent_path();
    const fs::path elsewhere = env.root / "elsewhere";
    fs::create_directories(elsewhere);
    // The real folder has to go first, because a link can't be created at a name that is taken.
    fs::remove_all(state);
    fs::create_directory_symlink(elsewhere, state);
    test::write_file(elsewhere / "settings.json", R"({"theme": "light"})");
    // The folder was already judged when the fixture was made, so it has to be judged again now
    // that a link stands there and the elevated rules apply.
    reload_state_folder(StateFolderMode::elevated);

    start();
    settle();
    EXPECT_EQ(CURRENT_THEME(), "dark") << "the settings behind the link were read";
    const std::string warning = refused_state_folder_warning();
    EXPECT_NE(warning.find(state.string()), std::string::npos) << warning;
    const std::string pane = log_pane();
    ASSERT_NE(pane.find(warning), std::string::npos) << pane;
    EXPECT_EQ(pane.find(warning), pane.rfind(warning));
    const std::string warn_ranges =
        app->window().widgets().log_text.call("tag", {"ranges", "warn"});
    EXPECT_NE(warn_ranges, "");

    // Without a folder the change lives in memory for this session, and the save must neither fail
    // loudly nor write to the link's target.
    app->state()->update_settings([](SettingsModel& settings) { settings.theme = "light"; });
    app->save_settings();
    EXPECT_EQ(app->state()->settings()->theme, "light");
    tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(elsewhere))
        written.push_back(entry.path().filename());
    // The list has to hold the planted file and nothing else: no log, no crash report and no
    // temporary file left behind by the start, the save or the close.
    EXPECT_EQ(written, std::vector<fs::path>{"settings.json"});
    EXPECT_EQ(test::read_file(elsewhere / "settings.json"), R"({"theme": "light"})");
    EXPECT_TRUE(failures.empty());
}
#endif

TEST_F(ControllerTest, DrainAppliesMessagesInOrderAtTheNextDrainOnly) {
    start();
    settle();
    // Two statuses with other messages between them: the later one must win, which shows that the
    // queue is worked off in the order of posting.
    app->state()->post(StatusMessage{"first"});
    app->log("line one", "info");
    app->state()->post(CategoryMessage{"no_such_key", Level::red, "1 B"}); // dropped
    app->state()->post(StatusMessage{"second"});
    // Braces, brackets and the dollar sign mean something to Tcl. The line must come out
    // unchanged, so it is passed on as data and not evaluated.
    app->log("line {two} [$x]", "warn");
    EXPECT_EQ(status(), t("status_ready")); // nothing applied before the drain
    wait_for_drain();
    EXPECT_EQ(status(), "second");
    std::string pane = log_pane();
    std::size_t one = pane.find("line one");
    std::size_t two = pane.find("line {two} [$x]");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    // The message with the unknown category has been through the drain by now and must not have
    // raised an error there.
    EXPECT_TRUE(failures.empty());
}

TEST_F(ControllerTest, DrainGoesOnAfterAnEffectFailed) {
    start();
    settle();
    // Without its text widget the log pane cannot show a line.
    tk->call({"destroy", app->window().widgets().log_text.path()});
    app->log("shown nowhere", "info");
    app->state()->post(StatusMessage{"after the failure"});
    // Waits for the status instead of an empty queue, because it proves that the message behind
    // the failing one was applied too.
    ASSERT_TRUE(test::pump_until(*tk, [&] { return status() == "after the failure"; }))
        << "status: " << status() << "; failures: " << failures.size()
        << (failures.empty() ? "" : "; first: " + failures[0].kind + ": " + failures[0].message);
    // Asserted because the next line reads the first entry.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind, "tidora::tk::TclError");
    // What is left in this list at the end fails the test in TearDown, so the expected failure has
    // to be taken out.
    failures.clear(); // the one this test caused
    // The activity log still has the line.
    EXPECT_NE(test::read_file(env.log_file()).find("] shown nowhere" + test::system_lines("\n")),
              std::string::npos);
    // Posted after the failure was handled, so it can be shown only if the drain has set its timer
    // again.
    app->state()->post(StatusMessage{"still polling"});
    EXPECT_TRUE(test::pump_until(*tk, [&] { return status() == "still polling"; }));
}

TEST_F(ControllerTest, ProgressMessages) {
    start();
    app->state()->post(ProgressShowMessage{0});
    wait_for_drain();
    // A run without steps still gets a maximum of 1, so the bar never has the range zero.
    EXPECT_EQ(app->window().widgets().progress_bar.cget("-maximum"), "1");
    app->state()->post(ProgressShowMessage{4});
    app->state()->post(ProgressStepMessage{3});
    wait_for_drain();
    EXPECT_EQ(app->window().widgets().progress_bar.cget("-maximum"), "4");
    // Both messages went into the same drain: the range is set to 4 first, then the value to 3.
    EXPECT_EQ(tk->get_var(app->window().widgets().progress_var), "3");
    app->state()->post(ProgressHideMessage{});
    wait_for_drain();
    EXPECT_EQ(tk->get_var(app->window().widgets().progress_var), "0");
    // Hiding empties the bar but leaves it in the layout, so the widgets around it don't move.
    EXPECT_EQ(tk->call({"winfo", "ismapped", app->window().widgets().progress_bar.path()}), "1");
}

TEST_F(ControllerTest, CheckButtonSavesAtOnceAndSelectAllLogsOnce) {
    start();
    settle();
    const CategoryRow& row = *app->window().widgets().category_rows.at("thumbnails");
    row.checkbox.call("invoke");
    EXPECT_FALSE(app->state()->is_selected("thumbnails"));
    // Read without pumping events, so the save belongs to the click itself and doesn't wait for a
    // timer or the close.
    EXPECT_EQ(env.read_settings()["selected_categories"]["thumbnails"], false);

    app->set_all_selected(true);
    Settings saved = env.read_settings();
    for (const auto& [key, value] : saved["selected_categories"].items())
        EXPECT_EQ(value, true) << key;
    wait_for_drain();
    std::string pane = log_pane();
    EXPECT_NE(pane.find("Select all"), std::string::npos);
    // Setting every box must not be reported box by box: the first and the last match have to be
    // the same line.
    EXPECT_EQ(pane.find("Select all"), pane.rfind("Select all"));
}

// tidora-cli cleaned while the window was open and wrote its counters: the
// window's next save keeps them and shows them, and writes the rest as the
// window has it.
TEST_F(ControllerTest, ASaveKeepsAndShowsTheCountersAnotherProcessWrote) {
    start();
    settle();
    // Stands in for the other process: it replaces the file behind the window's back, after the
    // window has loaded its own values.
    env.write_settings(R"({"lifetime_freed": 1536, "last_cleaned": "03.02.2025 12:00",
        "exclusions": ["/from/the/command/line"]})");
    // Any change that saves will do. The save has to read the file again to find the counters, and
    // then writes this choice along with them.
    app->window().widgets().category_rows.at("thumbnails")->checkbox.call("invoke");
    Settings saved = env.read_settings();
    EXPECT_EQ(saved["lifetime_freed"], 1536);
    EXPECT_EQ(saved["last_cleaned"], "03.02.2025 12:00");
    // The exclusions belong to the window, whose list is empty, so the ones written by the other
    // side are replaced and not merged.
    EXPECT_EQ(saved["exclusions"], Settings::array());
    EXPECT_EQ(saved["selected_categories"]["thumbnails"], false);
    // The label is updated after the save and not within it, so the test pumps events until it
    // shows the new counters.
    EXPECT_TRUE(test::pump_until(*tk, [&] {
        return app->window().widgets().lifetime_label.cget("-text") ==
               "Lifetime: 1.5 KB freed · Last cleaned: 03.02.2025 12:00";
    }));
}

// Start-up leaves the input methods off while the window is built; typed
// text in the settings dialog needs them back, as Tk had them.
TEST_F(ControllerTest, InputMethodsAreBackAsTkHadThemOnceTheWindowShows) {
    // Does the steps of start by hand, because the value has to be read after the interpreter
    // exists and before the controller changes it.
    tk = std::make_unique<tk::Interp>();
    tk->set_failure_hook([this](const FailureInfo& failure) { failures.push_back(failure); });
    const std::string as_tk_had_them = tk->call({"tk", "useinputmethods"});
    app = std::make_unique<TidoraApp>(*tk, standard_user());
    EXPECT_TRUE(test::pump_until(*tk, [&] {
        return tk->call({"tk", "useinputmethods"}) == as_tk_had_them;
    }));
    // Input methods have to be back while the window is on screen, so the test makes sure that the
    // wait didn't end before it was shown.
    EXPECT_EQ(tk->call({"winfo", "ismapped", "."}), "1");
}

TEST_F(ControllerTest, NormalGeometryFollowsTheRootWindowOnly) {
    start();
    settle();
    tk->call({"wm", "geometry", ".", "520x830+30+40"});
    // The new size reaches the settings through the window's configure event, which arrives later,
    // so the test waits for the value itself.
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return app->state()->settings()->window_geometry == WindowGeometry{520, 830, 30, 40};
    }));
    // An inner widget's size change is not the window's.
    tk->call(
        {"event", "generate", app->window().widgets().log_text.path(), "<Configure>", "-width", 7});
    // A binding on the main window also receives the events of the widgets inside it. If the
    // handler didn't tell them apart, the generated event above would put a width of 7 into the
    // file.
    app->save_settings();
    EXPECT_EQ(env.read_settings()["window_geometry"],
              Settings::parse(R"({"w": 520, "h": 830, "x": 30, "y": 40})"));
}

TEST_F(ControllerTest, RebuildKeepsSelectionAndLogsTheStartLineAgain) {
    SystemAnswers standard_user; // wine would answer "administrator"
    standard_user.is_admin = [] { return false; };
    start(standard_user);
    settle();
    // The category is on by default, so this click turns it off. That is the state that has to
    // outlive the rebuild.
    app->window().widgets().category_rows.at("wer")->checkbox.call("invoke");
    set_language("de");
    app->rebuild_window();
    EXPECT_EQ(tk->get_var(app->category_variables().at("wer")), "0");
    // The rebuilt window knows no sizes yet, so its texts go back to the checking state, now in
    // the new language.
    EXPECT_EQ(app->window().widgets().overall_title.cget("-text"), "Status wird ermittelt ...");
    EXPECT_EQ(app->window().widgets().category_rows.at("wer")->size_label.cget("-text"),
              "wird geprüft ...");
    wait_for_drain();
    std::string pane = log_pane();
    // The first "] " ends the time stamp of the first line, and its text begins two characters
    // later. The match at that place shows that the start line is the first one in the new pane.
    EXPECT_EQ(pane.find("Programm gestartet. (Standardbenutzer)"), pane.find("] ") + 2);
}

TEST_F(ControllerTest, ShownLinesGoToTheActivityLogWithDateAndTime) {
    start();
    settle();
    app->log("removed {3} files from [Temp] $x", "ok");
    // One message with a line break inside: it gets a single time stamp, and its second half
    // follows on a line without one.
    app->log("two\nlines", "warn");
    wait_for_drain();
    std::string file = test::read_file(env.log_file());
    // The file has the system's line ends.
    const std::string eol = platform::IS_WINDOWS ? R"(\r\n)" : R"(\n)";
    // The braces and brackets of the message are escaped because they mean something in a pattern.
    // The $ at the end requires that nothing was written after the last line, which is why the
    // test settles first.
    EXPECT_TRUE(
        std::regex_search(file, std::regex(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] )"
                                           R"(removed \{3\} files from \[Temp\] \$x)" +
                                           eol + R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] two)" +
                                           eol + "lines" + eol + "$")))
        << file;
}

TEST_F(ControllerTest, EveryLinePostedBeforeTheCloseReachesTheLogFileInOrder) {
    start();
    settle();
    // A worker's lines and the window's own, all still queued at the close.
    std::thread worker([state = app->state()] {
        for (int i = 0; i < 300; ++i)
            state->log("worker line " + std::to_string(i), "info");
    });
    // Joined before the window posts its own line, so that one is certainly the last in the queue
    // and the expected order is fixed.
    worker.join();
    app->log("last line", "ok");
    // No events were pumped since the posts, so lines must still be waiting. With an empty queue
    // the test would say nothing about the close.
    ASSERT_GT(app->state()->ui_queue.size(), 0u);
    tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});

    std::string file = test::read_file(env.log_file());
    std::size_t at = 0;
    for (int i = 0; i < 300; ++i) {
        // Each search starts where the previous line was found, so the loop fails if a line is
        // missing or stands before its predecessor.
        at = file.find("] worker line " + std::to_string(i) + test::system_lines("\n"), at);
        ASSERT_NE(at, std::string::npos) << i;
    }
    EXPECT_NE(file.find("] last line" + test::system_lines("\n"), at), std::string::npos);
}

// Closing the main window while the settings dialog, or its confirmation,
// is open takes the dialog down with it; the controller then ends without a
// failure (a failure thrown from its destructor would end the process), and
// the settings are saved as at any close.
TEST_F(ControllerTest, ClosingTheWindowWithTheSettingsDialogOpenEndsCleanly) {
    for (const bool confirming : {false, true}) {
        SCOPED_TRACE(confirming ? "confirmation open" : "dialog open");
        // Removes what the previous pass saved, so that the file found at the end was written by
        // this close.
        std::filesystem::remove(env.settings_file());
        start();
        settle();
        app->open_settings_dialog();
        SettingsDialog& dialog = *app->settings_dialog();
        ASSERT_TRUE(dialog.is_open());
        if (confirming) {
            // Replaces the threshold with another value, because closing with a question needs a
            // change that would be lost. The confirmation then stands open on top of the dialog.
            dialog.widgets().yellow_entry.call("delete", {"0", "end"});
            dialog.widgets().yellow_entry.call("insert", {"0", "250"});
            dialog.close(SettingsDialog::Closing::asking);
            ASSERT_NE(dialog.confirmation(), nullptr);
        }
        tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
        EXPECT_FALSE(tk->exists("."));
        // Destroyed here and not in TearDown, while the interpreter still exists, so that the
        // destructor runs inside the check, with its window and the dialog already gone.
        EXPECT_NO_THROW(app.reset());
        EXPECT_TRUE(failures.empty());
        EXPECT_TRUE(std::filesystem::exists(env.settings_file()));
        EXPECT_FALSE(std::filesystem::exists(env.crash_file()));
        // Follows the controller, which refers to it. The next pass then starts with a new
        // interpreter.
        tk.reset();
    }
}

TEST_F(ControllerTest, MessagesPostedAfterTheCloseAreNeverApplied) {
    start();
    settle();
    tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
    // The shared state outlives the window, so a late worker can still post. The messages are
    // accepted and nobody takes them out.
    app->log("too late", "info");
    app->state()->post(StatusMessage{"too late"});
    // Until no timer is left: a drain still due would have run by then.
    ASSERT_TRUE(test::pump_until(*tk, [&] { return tk->pending_timers() == 0; }));
    tk->run_event_loop(); // returns at once: no main window is left
    EXPECT_TRUE(failures.empty());
    // Exactly the two messages posted above, which also shows that the close had emptied the queue
    // before it ended.
    EXPECT_EQ(app->state()->ui_queue.size(), 2u);
    EXPECT_EQ(test::read_file(env.log_file()).find("too late"), std::string::npos);
}

TEST_F(ControllerTest, LifetimeLineForEachCombinationOfBytesAndTime) {
    struct Case {
        const char* settings;
        const char* line;
    };
    for (const Case& c : {
             // The line "no cleanup yet" needs both values to be empty. If just one is set, the
             // other is filled in, as 0 B or as unknown.
             Case{R"({"lifetime_freed": 0, "last_cleaned": ""})", "No cleanup performed yet."},
             Case{R"({"lifetime_freed": 0, "last_cleaned": "01.02.2026 10:00"})",
                  "Lifetime: 0 B freed · Last cleaned: 01.02.2026 10:00"},
             Case{R"({"lifetime_freed": 1536, "last_cleaned": ""})",
                  "Lifetime: 1.5 KB freed · Last cleaned: unknown"},
         }) {
        SCOPED_TRACE(c.settings);
        Settings settings = Settings::parse(c.settings);
        // Fixes the language, because the expected lines are English and the default depends on
        // the system.
        settings["language"] = "en";
        env.write_settings(settings.dump());
        start();
        EXPECT_EQ(app->window().widgets().lifetime_label.cget("-text"), c.line);
        // Every pass needs a controller that loads its own file, so the old one is taken down
        // before the next start.
        TearDown();
    }
}

TEST_F(ControllerTest, LevelsTakeTheColoursOfTheThemeInForceWhenShown) {
    start();
    settle();
    // Posted while the dark theme was in force, shown after a switch to light.
    app->state()->post(CategoryMessage{"wer", Level::red, "1 B"});
    apply_theme("light");
    const CategoryRow& row = *app->window().widgets().category_rows.at("wer");
    EXPECT_TRUE(test::pump_until(*tk, [&] {
        // The message carries the level and not a colour. The colour is looked up when the message
        // is applied, so the dot has to take the red of the light theme.
        return row.canvas.call("itemcget", {row.dot, "-fill"}) == std::string(LIGHT_THEME.RED);
    }));
}

} // namespace
} // namespace tidora::testing
