// The frame and the administrator recommendation as the controller wires
// them, with what wine cannot vary injected: the administrator flag and the
// shell's answer to the relaunch.
#include <gtest/gtest.h>

#include <chrono>

#include "app_test_support.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/system_kind.h"
#include "platform/window.h"

namespace tidora::testing {
namespace {

using platform::IS_WINDOWS;

using platform::AdminToken;
using platform::ElevatedStart;

// Drives the program's offer to restart itself with administrator rights, and the title bar it
// draws itself, on a real Tk window. The first fixture starts the controller with scripted answers
// about the user's rights and records what a relaunch asked for; its tests wait for a popup or
// request the relaunch directly, then compare the log pane, the files on disk and the windows
// still open. Log lines reach the pane through a queue, so a test waits for the drain before it
// reads them. The second fixture forces the own frame and clicks its buttons to check maximizing,
// rebuilding and closing.
struct ShellCall {
    std::string file, parameters;
    platform::NativeWindow owner;
};

// The callbacks handed to the controller write into shell_calls and owners through this, so both
// fields must outlive the controller. They do: TearDown of the base fixture destroys the
// controller first.
class AdministratorTest : public AppFixture {
protected:
    // A controller of an administrator without elevation whose shell answers
    // `answer`, recommending the relaunch as it does on Windows. On Windows
    // the relaunch goes through relaunch_as_admin to the fake shell; elsewhere,
    // where that asks nothing, the answer comes straight back.
    void start_standard(ElevatedStart answer,
                        AdminToken token = AdminToken::limited_administrator) {
        SystemAnswers system;
        // Two separate answers: is_admin says whether the program has the rights now, admin_token
        // what kind of account stands behind it. Tests vary the token alone to get the offer, the
        // bare notice or nothing.
        system.is_admin = [] { return false; };
        system.admin_token = [token] { return token; };
        system.recommends_relaunch = true;
        system.relaunch = [this, answer](platform::NativeWindow owner) {
            // Recorded before the platform split, so owners counts relaunch requests on every
            // system, while shell_calls stays empty off Windows. A test that must prove no request
            // was made therefore checks owners.
            owners.push_back(owner);
            if (!IS_WINDOWS)
                return answer;
            return relaunch_as_admin(
                [this, answer](const std::string& file, const std::string& parameters,
                               platform::NativeWindow prompt_owner) {
                    shell_calls.push_back({file, parameters, prompt_owner});
                    return answer;
                },
                owner);
        };
        start(system);
    }
    // The recommendation once it is shown, or "" after twenty seconds.
    std::string wait_for_recommendation() {
        // The result of the pump is not checked here: on a timeout the name simply stays empty, so
        // callers assert that it is not empty before they use it as a window path.
        std::string found;
        test::pump_until(*tk, [&] {
            for (const std::string& child : tk->call_list({"winfo", "children", "."}))
                if (tk->call({"winfo", "class", child}) == "Toplevel")
                    found = child;
            return !found.empty();
        });
        return found;
    }
    // Looks once, without pumping events. To prove that no popup comes, call let_start_timers_run
    // first, or the answer is empty merely because the timer is not due yet.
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
        // 800 ms leaves 300 ms after the recommendation's timer at 500 ms, so a popup that was
        // going to appear has appeared when this returns.
        tk->after(800, [&] { fired = true; });
        ASSERT_TRUE(test::pump_until(*tk, [&] { return fired; }));
    }
    // The tags of the pane's line holding `text`.
    std::vector<std::string> tags_of_line(const std::string& text) {
        const tk::Widget& pane = app->window().widgets().log_text;
        // The "--" ends the options, so a text that begins with a dash is still taken as the
        // pattern. The search starts at the first character and gives the index of the first
        // match, or an empty string, for which this method returns no tags.
        std::string at = pane.call("search", {"--", text, "1.0"});
        if (at.empty())
            return {};
        return tk->call_list({pane.path(), "tag", "names", at});
    }

