// The dialogs from the keyboard on the real Tk: Escape and Alt+F4 close each
// as its close button does, Enter presses its default button, Tab goes
// through its controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/admin_recommendation.h"
#include "tests/app/app_test_support.h"
#include "tests/widgets/widget_test_support.h"

namespace tidora {
namespace {

// The window's focus, once the display has given it.
bool wait_for_focus(tk::Interp& interp, const std::string& window) {
    auto inside = [&] {
        const std::string focused = interp.call({"focus"});
        return focused == window || focused.starts_with(window + ".");
    };
    if (inside())
        return true;
    interp.call({"focus", "-force", window});
    return test::pump_until(interp, inside);
}

// Sends `sequence` where the keyboard's focus is in `window`: Tk hands a key
// to the focused widget, wherever it was generated.
void press(tk::Interp& interp, const std::string& window, const std::string& sequence) {
    ASSERT_TRUE(wait_for_focus(interp, window));
    interp.call({"event", "generate", interp.call({"focus"}), sequence});
    interp.update();
}

class SettingsDialogKeysTest : public testing::AppFixture {
protected:
    void open() {
        start();
        settle();
        app->open_settings_dialog();
        ASSERT_TRUE(dialog().is_open());
        ASSERT_TRUE(wait_for_focus(*tk, window()));
        // Tab passes over what is not shown yet: under wine the dialog's
        // controls are mapped a moment after the dialog has the focus.
        ASSERT_TRUE(test::pump_until(*tk, [&] {
            return tk->call({"winfo", "viewable", dialog().widgets().save->widget().path()}) == "1";
        }));
    }
    SettingsDialog& dialog() { return *app->settings_dialog(); }
    std::string window() { return dialog().widgets().window.path(); }
    void change_yellow() {
        const tk::Widget& entry = dialog().widgets().yellow_entry;
        entry.call("delete", {0, "end"});
        entry.call("insert", {0, "321"});
    }
};

TEST_F(SettingsDialogKeysTest, EscapeAndAltF4CloseAsTheCloseButtonDoesThroughTheConfirmation) {
    for (const char* key : {"<Escape>", "<Alt-F4>"}) {
        SCOPED_TRACE(key);
        open();
        // Nothing changed: closed at once.
        press(*tk, window(), key);
        EXPECT_FALSE(dialog().is_open());

        // A change asks first; the same key on the confirmation goes back to
        // the dialog with its grab, the draft kept.
        app->open_settings_dialog();
        change_yellow();
        press(*tk, window(), key);
        ASSERT_NE(dialog().confirmation(), nullptr);
        const std::string confirmation = dialog().confirmation()->widgets().window.path();
        press(*tk, confirmation, key);
        EXPECT_EQ(dialog().confirmation(), nullptr);
        ASSERT_TRUE(dialog().is_open());
        EXPECT_EQ(tk->call({"grab", "current"}), window());
        EXPECT_EQ(dialog().widgets().yellow_entry.call("get"), "321");

        // Enter on the confirmation: its first button, save and continue.
        press(*tk, window(), key);
        ASSERT_NE(dialog().confirmation(), nullptr);
        press(*tk, dialog().confirmation()->widgets().window.path(), "<Return>");
        EXPECT_FALSE(dialog().is_open());
        EXPECT_EQ(app->state()->settings()->threshold_yellow_mb, 321);
        app.reset();
        tk.reset();
        std::filesystem::remove(env.settings_file());
    }
}

TEST_F(SettingsDialogKeysTest, EnterSavesFromAnEntryAndTabGoesThroughEveryControlInOrder) {
    open();
    const SettingsDialog::Widgets& w = dialog().widgets();
    std::vector<std::string> expected{
        w.language_de->widget().path(), w.language_en->widget().path(),
        w.theme_dark->widget().path(),  w.theme_light->widget().path(),
        w.yellow_entry.path(),          w.red_entry.path(),
        w.keep_recent_entry.path()};
    for (const auto& period : w.auto_clean)
        expected.push_back(period->widget().path());
    for (const std::string& path :
         {w.low_space_entry.path(), w.exclusion_list.path(), w.add_folder->widget().path(),
          w.add_file->widget().path(), w.remove->widget().path(), w.save->widget().path()})
        expected.push_back(path);
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        press(*tk, window(), "<Tab>");
        seen.push_back(tk->call({"focus"}));
        // An entry tabbed into has its text selected, for typing to replace.
        if (seen.back() == w.yellow_entry.path()) {
            EXPECT_EQ(w.yellow_entry.call("selection", {"present"}), "1");
        }
    }
    EXPECT_EQ(seen, expected);
    press(*tk, window(), "<Shift-Tab>");
    EXPECT_EQ(tk->call({"focus"}), w.remove->widget().path());

