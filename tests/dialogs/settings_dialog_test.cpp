// The settings dialog with the controller, on the real Tk under the virtual
// display: opening, the draft, the exclusion list, the commit and the
// unsaved-changes confirmation. The choosers are replaced by Tcl procedures
// of the same names that return the path a test chose.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "../app/app_test_support.h"
#include "../core/test_folder.h"
#include "core/settings_file.h"
#include "core/state_folder.h"
#include "engine/clean.h"
#include "platform/paths.h"
#include "platform/scheduler.h"
#include "platform/system_kind.h"
#include "runs/scheduled_clean.h"
#include "tests/support/fake_scheduler.h"

namespace tidora::testing {
namespace {

// Drives the whole program through its widgets: the helpers press, type and close as a user would,
// and the tests read the result from the dialog, the controller's settings and the file. The
// helpers look the widgets up at each call, because a language or theme choice builds the dialog's
// widgets anew.
class SettingsDialogTest : public AppFixture {
protected:
    void start() {
        AppFixture::start();
        settle();
        // What a chooser returns: the variable's text, empty for a cancel.
        tk->set_var("chosen_path", "");
        // Each procedure takes any options through args and reads the global variable when it is
        // called, so a test sets chosen_path just before it presses a button that opens a chooser.
        for (const char* chooser : {"tk_chooseDirectory", "tk_getOpenFile"})
            tk->call({"proc", chooser, "args", "return $::chosen_path"});
    }

