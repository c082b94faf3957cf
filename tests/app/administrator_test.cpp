// The frame and the administrator recommendation as the controller wires
// them, with what wine cannot vary injected: the administrator flag and the
// shell's answer to the relaunch.
#include <gtest/gtest.h>

#include <chrono>

#include "app_test_support.h"
#include "platform/platform.h"

namespace tidora::testing {
namespace {

using platform::IS_WINDOWS;

struct ShellCall {
    std::string verb, file, parameters;
};

class AdministratorTest : public AppFixture {
protected:
    // A controller without administrator rights whose shell answers `answer`,
    // recommending the relaunch as it does on Windows.
    void start_standard(std::intptr_t answer) {
        SystemAnswers system;
        system.is_admin = [] { return false; };
        system.recommends_relaunch = true;
        system.shell_execute = [this, answer](const std::string& verb, const std::string& file,
                                              const std::string& parameters) {
            shell_calls.push_back({verb, file, parameters});
            return answer;
        };
        start(system);
    }
    // The recommendation once it is shown, or "" after twenty seconds.
    std::string wait_for_recommendation() {
        std::string found;
        test::pump_until(*tk, [&] {
            for (const std::string& child : tk->call_list({"winfo", "children", "."}))
                if (tk->call({"winfo", "class", child}) == "Toplevel")
                    found = child;
            return !found.empty();
        });
        return found;
    }
    std::vector<std::string> toplevels() {
        std::vector<std::string> found;
        for (const std::string& child : tk->call_list({"winfo", "children", "."}))
            if (tk->call({"winfo", "class", child}) == "Toplevel")
                found.push_back(child);
        return found;
    }
    // Lets the start timers (the recommendation's at 500 ms) run.
    void let_start_timers_run() {
        bool fired = false;
        tk->after(800, [&] { fired = true; });
        ASSERT_TRUE(test::pump_until(*tk, [&] { return fired; }));
    }
    // The tags of the pane's line holding `text`.
    std::vector<std::string> tags_of_line(const std::string& text) {
        const tk::Widget& pane = app->window().widgets().log_text;
        std::string at = pane.call("search", {"--", text, "1.0"});
        if (at.empty())
            return {};
        return tk->call_list({pane.path(), "tag", "names", at});
    }

