// The controller's window from the keyboard alone, on the real Tk: a row's
// flag through Space, a clean through Enter, a refresh through F5.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app_test_support.h"
#include "platform/system_kind.h"
#include "widgets/focus.h"
#include "window/window_menu.h"

namespace tidora::testing {
namespace {

class KeyboardTest : public AppFixture {
protected:
    void start() {
        env.write_settings(R"({"keep_recent_hours": 0})");
        AppFixture::start();
        settle();
        tk->call({"focus", "-force", "."});
        ASSERT_TRUE(test::pump_until(*tk, [&] { return !tk->call({"focus"}).empty(); }));
    }
    void press(const std::string& sequence) {
        const std::string focused = tk->call({"focus"});
        tk->call({"event", "generate", focused.empty() ? "." : focused, sequence});
    }
    // Tab until `widget` has the focus; false when the round ends first.
    bool tab_to(const tk::Widget& widget) {
        for (int i = 0; i < 40; ++i) {
            press("<Tab>");
            tk->update();
            if (tk->call({"focus"}) == widget.path())
                return true;
        }
        return false;
    }
    int refreshes() {
        const std::string text = log_pane();
        int count = 0;
        for (std::size_t at = text.find("Successfully refreshed."); at != std::string::npos;
             at = text.find("Successfully refreshed.", at + 1))
            ++count;
        return count;
    }
};

TEST_F(KeyboardTest, SpaceOnARowFlipsItsFlagAndTheSharedStateAsAClickDoes) {
    start();
    const CategoryRow& row = *app->window().widgets().category_rows.at("user_temp");
    ASSERT_TRUE(tab_to(row.widget()));
    const bool before = app->state()->is_selected("user_temp");
    press("<space>");
    EXPECT_EQ(app->state()->is_selected("user_temp"), !before);
    EXPECT_EQ(tk->get_var(row.variable), before ? "0" : "1");
    EXPECT_EQ(env.read_settings()["selected_categories"]["user_temp"], !before);
    press("<space>");
    EXPECT_EQ(app->state()->is_selected("user_temp"), before);
}

TEST_F(KeyboardTest, EnterOnCleanNowCleansAndF5RefreshesExceptDuringTheClean) {
    write_file(env.temp() / "one.tmp", 1536);
    start();
    app->set_all_selected(false);
    app->window().widgets().category_rows.at("user_temp")->checkbox.call("invoke");
    wait_for_drain();

    // The run waits at its first category until the test lets it go on.
    std::atomic<bool> go_on{false};
    app->state()->ui_queue.set_post_observer([&go_on](const UiMessage& message) {
        const auto* status = std::get_if<StatusMessage>(&message);
        if (status && status->text.rfind("Cleaning: ", 0) == 0) {
            while (!go_on)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(tab_to(app->window().widgets().clean_button->widget()));
    press("<Return>");
    EXPECT_TRUE(app->state()->is_cleaning);
    const int before = refreshes();
    press("<F5>"); // refused, as the button is
    go_on = true;
    ASSERT_TRUE(test::pump_until(
        *tk, [&] { return log_pane().find("Cleanup finished") != std::string::npos; }));
    EXPECT_FALSE(std::filesystem::exists(env.temp() / "one.tmp"));
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return !app->state()->is_cleaning && app->window().widgets().rescan_button->enabled() &&
               running_workers() == 0 && queue_empty();
    }));
    // The run's own final scan is no manual refresh: none logged so far.
    EXPECT_EQ(refreshes(), before);
    press("<F5>");
    EXPECT_TRUE(test::pump_until(*tk, [&] { return refreshes() == before + 1; }));
}

TEST_F(KeyboardTest, AltF4SavesAndClosesTheWindowOnce) {
    start();
    tk->call({"event", "generate", ".", "<Alt-F4>", "-when", "tail"});
    tk->call({"event", "generate", ".", "<Alt-F4>", "-when", "tail"});
    tk->update();
    EXPECT_FALSE(tk->exists("."));
    EXPECT_EQ(env.read_settings()["window_geometry"]["w"], 500);
    // The system's own close request after it, as Windows may send one for
    // the same key: nothing is saved again.
    std::filesystem::remove(env.settings_file());
    app->frame().close();
    EXPECT_FALSE(std::filesystem::exists(env.settings_file()));
    tk->run_event_loop(); // returns at once: no main window is left
}

// Each entry of the window menu does what the title bar's button does.
TEST_F(KeyboardTest, AltSpaceOpensTheWindowMenuWhoseEntriesDoWhatTheTitleBarDoes) {
    start();
    const tk::Widget menu(*tk, WINDOW_MENU_PATH);
    // On Windows the posted menu is the system's popup, which holds the
    // caller until a real user's key or click ends it: there the test builds
    // the menu as Alt+Space does and leaves the posting to the binding.
    auto open_menu = [&] {
        if (platform::IS_WINDOWS) {
            EXPECT_FALSE(tk->call({"bind", ".", "<Alt-Key-space>"}).empty());
            app->frame().build_window_menu();
        } else {
            press("<Alt-space>");
            tk->update();
        }
        ASSERT_TRUE(menu.exists());
    };
    auto entry = [&](int index, const char* option) {
        return menu.call("entrycget", {index, option});
    };
    // As Enter on the entry chooses it: the menu goes, the focus back where
    // it was, then the entry's command.
    auto choose = [&](int index) {
        if (platform::IS_WINDOWS) {
            menu.call("invoke", {index});
        } else {
            menu.call("activate", {index});
            tk->call({"event", "generate", menu.path(), "<Return>"});
        }
        tk->update();
    };
    // With a row focused too: Alt+Space is the window's, not the row's Space.
    const CategoryRow& row = *app->window().widgets().category_rows.at("user_temp");
    ASSERT_TRUE(tab_to(row.widget()));
    const bool selected = app->state()->is_selected("user_temp");
    open_menu();
    EXPECT_EQ(app->state()->is_selected("user_temp"), selected);
    EXPECT_EQ(menu.cget("-background"), COLOR_CARD());
    EXPECT_EQ(menu.cget("-foreground"), COLOR_TEXT());
    const std::vector<std::pair<int, std::string>> labels{{0, t("window_menu_restore")},
                                                          {1, t("window_menu_minimize")},
                                                          {2, t("window_menu_maximize")},
                                                          {4, t("window_menu_close")}};
    for (const auto& [index, label] : labels)
        EXPECT_EQ(entry(index, "-label"), label);
    EXPECT_EQ(entry(0, "-state"), "disabled");
    EXPECT_EQ(entry(2, "-state"), "normal");

    choose(2);
    EXPECT_TRUE(app->frame().is_maximized());
    open_menu();
    EXPECT_EQ(entry(0, "-state"), "normal");
    EXPECT_EQ(entry(2, "-state"), "disabled");
    choose(0);
    EXPECT_FALSE(app->frame().is_maximized());

    open_menu();
    choose(1);
    // Under Xvfb no window manager iconifies the window: its state is
    // checked on Windows only.
    if (platform::IS_WINDOWS) {
        EXPECT_TRUE(test::pump_until(*tk, [&] {
            return tk->call({"wm", "state", "."}) == "iconic";
        }));
        tk->call({"wm", "deiconify", "."});
        tk->update();
    }

    std::filesystem::remove(env.settings_file());
    open_menu();
    choose(4);
    EXPECT_FALSE(tk->exists("."));
    EXPECT_TRUE(std::filesystem::exists(env.settings_file()));
}

} // namespace
} // namespace tidora::testing