    void press(const RoundButton& button) {
        // A window just shown may not be on screen yet (wine maps it later),
        // and Tk hands no pointer events to a button that is not.
        const std::string& path = button.widget().path();
        // A failed ASSERT leaves this helper only, and the calling test goes on with its own
        // checks.
        ASSERT_TRUE(test::pump_until(
            *tk,
            [&] {
                return tk->call({"winfo", "viewable", path}) == "1";
            },
            std::chrono::seconds(10)));
        // The pointer is moved onto the button before the press, as a real click would do it.
        tk->call({"event", "generate", button.widget().path(), "<Enter>"});
        tk->call({"event", "generate", button.widget().path(), "<Button-1>"});
    }
    // The gear in the main window's header.
    void open() { press(*app->window().widgets().settings_button); }
    // The controller keeps the dialog object when the window closes, so is_open() can be asked
    // afterwards. It must have been opened once before.
    SettingsDialog& dialog() { return *app->settings_dialog(); }
    const SettingsDialog::Widgets& widgets() { return dialog().widgets(); }
    // The old text is deleted first, as an insert alone would put the new text in front of it.
    void type(const tk::Widget& entry, const std::string& text) {
        entry.call("delete", {0, "end"});
        entry.call("insert", {0, text});
    }
    // The window manager's close request of a dialog window.
    void request_close(const tk::Widget& window) {
        // The inner call fetches the handler the dialog registered and the outer one runs it, so
        // this takes the same way as the title bar's close button.
        tk->call({tk->call({"wm", "protocol", window.path(), "WM_DELETE_WINDOW"})});
    }
    std::vector<std::string> list_lines() {
        return tk->call_list({widgets().exclusion_list.path(), "get", 0, "end"});
    }
    std::string button_fill(const RoundButton& button) {
        // The first item drawn is the button's shape.
        return button.widget().call("itemcget", {"all", "-fill"});
    }
    // Looks at the root's direct children only. It is how tests tell a dialog that was reused or
    // rebuilt from a second one beside it.
    int dialog_windows() {
        int count = 0;
        for (const std::string& child : tk->call_list({"winfo", "children", "."}))
            count += tk->call({"winfo", "class", child}) == "Toplevel" ? 1 : 0;
        return count;
    }
    // Counts the manual scans' end lines as they are posted.
    void count_refreshes() {
        // Counting at the post catches a scan whose line has not reached the pane yet. The text is
        // looked up at each message, so it follows a language change made by the save.
        app->state()->ui_queue.set_post_observer([this](const UiMessage& message) {
            const auto* log = std::get_if<LogMessage>(&message);
            refreshes += log && log->message == t("status_updated") ? 1 : 0;
        });
    }
    // Atomic so that a message may be posted from another thread while the test reads the count.
    std::atomic<int> refreshes{0};
};

TEST_F(SettingsDialogTest, NothingChangedClosesAtOnceAndTheGearNeverMakesASecondDialog) {
    // Written before the start, because the program reads its settings then.
    env.write_settings(R"({"keep_recent_hours": 72})");
    start();
    open();
    ASSERT_TRUE(dialog().is_open());
    const std::string path = widgets().window.path();
    EXPECT_EQ(tk->call({"wm", "title", path}), t("settings_title"));
    EXPECT_EQ(tk->call({"grab", "current"}), path);
    EXPECT_EQ(widgets().yellow_entry.call("get"), "100");
    EXPECT_EQ(widgets().red_entry.call("get"), "500");
    // The hours' row below the thresholds: one sentence around an entry like theirs.
    const tk::Widget& hours = widgets().keep_recent_entry;
    EXPECT_EQ(hours.call("get"), "72");
    // The same width option, so that the hours look like one more threshold.
    EXPECT_EQ(hours.cget("-width"), widgets().yellow_entry.cget("-width"));
    const std::string row = tk->call({"winfo", "parent", hours.path()});
    const std::string thresholds = tk->call({"winfo", "parent", widgets().yellow_entry.path()});
    // Once the dialog is laid out, which under wine may take a moment.
    EXPECT_TRUE(test::pump_until(*tk, [&] {
        // winfo y is measured from the parent, which makes the two numbers comparable only because
        // the rows are siblings.
        return std::stoi(tk->call({"winfo", "y", row})) >
               std::stoi(tk->call({"winfo", "y", thresholds}));
    }));
    std::vector<std::string> sentence;
    for (int column = 0; column < 3; ++column) {
        // Reads the row cell by cell from the left, so the order on screen is checked and not only
        // that the parts exist.
        const std::string cell =
            tk->call({"grid", "slaves", row, "-row", "0", "-column", std::to_string(column)});
        sentence.push_back(cell == hours.path() ? "[entry]" : tk->call({cell, "cget", "-text"}));
    }
    EXPECT_EQ(sentence, (std::vector<std::string>{t("settings_keep_recent_before"), "[entry]",
                                                  t("settings_keep_recent_after")}));

    // Without the grab the gear can be reached: it brings the same dialog back.
    tk->call({"grab", "release", path});
    // Under wine a click generated on the main window while the dialog keeps
    // the focus reaches no binding, so there the gear's command runs as the
    // click would run it.
    if (platform::IS_WINDOWS)
        app->window().widgets().settings_button->command();
    else
        open();
    EXPECT_EQ(dialog_windows(), 1);
    // The same path shows that the window was brought back and not built again, and the grab
    // released above is taken once more.
    EXPECT_EQ(widgets().window.path(), path);
    EXPECT_EQ(tk->call({"grab", "current"}), path);

    request_close(widgets().window);
    EXPECT_FALSE(dialog().is_open());
    EXPECT_FALSE(tk->exists(path));
    EXPECT_EQ(dialog_windows(), 0);
}

// Whether closing asks depends on the value a text stands for, not on the text. Each row types one
// text, closes, and where a confirmation comes returns to the dialog to save. All rows run in one
// program, so a stored value is what the next row starts from.
TEST_F(SettingsDialogTest, EntryTextsDecideWhetherClosingAsksAndWhetherSaveWorks) {
    env.write_settings(R"({"keep_recent_hours": 24})");
    start();
    using Entry = tk::Widget SettingsDialog::Widgets::*;
    // Pointers to members let a row name its entry before a dialog exists. They are applied to the
    // widgets of the dialog that is open at that moment.
    const Entry yellow = &SettingsDialog::Widgets::yellow_entry;
    const Entry keep_recent = &SettingsDialog::Widgets::keep_recent_entry;
    // The value in force for the entry, and the warning that refuses its text.
    auto in_force = [&](Entry entry) -> std::int64_t {
        return entry == yellow ? app->state()->settings()->threshold_yellow_mb
                               : app->state()->settings()->keep_recent_hours;
    };
    auto warning = [&](Entry entry) {
        return entry == yellow
                   ? t("settings_invalid_threshold")
                   : t("settings_invalid_keep_recent", {{"max", MAX_KEEP_RECENT_HOURS}});
    };
    auto warnings = [&](Entry entry) {
        // The pane keeps its earlier lines, so the number of warnings is counted and not just
        // whether one is there.
        const std::string pane = log_pane(), line = warning(entry);
        int count = 0;
        for (std::size_t at = pane.find(line); at != std::string::npos;
             at = pane.find(line, at + 1))
            ++count;
        return count;
    };
    // A refused text counts as a change too, so that closing never drops it without asking.
    struct Case {
        Entry entry;
        const char* text;
        bool changed;
        std::optional<std::int64_t> stored; // nothing: the text is refused
    };
    // Fractions are cut off: 100.9 is 100 and 24.9 is 24, the values in force, so nothing changed,
    // while 36.9 is stored as 36. For the hours 0 and 8760 are the ends of the range, and -1 and
    // 8761 lie just outside.
    for (const Case& c : {
             Case{yellow, "100.9", false, 100},
             Case{yellow, "101", true, 101},
             Case{yellow, "", true, {}},
             Case{yellow, "abc", true, {}},
             Case{yellow, "inf", true, {}},
             Case{keep_recent, "24.9", false, 24},
             Case{keep_recent, "36.9", true, 36},
             Case{keep_recent, "8760", true, 8760},
             Case{keep_recent, "0", true, 0},
             Case{keep_recent, "8761", true, {}},
             Case{keep_recent, "-1", true, {}},
             Case{keep_recent, "abc", true, {}},
         }) {
        SCOPED_TRACE(c.text);
        // Taken before the dialog opens, to show later that a refused text left the setting alone.
        const std::int64_t before = in_force(c.entry);
        open();
        type(widgets().*c.entry, c.text);
        request_close(widgets().window);
        EXPECT_EQ(dialog().confirmation() != nullptr, c.changed);
        EXPECT_EQ(dialog().is_open(), c.changed);
        // An unchanged draft has closed the dialog, and there is nothing to save.
        if (!dialog().is_open())
            continue;
        // Back to the dialog, and save from there.
        request_close(dialog().confirmation()->widgets().window);
        // Counted before the press, so that exactly one more warning is expected from this save.
        const int warned = warnings(c.entry);
        press(*widgets().save);
        // Save closes the dialog when the text is accepted and leaves it open when it is refused.
        EXPECT_EQ(dialog().is_open(), !c.stored);
        if (c.stored) {
            EXPECT_EQ(in_force(c.entry), *c.stored);
            continue;
        }
        // Log lines reach the pane through the queue, which is emptied only while Tk's events are
        // pumped.
        EXPECT_TRUE(test::pump_until(*tk, [&] { return warnings(c.entry) == warned + 1; }));
        EXPECT_EQ(tk->call({"grab", "current"}), widgets().window.path());
        EXPECT_EQ(in_force(c.entry), before);
        // The refused text is still in the draft, so closing asks again. Going on without saving
        // leaves a closed dialog for the next row.
        request_close(widgets().window);
        press(*dialog().confirmation()->widgets().continue_no_save);
        EXPECT_FALSE(dialog().is_open());
    }
    // Each refused text gave its own entry's warning, once.
    EXPECT_EQ(warnings(yellow), 3);
    EXPECT_EQ(warnings(keep_recent), 3);
    // The last accepted values, 101 and 0, are in the file. The refused texts after them wrote
    // nothing.
    const Settings saved = env.read_settings();
    EXPECT_EQ(saved["threshold_yellow_mb"], 101);
    EXPECT_EQ(saved["keep_recent_hours"], 0);
}

TEST_F(SettingsDialogTest, ALanguageChoiceOnlyMovesTheHighlightAndKeepsTypedTexts) {
    env.write_settings(R"({"language": "de"})");
    start();
    // The address and the button's text are kept to show later that the main window was neither
    // rebuilt nor translated.
    const MainWindow* main_window = &app->window();
    const std::string clean_text = app->window().widgets().clean_button->text();
    open();
    type(widgets().yellow_entry, "250");
    EXPECT_EQ(button_fill(*widgets().language_de), COLOR_ACCENT());
    press(*widgets().language_en);

    // A new dialog, built from the draft: "English" highlighted, texts German.
    ASSERT_TRUE(dialog().is_open());
    // The choice is in the draft only. The program's language, checked further down, stays German
    // until a save.
    EXPECT_EQ(dialog().pending().language, "en");
    EXPECT_EQ(button_fill(*widgets().language_en), COLOR_ACCENT());
    EXPECT_EQ(button_fill(*widgets().language_de), COLOR_SECONDARY_BG());
    EXPECT_EQ(tk->call({"wm", "title", widgets().window.path()}), "Einstellungen");
    EXPECT_EQ(widgets().save->text(), "Speichern");
    // The typed text was not saved, so it can only have been carried over into the new widgets.
    EXPECT_EQ(widgets().yellow_entry.call("get"), "250");
    EXPECT_EQ(dialog_windows(), 1);
    // The main window is untouched.
    EXPECT_EQ(&app->window(), main_window);
    EXPECT_EQ(app->window().widgets().clean_button->text(), clean_text);
    EXPECT_EQ(CURRENT_LANG(), "de");

    // A theme button rebuilds too, and the typed text survives again.
    press(*widgets().theme_light);
    EXPECT_EQ(widgets().yellow_entry.call("get"), "250");
    EXPECT_EQ(button_fill(*widgets().theme_light), COLOR_ACCENT());
    // The light theme is highlighted but not in force, just as with the language.
    EXPECT_EQ(CURRENT_THEME(), "dark");
}

TEST_F(SettingsDialogTest, ExclusionListKeepsExactTextsOnceAndRemovesTheSelectedLine) {
    start();
    open();
    // A drive on Windows, where a path without one is relative and refused.
    const std::string drive = platform::IS_WINDOWS ? "C:" : "";
    // The path is set before the press, since the replaced chooser returns whatever the variable
    // holds at that moment.
    auto add_folder = [&](const std::string& path) {
        tk->set_var("chosen_path", path);
        press(*widgets().add_folder);
    };
    add_folder(drive + "/data/Keep");
    add_folder(drive + "/data/Keep");
    add_folder("");                    // a cancelled chooser
    add_folder(drive + "/DATA\\Keep"); // the same folder written otherwise: a line of its own
    tk->set_var("chosen_path", drive + "/data/notes.txt");
    press(*widgets().add_file);
    // Five choices leave three lines: the repeated path and the cancelled chooser add none. Paths
    // are compared as exact text, so another case or separator counts as a different entry.
    const std::vector<std::string> expected{drive + "/data/Keep", drive + "/DATA\\Keep",
                                            drive + "/data/notes.txt"};
    EXPECT_EQ(list_lines(), expected);
    EXPECT_EQ(dialog().pending().exclusions, expected);

    // Without a selection the button must do nothing, and not fall back to the first or last line.
    press(*widgets().remove); // nothing selected
    EXPECT_EQ(list_lines(), expected);
    // Lines count from 0, so this selects the second one, the path with the other spelling.
    widgets().exclusion_list.call("selection", {"set", 1});
    press(*widgets().remove);
    const std::vector<std::string> left{drive + "/data/Keep", drive + "/data/notes.txt"};
    EXPECT_EQ(list_lines(), left);
    EXPECT_EQ(dialog().pending().exclusions, left);

    press(*widgets().save);
    // Settings in memory and in the file must agree after the save.
    EXPECT_EQ(app->state()->settings()->exclusions, left);
    EXPECT_EQ(env.read_settings()["exclusions"], Settings(left));
}

// A chosen path that could never match is refused with a warning in the log
// pane, as a bad threshold is, and the list and the draft stay as they were.
TEST_F(SettingsDialogTest, AnExclusionThatCanNeverMatchIsRefusedWithAWarning) {
    // The variable must have no value for the last path below to be refused. Its former state is
    // put back at the end, because the environment is shared by the whole process.
    const std::optional<std::string> saved = test::environment("TIDORA_TEST_UNSET");
    test::restore_environment("TIDORA_TEST_UNSET", std::nullopt);
    const std::string complete = platform::IS_WINDOWS ? "C:/Data/Keep" : "/data/Keep";
    start();
    open();
    tk->set_var("chosen_path", complete);
    press(*widgets().add_folder);
    // Two relative paths, and a complete one that names an unset variable in the platform's own
    // form.
    for (const std::string& refused :
         {std::string("Keep"), std::string("./Keep"),
          complete + (platform::IS_WINDOWS ? "/%TIDORA_TEST_UNSET%" : "/$TIDORA_TEST_UNSET")}) {
        SCOPED_TRACE(refused);
        // The warning contains the path, so a line left by an earlier round cannot be taken for
        // this one.
        const std::string warning = t("settings_exclusion_refused", {{"path", refused}});
        tk->set_var("chosen_path", refused);
        press(*widgets().add_folder);
        EXPECT_TRUE(
            test::pump_until(*tk, [&] { return log_pane().find(warning) != std::string::npos; }));
        // The valid path added first is still there alone, so a refusal neither adds to the list
        // nor clears it.
        EXPECT_EQ(list_lines(), std::vector<std::string>{complete});
        EXPECT_EQ(dialog().pending().exclusions, std::vector<std::string>{complete});
        EXPECT_TRUE(dialog().is_open());
    }
    press(*widgets().save);
    EXPECT_EQ(env.read_settings()["exclusions"], Settings(std::vector<std::string>{complete}));
    test::restore_environment("TIDORA_TEST_UNSET", saved);
}

// Follows one name from the disk through Tcl, the list, the draft and the JSON file to the clean.
// If a step changed its form, the exclusion would no longer match and the folder's content would
// be deleted.
TEST_F(SettingsDialogTest, AnExclusionNamedWithAnEmojiIsKeptFromTheChooserToTheClean) {
    const fs::path tree = env.root / "tree";
    const fs::path kept = tree / platform::path_from_utf8("keep😀");
    write_file(kept / "inside.txt", 3);
    write_file(tree / "sibling.txt", 3);
    start();
    open();
    // The path as Tk's own chooser makes it: from the name Tcl read on the disk.
    tk->set_var("chosen_parent", platform::path_to_utf8(tree));
    // Only directories are listed and the tree has just one, so the first result is the folder to
    // keep.
    tk->call({"proc", "tk_chooseDirectory", "args",
              "lindex [glob -directory $::chosen_parent -types d *] 0"});
    press(*widgets().add_folder);
    const std::vector<std::string> lines = list_lines();
    // The next line reads lines[0], which needs an entry.
    ASSERT_EQ(lines.size(), 1u);
    // Compared as file names of the platform, so the text from Tcl must lead back to the name on
    // the disk.
    EXPECT_EQ(platform::path_from_utf8(lines[0]).filename(), kept.filename());
    EXPECT_EQ(dialog().pending().exclusions, lines);

    press(*widgets().save);
    EXPECT_FALSE(dialog().is_open());
    // Read back from the file, so that the clean below works with what was stored and not with the
    // dialog's copy.
    const ExclusionList saved = load_settings()["exclusions"].get<ExclusionList>();
    EXPECT_EQ(saved, lines);

    const CleanResult result = clean_folder_contents(
        platform::path_to_utf8(tree), [](const std::string&, const std::string&) {}, saved);
    EXPECT_TRUE(fs::exists(kept / "inside.txt"));
    EXPECT_FALSE(fs::exists(tree / "sibling.txt"));
    // One deletion, the sibling: the excluded folder and the file in it are not counted.
    EXPECT_EQ(result.deleted, 1u);
}

// A figure below the range is raised and not refused. Yellow goes from 0 to 1, and red must stay
// above yellow, so it goes from 0 to 2.
TEST_F(SettingsDialogTest, ThresholdsOnlyAreSavedBoundedWithoutARebuildAndScannedOnce) {
    start();
    const MainWindow* main_window = &app->window();
    count_refreshes();
    open();
    type(widgets().yellow_entry, "0");
    type(widgets().red_entry, "0");
    press(*widgets().save);
    EXPECT_FALSE(dialog().is_open());
    // The same address as before: thresholds alone give no reason to build the window again.
    EXPECT_EQ(&app->window(), main_window);
    EXPECT_EQ(env.read_settings()["threshold_yellow_mb"], 1);
    EXPECT_EQ(env.read_settings()["threshold_red_mb"], 2);
    // Waiting for an empty queue as well lets a second scan's line show up in the count before it
    // is checked.
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return log_pane().find(t("status_updated")) != std::string::npos && queue_empty();
    }));
    EXPECT_NE(log_pane().find(t("settings_saved_log")), std::string::npos);
    EXPECT_EQ(refreshes.load(), 1);
}