    std::vector<ShellCall> shell_calls;
};

TEST_F(AdministratorTest, RecommendedWithoutAdministratorRightsOverTheWindow) {
    start_standard(42);
    std::string popup = wait_for_recommendation();
    ASSERT_FALSE(popup.empty());
    EXPECT_EQ(tk->call({"wm", "geometry", "."}), "500x900+710+60");
    EXPECT_EQ(tk->call({"wm", "geometry", popup}), "380x340+770+246");
    EXPECT_EQ(tk->call({"wm", "title", popup}), t("admin_popup_title"));
    // Its close request is the continue button: nothing logged, no relaunch.
    tk->call({tk->call({"wm", "protocol", popup, "WM_DELETE_WINDOW"})});
    EXPECT_FALSE(tk->exists(popup));
    wait_for_drain();
    EXPECT_EQ(log_pane().find(t("log_relaunch_admin")), std::string::npos);
    EXPECT_TRUE(shell_calls.empty());
    // A rebuild does not bring it back.
    app->_rebuild_ui();
    let_start_timers_run();
    EXPECT_TRUE(toplevels().empty());
}

TEST_F(AdministratorTest, NotRecommendedWithAdministratorRights) {
    SystemAnswers system;
    system.is_admin = [] { return true; };
    start(system);
    let_start_timers_run();
    EXPECT_TRUE(toplevels().empty());
    EXPECT_TRUE(app->state()->admin);
    wait_for_drain();
    EXPECT_NE(log_pane().find(t("log_started_admin")), std::string::npos);
}

TEST_F(AdministratorTest, ARefusedRelaunchLogsTheFailureAndTheProgramStaysOpen) {
    start_standard(5); // SE_ERR_ACCESSDENIED: the user declined the prompt
    settle();
    app->on_relaunch_admin();
    wait_for_drain();
    std::string pane = log_pane();
    std::size_t asked = pane.find(t("log_relaunch_admin"));
    std::size_t failed = pane.find(t("log_relaunch_failed"));
    ASSERT_NE(asked, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    EXPECT_LT(asked, failed);
    std::vector<std::string> tags = tags_of_line(t("log_relaunch_failed"));
    EXPECT_NE(std::find(tags.begin(), tags.end(), "err"), tags.end());
    tags = tags_of_line(t("log_relaunch_admin"));
    EXPECT_NE(std::find(tags.begin(), tags.end(), "info"), tags.end());
    // Off Windows the shell is never asked.
    EXPECT_EQ(shell_calls.size(), IS_WINDOWS ? 1u : 0u);
    bool fired = false;
    tk->after(600, [&] { fired = true; });
    ASSERT_TRUE(test::pump_until(*tk, [&] { return fired; }));
    EXPECT_TRUE(tk->exists("."));
}

TEST_F(AdministratorTest, ASuccessfulRelaunchClosesAfter400MsWithoutSaving) {
    if (!IS_WINDOWS)
        GTEST_SKIP() << "the relaunch exists on Windows only";
    env.write_settings(R"({"language": "en", "theme": "dark"})");
    start_standard(42);
    std::string popup = wait_for_recommendation();
    ASSERT_FALSE(popup.empty());
    // A change the close would save.
    app->state()->update_settings([](SettingsModel& settings) { settings.theme = "light"; });

    const auto pressed = std::chrono::steady_clock::now();
    tk->call({"destroy", popup});
    app->on_relaunch_admin();
    // Lines a worker posts just before the close are still queued then.
    tk->after(390, [state = app->state()] {
        for (int i = 0; i < 200; ++i)
            state->log("late line " + std::to_string(i), "info");
    });
    ASSERT_TRUE(test::pump_until(*tk, [&] { return !tk->exists("."); }));
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(400));

    ASSERT_EQ(shell_calls.size(), 1u);
    EXPECT_EQ(shell_calls[0].verb, "runas");
    EXPECT_EQ(shell_calls[0].file, platform::executable_path());
    EXPECT_EQ(shell_calls[0].parameters,
              platform::windows_command_line(platform::command_line_arguments()));
    EXPECT_EQ(env.read_settings(), Settings::parse(R"({"language": "en", "theme": "dark"})"));
    const std::string log = test::read_file(env.log_file());
    EXPECT_NE(log.find(t("log_relaunch_admin")), std::string::npos);
    for (int i = 0; i < 200; ++i)
        EXPECT_NE(log.find("] late line " + std::to_string(i) + test::system_lines("\n")),
                  std::string::npos)
            << i;
}

TEST_F(AdministratorTest, OffWindowsNeitherRecommendedNorRelaunched) {
    if (IS_WINDOWS)
        GTEST_SKIP() << "checks the behaviour off Windows";
    SystemAnswers system; // the real answers
    system.is_admin = [] { return false; };
    start(system);
    let_start_timers_run();
    EXPECT_FALSE(app->state()->admin);
    EXPECT_TRUE(toplevels().empty());
    int calls = 0;
    EXPECT_FALSE(relaunch_as_admin(
        [&](const std::string&, const std::string&, const std::string&) -> std::intptr_t {
            ++calls;
            return 42;
        }));
    EXPECT_EQ(calls, 0);
}

// ------------------------------------------------------------------ the frame

class FrameAppTest : public AppFixture {
protected:
    void start_framed() {
        SystemAnswers system;
        system.is_admin = [] { return true; };
        system.frame.own_frame = true;
        start(system);
        settle();
    }
    const WindowFrame::TitleBar& bar() { return app->frame().titlebar(); }
    void click(const TitleBarButton& button) {
        tk->call({"event", "generate", button.widget().path(), "<Button-1>"});
    }
};

TEST_F(FrameAppTest, MaximizedThroughARebuildTheNewButtonRestores) {
    start_framed();
    click(*bar().maximize_btn_tb);
    set_language("de");
    app->_rebuild_ui();
    ASSERT_TRUE(test::pump_until(
        *tk,
        [&] {
            return tk->call({"winfo", "ismapped", bar().maximize_btn_tb->widget().path()}) == "1";
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(bar().maximize_btn_tb->symbol, "restore");
    // The new bar is the only one, at the top.
    EXPECT_EQ(std::stoi(tk->call({"winfo", "y", bar().bar.path()})), 0);
    click(*bar().maximize_btn_tb);
    EXPECT_FALSE(app->frame().is_maximized());
    EXPECT_TRUE(test::pump_until(
        *tk,
        [&] {
            return tk->call({"wm", "geometry", "."}) == "500x900+710+60";
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(bar().maximize_btn_tb->symbol, "maximize");
}

TEST_F(FrameAppTest, ClosedWhileMaximizedTheGeometryFromBeforeIsSaved) {
    start_framed();
    click(*bar().maximize_btn_tb);
    tk->update();
    click(*bar().close_btn_tb);
    EXPECT_FALSE(tk->exists("."));
    EXPECT_EQ(env.read_settings()["window_geometry"],
              Settings::parse(R"({"w": 500, "h": 900, "x": 710, "y": 60})"));
}

} // namespace
} // namespace tidora::testing