    std::vector<ShellCall> shell_calls;
    // The window each relaunch gave as the prompt's owner.
    std::vector<platform::NativeWindow> owners;
};

TEST_F(AdministratorTest, RecommendedWithoutAdministratorRightsOverTheWindow) {
    start_standard(ElevatedStart::started);
    std::string popup = wait_for_recommendation();
    ASSERT_FALSE(popup.empty());
    EXPECT_EQ(tk->call({"wm", "geometry", "."}), "500x900+710+60");
    // The popup is placed relative to the window: (500 - 380) / 2 = 60 to the right of 710 gives
    // 770, and (900 - 340) / 3 = 186 below 60 gives 246, so it is centred across and sits a third
    // of the way down the spare height.
    EXPECT_EQ(tk->call({"wm", "geometry", popup}), "380x340+770+246");
    EXPECT_EQ(tk->call({"wm", "title", popup}), t("admin_popup_title"));
    // Its close request is the continue button: nothing logged, no relaunch.
    tk->call({tk->call({"wm", "protocol", popup, "WM_DELETE_WINDOW"})});
    // The inner call above reads the command registered for the close request and the outer one
    // runs it, so the handler is tested without a window manager sending anything.
    EXPECT_FALSE(tk->exists(popup));
    // Without this wait the next check would pass even if a relaunch line had been posted, because
    // it would still be in the queue and not in the pane.
    wait_for_drain();
    EXPECT_EQ(log_pane().find(t("log_relaunch_admin")), std::string::npos);
    EXPECT_TRUE(shell_calls.empty());
    // A rebuild does not bring it back.
    app->rebuild_window();
    // The rebuild could have armed the popup's timer again, so the check for no popup has to wait
    // until such a timer would have run.
    let_start_timers_run();
    EXPECT_TRUE(toplevels().empty());
}

TEST_F(AdministratorTest, NotRecommendedWithAdministratorRights) {
    SystemAnswers system;
    // Only this answer is replaced. With it the controller must take the administrator state into
    // its shared state and name it in the start line, which the checks below read back.
    system.is_admin = [] { return true; };
    start(system);
    let_start_timers_run();
    EXPECT_TRUE(toplevels().empty());
    EXPECT_TRUE(app->state()->admin);
    wait_for_drain();
    EXPECT_NE(log_pane().find(t("log_started_admin")), std::string::npos);
}

TEST_F(AdministratorTest, ARefusedRelaunchLogsTheFailureAndTheProgramStaysOpen) {
    start_standard(ElevatedStart::failed);
    // Lets the first scan finish, so the two lines looked for below are not mixed with start-up
    // messages.
    settle();
    app->on_relaunch_admin();
    wait_for_drain();
    std::string pane = log_pane();
    std::size_t asked = pane.find(t("log_relaunch_admin"));
    std::size_t failed = pane.find(t("log_relaunch_failed"));
    ASSERT_NE(asked, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    // Both lines were found above, so the smaller position means the announcement stands before
    // the failure, which is the order a reader of the log needs.
    EXPECT_LT(asked, failed);
    std::vector<std::string> tags = tags_of_line(t("log_relaunch_failed"));
    EXPECT_NE(std::find(tags.begin(), tags.end(), "err"), tags.end());
    tags = tags_of_line(t("log_relaunch_admin"));
    EXPECT_NE(std::find(tags.begin(), tags.end(), "info"), tags.end());
    // Off Windows the shell is never asked.
    EXPECT_EQ(shell_calls.size(), IS_WINDOWS ? 1u : 0u);
    bool fired = false;
    // A successful relaunch closes the window after 400 ms. Waiting 600 ms gives a close that was
    // scheduled despite the refusal time to happen before the window is checked.
    tk->after(600, [&] { fired = true; });
    ASSERT_TRUE(test::pump_until(*tk, [&] { return fired; }));
    EXPECT_TRUE(tk->exists("."));
}

TEST_F(AdministratorTest, ASuccessfulRelaunchClosesAfter400MsWithoutSaving) {
    // Written before the start so that the controller loads it, and compared in full at the end:
    // one key more or a changed theme would show that the close had saved.
    env.write_settings(R"({"language": "en", "theme": "dark"})");
    start_standard(ElevatedStart::started);
    std::string popup = wait_for_recommendation();
    ASSERT_FALSE(popup.empty());
    // A change the close would save.
    app->state()->update_settings([](SettingsModel& settings) { settings.theme = "light"; });

    // Taken before the relaunch is requested, so the time measured below includes the whole delay
    // and can't come out shorter than it. The steady clock is not moved by changes of the system
    // time.
    const auto pressed = std::chrono::steady_clock::now();
    tk->call({"destroy", popup});
    app->on_relaunch_admin();
    // Lines a worker posts just before the close are still queued then.
    tk->after(390, [state = app->state()] {
        // The timer callback runs on the window's own thread, so no drain can come between these
        // 200 lines. At 390 ms they are queued about 10 ms before the close, which has to write
        // them out itself.
        for (int i = 0; i < 200; ++i)
            state->log("late line " + std::to_string(i), "info");
    });
    ASSERT_TRUE(test::pump_until(*tk, [&] { return !tk->exists("."); }));
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(400));

    // The prompt belongs to the main window; the copy gets the program's own
    // arguments, without its path again.
    ASSERT_EQ(owners.size(), 1u);
    // Compares two truth values: on Windows the owner must be a real window handle, elsewhere it
    // must be zero.
    EXPECT_EQ(owners[0] != 0, IS_WINDOWS);
    if (IS_WINDOWS) {
        ASSERT_EQ(shell_calls.size(), 1u);
        EXPECT_EQ(shell_calls[0].file, platform::executable_path());
        EXPECT_EQ(shell_calls[0].owner, owners[0]);
        EXPECT_EQ(shell_calls[0].parameters,
                  relaunch_parameters(platform::command_line_arguments()));
    }
    // The theme is still dark although it was set to light in memory. A copy of the program that
    // has already started may own the file by now, so the closing one must leave it alone.
    EXPECT_EQ(env.read_settings(), Settings::parse(R"({"language": "en", "theme": "dark"})"));
    const std::string log = test::read_file(env.log_file());
    EXPECT_NE(log.find(t("log_relaunch_admin")), std::string::npos);
    for (int i = 0; i < 200; ++i)
        EXPECT_NE(log.find("] late line " + std::to_string(i) + test::system_lines("\n")),
                  std::string::npos)
            << i;
}

TEST_F(AdministratorTest, ADeclinedPromptIsOneInfoLineAndTheProgramStaysOpen) {
    start_standard(ElevatedStart::declined);
    settle();
    app->on_relaunch_admin();
    wait_for_drain();
    std::string pane = log_pane();
    std::size_t asked = pane.find(t("log_relaunch_admin"));
    std::size_t declined = pane.find(t("log_relaunch_declined"));
    ASSERT_NE(asked, std::string::npos);
    ASSERT_NE(declined, std::string::npos);
    EXPECT_LT(asked, declined);
    // A declined prompt is the user's own choice, so it must not also be reported as a failure.
    // The tags below hold the same rule for the colour: info and not err.
    EXPECT_EQ(pane.find(t("log_relaunch_failed")), std::string::npos);
    std::vector<std::string> tags = tags_of_line(t("log_relaunch_declined"));
    EXPECT_NE(std::find(tags.begin(), tags.end(), "info"), tags.end());
    EXPECT_EQ(std::find(tags.begin(), tags.end(), "err"), tags.end());
    bool fired = false;
    tk->after(600, [&] { fired = true; });
    ASSERT_TRUE(test::pump_until(*tk, [&] { return fired; }));
    EXPECT_TRUE(tk->exists("."));
}

TEST_F(AdministratorTest, AStandardUserIsToldTheCategoriesAreSkippedWithoutAnOffer) {
    // This account has no administrator rights that a prompt could unlock, so the same start leads
    // to a notice with another title and no relaunch behind it.
    start_standard(ElevatedStart::started, AdminToken::standard_user);
    std::string notice = wait_for_recommendation();
    ASSERT_FALSE(notice.empty());
    EXPECT_EQ(tk->call({"wm", "title", notice}), t("admin_skipped_title"));
    // Its way out starts nothing.
    tk->call({tk->call({"wm", "protocol", notice, "WM_DELETE_WINDOW"})});
    EXPECT_FALSE(tk->exists(notice));
    // Gives a request or a second popup triggered by the closing time to arrive before owners and
    // the log are checked for their absence.
    let_start_timers_run();
    wait_for_drain();
    EXPECT_TRUE(owners.empty());
    EXPECT_EQ(log_pane().find(t("log_relaunch_admin")), std::string::npos);
    EXPECT_TRUE(tk->exists("."));
}

TEST_F(AdministratorTest, NothingIsShownToAnElevatedTokenThatTheShellCallsNoAdministrator) {
    // The two answers contradict each other here: is_admin says no, the token says full
    // administrator. The token wins, since a relaunch could add nothing.
    start_standard(ElevatedStart::started, AdminToken::full_administrator);
    let_start_timers_run();
    EXPECT_TRUE(toplevels().empty());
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
    // Calls the function directly with a shell that would report success. The result must still be
    // failed and the counter zero, which shows that the shell was not consulted at all.
    EXPECT_EQ(
        relaunch_as_admin([&](const std::string&, const std::string&, platform::NativeWindow) {
            ++calls;
            return ElevatedStart::started;
        }),
        ElevatedStart::failed);
    EXPECT_EQ(calls, 0);
}

// ------------------------------------------------------------------ the frame

class FrameAppTest : public AppFixture {
protected:
    // The administrator answer keeps the recommendation away, so no popup lies over the window or
    // holds its input. own_frame is set explicitly so that the title bar exists on every system
    // the tests run on.
    void start_framed() {
        SystemAnswers system;
        system.is_admin = [] { return true; };
        system.frame.own_frame = true;
        start(system);
        settle();
    }
    // Fetches the bar anew at each use. A rebuild replaces the title bar, so a reference kept from
    // before it would point at buttons that are gone.
    const WindowFrame::TitleBar& bar() { return app->frame().title_bar(); }
    void click(const TitleBarButton& button) {
        // event generate handles the event before it returns, so the effect of the button's
        // binding can be checked on the next line unless the window manager has a part in it.
        tk->call({"event", "generate", button.widget().path(), "<Button-1>"});
    }
};

TEST_F(FrameAppTest, MaximizedThroughARebuildTheNewButtonRestores) {
    start_framed();
    click(*bar().maximize_button);
    set_language("de");
    app->rebuild_window();
    // The rebuilt widgets get their place once Tk has processed its layout events. The position
    // read below means nothing before the button is mapped.
    ASSERT_TRUE(test::pump_until(
        *tk,
        [&] {
            return tk->call({"winfo", "ismapped", bar().maximize_button->widget().path()}) == "1";
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(bar().maximize_button->symbol, "restore");
    // The new bar is the only one, at the top.
    EXPECT_EQ(std::stoi(tk->call({"winfo", "y", bar().bar.path()})), 0);
    // The new button has to restore the size from before the maximizing, which happened under the
    // old bar, so that geometry must have survived the rebuild.
    click(*bar().maximize_button);
    EXPECT_FALSE(app->frame().is_maximized());
    // The maximized flag changes with the click, but the window's size follows through events,
    // hence the wait of up to five seconds for the geometry.
    EXPECT_TRUE(test::pump_until(
        *tk,
        [&] {
            return tk->call({"wm", "geometry", "."}) == "500x900+710+60";
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(bar().maximize_button->symbol, "maximize");
}

TEST_F(FrameAppTest, ClosedWhileMaximizedTheGeometryFromBeforeIsSaved) {
    start_framed();
    click(*bar().maximize_button);
    // Lets the size events of the maximizing arrive before the close. If they were taken for the
    // normal geometry, the full-screen size would be saved instead of 500 by 900.
    tk->update();
    click(*bar().close_button);
    EXPECT_FALSE(tk->exists("."));
    EXPECT_EQ(env.read_settings()["window_geometry"],
              Settings::parse(R"({"w": 500, "h": 900, "x": 710, "y": 60})"));
}

} // namespace
} // namespace tidora::testing