TEST_F(SettingsDialogTest, ANewThemeAndLanguageRebuildTheWindowInThem) {
    start();
    count_refreshes();
    open();
    // Both choices gather in the draft, each rebuilding the dialog, and one save applies them
    // together.
    press(*widgets().theme_light);
    press(*widgets().language_de);
    press(*widgets().save);
    EXPECT_EQ(CURRENT_THEME(), "light");
    EXPECT_EQ(CURRENT_LANG(), "de");
    // The rebuilt window, in the new colours and texts.
    const MainWindow::Widgets& rebuilt = app->window().widgets();
    EXPECT_EQ(tk->call({"ttk::style", "configure", "TFrame", "-background"}),
              std::string(LIGHT_THEME.BG));
    EXPECT_EQ(rebuilt.clean_button->text(), t("btn_clean"));
    // No events have been pumped since the save, so the first scan's result cannot have replaced
    // this title yet.
    EXPECT_EQ(rebuilt.overall_title.cget("-text"), t("overall_checking"));
    // "Settings saved." comes before the new start line, and the manual scan ends it all.
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return log_pane().find(t("status_updated")) != std::string::npos &&
               status() == t("status_ready") && queue_empty();
    }));
    std::string pane = log_pane();
    EXPECT_LT(pane.find(t("settings_saved_log")), pane.find("Programm gestartet."));
    // Theme and language changed in one save, and that still makes one manual scan and not one for
    // each.
    EXPECT_EQ(refreshes.load(), 1);
    Settings saved = env.read_settings();
    EXPECT_EQ(saved["theme"], "light");
    EXPECT_EQ(saved["language"], "de");
}

