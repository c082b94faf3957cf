// The toolkit layer against the real Tk (needs an X display; the test command
// starts Xvfb).
#include "toolkit/tk.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tidora::tk {
namespace {

class ToolkitTest : public ::testing::Test {
protected:
    Interp tk;
    std::vector<FailureInfo> failures;

    void SetUp() override {
        tk.set_failure_hook([this](const FailureInfo& failure) { failures.push_back(failure); });
    }
};

TEST_F(ToolkitTest, TextsFromDataReachTheWidgetUnchanged) {
    for (std::string text : {"{unbalanced", "[exit 1]", "$HOME and $env(PATH)", "\"quoted\" \\",
                             "Grüße – ⚠", "}{", ";set x 1"}) {
        Widget label = Widget::create(tk, "label", ".", "l", {"-text", text});
        EXPECT_EQ(label.cget("-text"), text);
        tk.set_var("::value", text);
        EXPECT_EQ(tk.get_var("::value"), text);
    }
}

TEST_F(ToolkitTest, BindingPassesSubstitutedFieldsAsArguments) {
    Widget frame = Widget::create(tk, "frame", ".", "f", {"-width", 50, "-height", 50});
    frame.pack();
    tk.update();
    Args received;
    frame.bind("<<Poke>>", [&](const Args& args) { received = args; }, {"%W", "%d"});
    tk.call({"event", "generate", frame.path(), "<<Poke>>", "-data", "a {b} [c] $d"});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], frame.path());
    EXPECT_EQ(received[1], "a {b} [c] $d");
}

TEST_F(ToolkitTest, FailuresInCallbacksReachTheHookAndTheLoopGoesOn) {
    std::string cpp_failure =
        tk.make_command([](const Args&) { throw std::runtime_error("boom"); });
    tk.call({"after", "0", cpp_failure});
    tk.call({"after", "0", list({"error", "tcl says no"})});
    bool later_timer_ran = false;
    tk.after(5, [&] { later_timer_ran = true; });
    for (int i = 0; i < 20 && !later_timer_ran; ++i) {
        tk.update();
        tk.call({"after", "5"});
    }
    EXPECT_TRUE(later_timer_ran);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].kind, "std::runtime_error");
    EXPECT_EQ(failures[0].message, "boom");
    EXPECT_EQ(failures[1].kind, "TclError");
    EXPECT_EQ(failures[1].message, "tcl says no");
    EXPECT_NE(failures[1].trace.find("tcl says no"), std::string::npos);
}

TEST_F(ToolkitTest, CommandsAndTimersDieWithTheirWidget) {
    Widget frame = Widget::create(tk, "frame", ".", "f");
    Widget child = Widget::create(tk, "frame", frame.path(), "c");
    std::string command = child.command([](const Args&) {});
    int fired = 0;
    child.after(1, [&] { ++fired; });
    ASSERT_EQ(tk.call({"info", "commands", command}), command);
    frame.destroy();
    EXPECT_EQ(tk.call({"info", "commands", command}), "");
    tk.call({"after", "10"});
    tk.update();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(tk.pending_timers(), 0u);
}

TEST_F(ToolkitTest, CallbackMayDestroyItsOwnWidget) {
    Widget button = Widget::create(tk, "frame", ".", "b");
    std::string seen;
    std::string command = button.command([&, button](const Args& args) {
        button.destroy();
        seen = args.at(0); // the closure is still alive here
    });
    tk.call({command, "still here"});
    EXPECT_EQ(seen, "still here");
    EXPECT_FALSE(button.exists());
}

TEST_F(ToolkitTest, TimersRunInOrderAndCancelledOnesNever) {
    std::string order;
    tk.after(20, [&] { order += "b"; });
    TimerId cancelled = tk.after(10, [&] { order += "x"; });
    tk.after(0, [&] { order += "a"; });
    tk.after_idle([&] { order += "i"; });
    tk.after_cancel(cancelled);
    tk.after_cancel(cancelled); // twice is harmless
    for (int i = 0; i < 10; ++i) {
        tk.call({"after", "5"});
        tk.update();
    }
    EXPECT_EQ(order, "aib"); // due timers run before idle work in one pass
}

TEST_F(ToolkitTest, TraceSeesEveryWriteIncludingEqualValuesUntilRemoved) {
    tk.set_var("::flag", 1);
    int writes = 0;
    tk.trace_writes("::flag", [&] { ++writes; });
    tk.set_var("::flag", 1);
    tk.call({"set", "::flag", "0"});
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(tk.get_var("::flag"), "0");
    tk.untrace_writes("::flag");
    tk.set_var("::flag", 1);
    EXPECT_EQ(writes, 2);
}

TEST_F(ToolkitTest, TimerOrCommandForAMissingOwnerLeavesNothingBehind) {
    EXPECT_THROW(tk.after(
                     1, [] {}, ".no_such_widget"),
                 TclError);
    EXPECT_THROW(tk.after_idle([] {}, ".no_such_widget"), TclError);
    EXPECT_EQ(tk.pending_timers(), 0u);
    EXPECT_THROW(tk.make_command([](const Args&) {}, ".no_such_widget"), TclError);
    EXPECT_EQ(tk.call({"info", "commands", "::tidora::cb*"}), "");
    tk.call({"after", "5"});
    tk.update();
}

} // namespace
} // namespace tidora::tk