    // A choice pressed with Space builds the dialog anew, the focus kept on
    // its place.
    tk->call({"focus", expected[3]});
    press(*tk, window(), "<space>");
    ASSERT_TRUE(dialog().is_open());
    EXPECT_EQ(tk->call({"focus"}), dialog().widgets().theme_light->widget().path());
    EXPECT_EQ(dialog().pending().theme, "light");

    tk->call({"focus", dialog().widgets().red_entry.path()});
    dialog().widgets().red_entry.call("delete", {0, "end"});
    dialog().widgets().red_entry.call("insert", {0, "777"});
    press(*tk, window(), "<Return>");
    EXPECT_FALSE(dialog().is_open());
    EXPECT_EQ(app->state()->settings()->threshold_red_mb, 777);
    EXPECT_EQ(app->state()->settings()->theme, "light");
}

class AdminPopupKeysTest : public WidgetTest {
protected:
    std::string show_recommendation() {
        interp.call({"wm", "geometry", ".", "500x900+710+60"});
        interp.update();
        return show_admin_recommendation_popup(interp, [this] { ++relaunches; });
    }
    int relaunches = 0;
};

TEST_F(AdminPopupKeysTest, EscapeAndAltF4GoOnAsNotNowAndEnterRelaunches) {
    struct Case {
        const char* key;
        int relaunches;
    };
    for (const Case c : {Case{"<Escape>", 0}, Case{"<Alt-F4>", 0}, Case{"<Return>", 1}}) {
        SCOPED_TRACE(c.key);
        relaunches = 0;
        const std::string popup = show_recommendation();
        press(interp, popup, c.key);
        EXPECT_FALSE(interp.exists(popup));
        EXPECT_EQ(interp.call({"grab", "current"}), "");
        EXPECT_EQ(relaunches, c.relaunches);
    }
}

TEST_F(AdminPopupKeysTest, TabGoesBetweenTheButtonsAndEnterPressesTheFocusedOne) {
    const std::string popup = show_recommendation();
    ASSERT_TRUE(wait_for_focus(interp, popup));
    press(interp, popup, "<Tab>");
    const std::string relaunch = interp.call({"focus"});
    press(interp, popup, "<Tab>");
    const std::string go_on = interp.call({"focus"});
    EXPECT_NE(relaunch, go_on);
    press(interp, popup, "<Tab>");
    EXPECT_EQ(interp.call({"focus"}), relaunch);
    press(interp, popup, "<Shift-Tab>");
    EXPECT_EQ(interp.call({"focus"}), go_on);
    // Enter on "Not now" goes on without the restart.
    press(interp, popup, "<Return>");
    EXPECT_FALSE(interp.exists(popup));
    EXPECT_EQ(relaunches, 0);
}

TEST_F(AdminPopupKeysTest, EscapeClosesTheStandardUsersNotice) {
    interp.call({"wm", "geometry", ".", "500x900+710+60"});
    interp.update();
    for (const char* key : {"<Escape>", "<Return>", "<Alt-F4>"}) {
        SCOPED_TRACE(key);
        const std::string notice = show_admin_categories_skipped_notice(interp);
        press(interp, notice, key);
        EXPECT_FALSE(interp.exists(notice));
        EXPECT_EQ(interp.call({"grab", "current"}), "");
    }
}

} // namespace
} // namespace tidora