// Settings may be saved while a clean is running, but a scan beside it is held back.
TEST_F(SettingsDialogTest, ACommitDuringACleanRunSavesButStartsNoScan) {
    start();
    count_refreshes();
    // The flag alone is set and no clean runs, which keeps the state fixed for the whole test.
    app->state()->is_cleaning = true;
    open();
    type(widgets().yellow_entry, "300");
    press(*widgets().save);
    EXPECT_EQ(app->state()->settings()->threshold_yellow_mb, 300);
    EXPECT_EQ(env.read_settings()["threshold_yellow_mb"], 300);
    // Nothing was started: the queue holds the log line only.
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return log_pane().find(t("settings_saved_log")) != std::string::npos && queue_empty();
    }));
    // Checked after the queue is empty, so a scan line already posted would have been counted.
    EXPECT_EQ(refreshes.load(), 0);
}

TEST_F(SettingsDialogTest, TheConfirmationsThreeOutcomes) {
    start();
    open();
    const std::string keep = platform::IS_WINDOWS ? "C:/data/keep" : "/data/keep";
    type(widgets().yellow_entry, "150");
    tk->set_var("chosen_path", keep);
    press(*widgets().add_folder);

    // Its own close button: back to the dialog as it was, with the grab.
    request_close(widgets().window);
    ASSERT_NE(dialog().confirmation(), nullptr);
    // The path is copied because the confirmation object is gone once it closes, and the test
    // still has to ask whether its window exists.
    const std::string confirmation = dialog().confirmation()->widgets().window.path();
    EXPECT_EQ(tk->call({"wm", "title", confirmation}), t("unsaved_popup_title"));
    EXPECT_EQ(tk->call({"grab", "current"}), confirmation);
    request_close(dialog().confirmation()->widgets().window);
    EXPECT_FALSE(tk->exists(confirmation));
    ASSERT_TRUE(dialog().is_open());
    EXPECT_EQ(widgets().yellow_entry.call("get"), "150");
    EXPECT_EQ(list_lines(), std::vector<std::string>{keep});
    EXPECT_EQ(tk->call({"grab", "current"}), widgets().window.path());

    // "Save and continue" with a threshold that cannot be read: a warning,
    // and the dialog stays, with the grab.
    type(widgets().red_entry, "lots");
    request_close(widgets().window);
    // The save runs from the confirmation, but the refusal sends the user back to the dialog,
    // where the text can be corrected.
    press(*dialog().confirmation()->widgets().save_continue);
    ASSERT_TRUE(dialog().is_open());
    EXPECT_EQ(dialog().confirmation(), nullptr);
    EXPECT_EQ(tk->call({"grab", "current"}), widgets().window.path());
    EXPECT_TRUE(test::pump_until(*tk, [&] {
        return log_pane().find(t("settings_invalid_threshold")) != std::string::npos;
    }));

    // "Continue (without changes)": closed, and the settings are as before.
    request_close(widgets().window);
    press(*dialog().confirmation()->widgets().continue_no_save);
    EXPECT_FALSE(dialog().is_open());
    // The draft held 150 and one exclusion, and neither may have reached the settings in force.
    EXPECT_EQ(app->state()->settings()->threshold_yellow_mb, 100);
    EXPECT_TRUE(app->state()->settings()->exclusions.empty());

    // "Save and continue" with valid values applies them.
    open();
    type(widgets().yellow_entry, "150");
    request_close(widgets().window);
    press(*dialog().confirmation()->widgets().save_continue);
    EXPECT_FALSE(dialog().is_open());
    EXPECT_EQ(app->state()->settings()->threshold_yellow_mb, 150);
}

TEST_F(SettingsDialogTest, APlaceOverTheMainWindowNeverAboveOrLeftOfIt) {
    start();
    struct Case {
        const char* main_geometry;
        std::string dialog_place;
    };
    // Across, (500 - 420) / 2 = 40 is added to the window's left edge: 100 + 40 = 140. Down, a
    // quarter of the free height is added: (900 - 600) / 4 = 75 makes 125, and (830 - 600) / 4 =
    // 57.5 is cut to 57.
    for (const Case& c : {Case{"500x900+100+50", "+140+125"}, Case{"500x830+0+0", "+40+57"}}) {
        SCOPED_TRACE(c.main_geometry);
        tk->call({"wm", "geometry", ".", c.main_geometry});
        // Applied before the dialog opens, as the dialog is placed from the position Tk reports.
        tk->update();
        open();
        tk->update();
        std::string geometry = tk->call({"wm", "geometry", widgets().window.path()});
        // The geometry reads WIDTHxHEIGHT+X+Y, so the first plus sign parts the size from the
        // place.
        EXPECT_EQ(geometry.substr(0, geometry.find('+')), "420x600");
        EXPECT_EQ(geometry.substr(geometry.find('+')), c.dialog_place);
        request_close(widgets().window);
    }
}

TEST_F(SettingsDialogTest, EveryRowShowsWholeInBothLanguages) {
    start();
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        open();
        // A choice takes effect only with a save, which also closes the dialog, so it is opened
        // again to be measured in the new language.
        if (CURRENT_LANG() != language) {
            press(language == std::string("de") ? *widgets().language_de : *widgets().language_en);
            press(*widgets().save);
            open();
        }
        tk->update();
        // Each row of the content at least as large as it asks to be: the
        // fixed size leaves none squeezed, the last ones included.
        const std::string save_row = tk->call({"winfo", "parent", widgets().save->widget().path()});
        // The rows' common parent is found from the Save button upwards, and so a row added later
        // is measured too.
        const std::string content = tk->call({"winfo", "parent", save_row});
        const auto winfo = [&](const char* what, const std::string& widget) {
            return std::stoi(tk->call({"winfo", what, widget}));
        };
        for (const std::string& row : tk->call_list({"winfo", "children", content})) {
            SCOPED_TRACE(row);
            // A row that does not fit gets less than it requested, and its content is cut off.
            EXPECT_GE(winfo("height", row), winfo("reqheight", row));
            EXPECT_GE(winfo("width", row), winfo("reqwidth", row));
        }
        request_close(widgets().window);
    }
}

TEST_F(SettingsDialogTest, TheConfirmationSitsCentredOverTheDialogAThirdOfTheWayDown) {
    start();
    tk->call({"wm", "geometry", ".", "500x900+100+50"});
    tk->update();
    open();
    // A changed value is needed, as closing an unchanged dialog would bring no confirmation.
    type(widgets().yellow_entry, "150");
    request_close(widgets().window);
    ASSERT_NE(dialog().confirmation(), nullptr);
    tk->update();
    const std::string confirmation = dialog().confirmation()->widgets().window.path();
    int width = 0, height = 0, left = 0, top = 0;
    // Four numbers must be read, or the checks below would compare the zeros set above.
    ASSERT_EQ(std::sscanf(tk->call({"wm", "geometry", confirmation}).c_str(), "%dx%d+%d+%d", &width,
                          &height, &left, &top),
              4);
    // Its content asks for less than 380 wide, and it is at least 220 high.
    EXPECT_EQ(width, 380);
    EXPECT_GE(height, 220);
    // Over the dialog's inside (420 x 600, where a window manager's frame
    // leaves it): centred across it, a third of its free height down.
    const std::string owner = widgets().window.path();
    const auto winfo = [&](const char* what) {
        return std::stoi(tk->call({"winfo", what, owner}));
    };
    EXPECT_EQ(winfo("width"), 420);
    EXPECT_EQ(winfo("height"), 600);
    // (420 - 380) / 2 = 20 pixels on each side.
    EXPECT_EQ(left, winfo("rootx") + 20);
    // The height depends on the text, so the expected place is worked out from it. At a height of
    // 220 it would be 380 / 3 = 126 pixels down.
    EXPECT_EQ(top, winfo("rooty") + (600 - height) / 3);
}

// ------------------------------------------------------------------ the automatic clean

std::string read_bytes(const fs::path& path) {
    // Binary mode keeps line endings as they are, so two reads can be compared byte for byte. A
    // file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Adds a scheduler that keeps everything in memory: requests lists what was asked of it, held is
// the task it has now, and a set refusal makes it turn requests down.
class AutoCleanDialogTest : public SettingsDialogTest {
protected:
    FakeScheduler scheduler;

    const RoundButton& period_button(const std::string& period) {
        // The buttons stand in the order of AUTO_CLEAN_PERIODS, so an index into one is an index
        // into the other. A name that is not a period throws, which makes a misspelt case fail.
        for (std::size_t at = 0; at < std::size(AUTO_CLEAN_PERIODS); ++at) {
            if (AUTO_CLEAN_PERIODS[at] == period)
                return *widgets().auto_clean.at(at);
        }
        throw std::invalid_argument(period);
    }
    // Returns all highlighted periods and not the first, so that two highlighted at once would be
    // noticed.
    std::vector<std::string> highlighted_periods() {
        std::vector<std::string> chosen;
        for (std::string_view period : AUTO_CLEAN_PERIODS) {
            if (button_fill(period_button(std::string(period))) == COLOR_ACCENT())
                chosen.emplace_back(period);
        }
        return chosen;
    }
    // Measured from the screen's top, so that widgets with different parents can be compared.
    int y_of(const std::string& widget) { return std::stoi(tk->call({"winfo", "rooty", widget})); }
};

TEST_F(AutoCleanDialogTest, TheRowsShowTheSavedValuesAndEachChangeMakesTheDraftUnsaved) {
    env.write_settings(R"({"auto_clean": "weekly", "auto_clean_low_space_gb": 10})");
    start();
    open();
    tk->update();
    EXPECT_EQ(highlighted_periods(), std::vector<std::string>{"weekly"});
    EXPECT_EQ(period_button("daily").text(), t("settings_auto_clean_daily"));
    EXPECT_EQ(widgets().low_space_entry.call("get"), "10");
    EXPECT_EQ(widgets().low_space_entry.cget("-width"), widgets().yellow_entry.cget("-width"));
    // Below the hours' row and above the exclusion list, with the note for a
    // standard user under them.
    const std::string keep_recent_row =
        tk->call({"winfo", "parent", widgets().keep_recent_entry.path()});
    const std::string period_row =
        tk->call({"winfo", "parent", period_button("off").widget().path()});
    const std::string low_space_row =
        tk->call({"winfo", "parent", widgets().low_space_entry.path()});
    // The note's widget may be unset, so it is checked before its text and place are read.
    ASSERT_TRUE(widgets().standard_user_note);
    EXPECT_EQ(widgets().standard_user_note.cget("-text"), t("schedule_without_elevation"));
    EXPECT_LT(y_of(keep_recent_row), y_of(period_row));
    EXPECT_LT(y_of(period_row), y_of(low_space_row));
    EXPECT_LT(y_of(low_space_row), y_of(widgets().standard_user_note.path()));
    EXPECT_LT(y_of(widgets().standard_user_note.path()), y_of(widgets().exclusion_list.path()));
    request_close(widgets().window);
    EXPECT_FALSE(dialog().is_open());

    struct Case {
        const char* name;
        const char* period; // pressed when set
        const char* low_space_text;
        bool changed;
    };
    // Every row starts from weekly and 10, because each change is thrown away at its end. " 10.7 "
    // is read as 10 and therefore changes nothing, while a text that cannot be read counts as a
    // change.
    for (const Case& c : {
             Case{"the same period pressed", "weekly", "10", false},
             Case{"the same figure in another form", nullptr, " 10.7 ", false},
             Case{"another period", "daily", "10", true},
             Case{"off", "off", "10", true},
             Case{"another figure", nullptr, "0", true},
             Case{"an unreadable figure", nullptr, "ten", true},
         }) {
        SCOPED_TRACE(c.name);
        open();
        if (c.period != nullptr) {
            press(period_button(c.period));
            // A choice builds the dialog again with only the highlight moved.
            EXPECT_EQ(highlighted_periods(), std::vector<std::string>{c.period});
        }
        type(widgets().low_space_entry, c.low_space_text);
        EXPECT_EQ(dialog().has_unsaved_changes(), c.changed);
        // The close must follow the answer just checked: it asks if there are changes and closes
        // at once if there are none.
        request_close(widgets().window);
        EXPECT_EQ(dialog().confirmation() != nullptr, c.changed);
        if (dialog().confirmation() != nullptr)
            press(*dialog().confirmation()->widgets().continue_no_save);
        EXPECT_FALSE(dialog().is_open());
    }
    // Pressing periods and discarding them stays within the draft. The system is asked only by a
    // save.
    EXPECT_TRUE(scheduler.requests.empty());
}

TEST_F(AutoCleanDialogTest, SaveSetsUpTheTaskForAPeriodRemovesItForOffAndStoresBothKeys) {
    start();
    // One definition is expected for weekly and monthly alike, so the period is not part of the
    // task but is read from the settings.
    const platform::TaskDefinition task = platform::scheduled_clean_task(false);
    struct Case {
        const char* name;
        const char* period; // pressed when set
        const char* low_space_text;
        std::vector<std::string> requests;
        bool held;
        const char* saved_period;
        int saved_gb;
    };
    // The rows build on each other from a start at off. The second changes only the figure and
    // still registers the task anew, the fourth changes nothing and sends no request, and the last
    // removes the task.
    for (const Case& c : {
             Case{"weekly with a figure", "weekly", "20", {"register"}, true, "weekly", 20},
             Case{"only the figure, which replaces the task",
                  nullptr,
                  "5",
                  {"register"},
                  true,
                  "weekly",
                  5},
             Case{"another period", "monthly", "5", {"register"}, true, "monthly", 5},
             Case{"neither, which asks the system nothing", nullptr, "5", {}, true, "monthly", 5},
             Case{"off", "off", "5", {"remove"}, false, "off", 5},
         }) {
        SCOPED_TRACE(c.name);
        // Only the record of requests is emptied. The held task stays, as it would in the system
        // between two saves.
        scheduler.requests.clear();
        open();
        if (c.period != nullptr)
            press(period_button(c.period));
        type(widgets().low_space_entry, c.low_space_text);
        press(*widgets().save);
        EXPECT_FALSE(dialog().is_open());
        EXPECT_EQ(scheduler.requests, c.requests);
        EXPECT_EQ(scheduler.held.has_value(), c.held);
        // After off there is no task, and an empty optional must not be read.
        if (scheduler.held) {
            EXPECT_EQ(*scheduler.held, task);
        }
        const Settings saved = env.read_settings();
        EXPECT_EQ(saved["auto_clean"], c.saved_period);
        EXPECT_EQ(saved["auto_clean_low_space_gb"], c.saved_gb);
        EXPECT_EQ(app->state()->settings()->auto_clean, c.saved_period);
    }
}

// The scheduler is asked before anything is stored, so a refusal stops the whole save, with the
// settings that have nothing to do with the task.
TEST_F(AutoCleanDialogTest,
       ARefusedTaskKeepsTheDialogOpenWithTheSystemsWordsAndTheSettingsAsTheyWere) {
    env.write_settings(R"({"auto_clean": "daily", "auto_clean_low_space_gb": 0})");
    start();
    scheduler.refusal = platform::SchedulerResult{platform::SchedulerOutcome::refused,
                                                  "Access is denied. (0x80070005)"};
    const std::string line = scheduler_failure_line(*scheduler.refusal);
    // The whole file is kept, so that any rewriting would show, even one with equal values.
    const std::string file_before = read_bytes(env.settings_file());
    open();
    type(widgets().yellow_entry, "150");
    press(period_button("off"));
    press(*widgets().save);

    ASSERT_TRUE(dialog().is_open());
    // One request and no second try, nor a registration to undo a removal that never took place.
    EXPECT_EQ(scheduler.requests, std::vector<std::string>{"remove"});
    EXPECT_EQ(widgets().problem.cget("-text"), line);
    EXPECT_EQ(tk->call({"winfo", "ismapped", widgets().problem.path()}), "1");
    EXPECT_EQ(tk->call({"grab", "current"}), widgets().window.path());
    // The same line has to reach both the pane and the log file, which may happen at different
    // moments.
    EXPECT_TRUE(test::pump_until(*tk, [&] {
        return log_pane().find(line) != std::string::npos &&
               read_bytes(env.log_file()).find(line) != std::string::npos;
    }));
    // Nothing of the draft is in force or in the file, the threshold included.
    EXPECT_EQ(read_bytes(env.settings_file()), file_before);
    EXPECT_EQ(app->state()->settings()->auto_clean, "daily");
    EXPECT_EQ(app->state()->settings()->threshold_yellow_mb, 100);
    // The draft is still there to save once the system takes it.
    EXPECT_EQ(dialog().pending().auto_clean, "off");
    // With the refusal gone, the second press saves the draft that was kept, without anything
    // being typed again.
    scheduler.refusal.reset();
    press(*widgets().save);
    EXPECT_FALSE(dialog().is_open());
    EXPECT_EQ(env.read_settings()["auto_clean"], "off");
    EXPECT_EQ(env.read_settings()["threshold_yellow_mb"], 150);
}

// A settings file that cannot be written takes the task back to how the
// system held it; the rest of the save waits in memory for the next one.
TEST_F(AutoCleanDialogTest, ASettingsFileThatCannotBeWrittenTakesTheTaskBack) {
    start();
    // With predictable names the temporary file is the settings file's name with .tmp added, so
    // the test knows which path to block.
    use_predictable_temporary_names(true);
    const std::filesystem::path blocker = env.settings_file().string() + ".tmp";
    // A directory at that path cannot be opened as a file for writing, and this makes the save
    // fail on every platform.
    std::filesystem::create_directories(blocker);
    open();
    press(period_button("daily"));
    type(widgets().yellow_entry, "150");
    press(*widgets().save);
    EXPECT_FALSE(dialog().is_open());
    // The task is registered first, and when the file fails it is removed again, because none was
    // held before.
    EXPECT_EQ(scheduler.requests, (std::vector<std::string>{"register", "remove"}));
    EXPECT_FALSE(scheduler.held);
    // The period goes back to off with the task, so the two still agree. The threshold has no such
    // partner and keeps its new value in memory.
    EXPECT_EQ(app->state()->settings()->auto_clean, "off");
    EXPECT_EQ(app->state()->settings()->threshold_yellow_mb, 150);
    EXPECT_TRUE(test::pump_until(
        *tk, [&] { return log_pane().find(t("schedule_not_saved")) != std::string::npos; }));
    std::filesystem::remove(blocker);
    // The switch holds for the whole process and is turned off again for the tests that follow.
    use_predictable_temporary_names(false);
}

TEST_F(AutoCleanDialogTest, ALowSpaceFigureThatIsNoWholeNumberOfGbInRangeIsRefused) {
    start();
    const std::string warning =
        t("settings_invalid_low_space", {{"max", MAX_AUTO_CLEAN_LOW_SPACE_GB}});
    struct Case {
        const char* text;
        std::optional<int> stored; // nothing: refused
    };
    // 1048576 is the highest figure taken and the next one is refused. The accepted row comes
    // last, since it changes the settings that the refused rows expect to find at off.
    for (const Case& c : {
             Case{"-1", {}},
             Case{"1048577", {}},
             Case{"12 GB", {}},
             Case{"", {}},
             Case{"1048576", 1048576},
         }) {
        SCOPED_TRACE(c.text);
        open();
        press(period_button("daily"));
        type(widgets().low_space_entry, c.text);
        // Every refused row gives the same warning, so the search starts where the pane ended
        // before this save.
        const std::size_t warned = log_pane().size();
        press(*widgets().save);
        EXPECT_EQ(dialog().is_open(), !c.stored);
        if (c.stored) {
            EXPECT_EQ(env.read_settings()["auto_clean_low_space_gb"], *c.stored);
            // This is the only request of the whole test, as the list is not cleared between rows.
            EXPECT_EQ(scheduler.requests, std::vector<std::string>{"register"});
            continue;
        }
        EXPECT_TRUE(test::pump_until(
            *tk, [&] { return log_pane().find(warning, warned) != std::string::npos; }));
        // The figure is checked before the scheduler is asked, so a bad one cannot leave a task
        // behind for the period chosen with it.
        EXPECT_TRUE(scheduler.requests.empty());
        EXPECT_EQ(app->state()->settings()->auto_clean, "off");
        request_close(widgets().window);
        // The draft still has daily and the refused figure, so closing asks, and both are
        // discarded before the next row.
        press(*dialog().confirmation()->widgets().continue_no_save);
        EXPECT_FALSE(dialog().is_open());
    }
}

} // namespace
} // namespace tidora::testing
