// The toolkit layer against the real Tk (needs an X display; the test command
// starts Xvfb).
#include "toolkit/tk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/paths.h"
#include "tests/toolkit/pump.h"

namespace tidora::tk {
namespace {

class ToolkitTest : public ::testing::Test {
protected:
    Interp interp;
    std::vector<FailureInfo> failures;

    void SetUp() override {
        interp.set_failure_hook(
            [this](const FailureInfo& failure) { failures.push_back(failure); });
    }
};

TEST_F(ToolkitTest, TextsFromDataReachTheWidgetUnchanged) {
    for (std::string text : {"{unbalanced", "[exit 1]", "$HOME and $env(PATH)", "\"quoted\" \\",
                             "Grüße – ⚠", "}{", ";set x 1"}) {
        Widget label = Widget::create(interp, "label", ".", "l", {"-text", text});
        EXPECT_EQ(label.cget("-text"), text);
        interp.set_var("::value", text);
        EXPECT_EQ(interp.get_var("::value"), text);
    }
}

TEST_F(ToolkitTest, TextsComeBackFromTclByteForByteWhereverTclKeptThem) {
    // Texts as the program meets them, with the number of characters Tcl 8.6
    // counts in each: 16-bit ones, so two for a character above U+FFFF, and one
    // for each byte that is no UTF-8.
    struct TextCase {
        const char* name;
        std::string text;
        int tcl_length;
    };
    const std::vector<TextCase> cases{
        {"ASCII", "C:/Temp/cache {x} $y", 20},
        {"umlauts", "Grüße", 5},
        {"en dash", "a – b", 5},
        {"emoji", "keep😀", 6},
        {"mix", "Ordner – ü 😀🎉", 15},
        {"NUL inside", std::string("a\0b", 3), 3},
        {"bytes that are no UTF-8", "\xFF\xFE x \xC0\x80 \xF0\x9F", 10},
        // Unpaired surrogates (Windows names may hold them), then a pair
        // written as two halves, which is no UTF-8 either.
        {"three-byte surrogates", "\xED\xA0\xBD|\xED\xB8\x80|\xED\xA0\xBD\xED\xB8\x80", 8},
    };
    Widget entry = Widget::create(interp, "entry", ".", "e", {"-textvariable", "::typed"});
    Widget listbox = Widget::create(interp, "listbox", ".", "l");
    entry.pack();
    interp.update();
    auto type = [&](const std::string& text) {
        entry.call("delete", {0, "end"});
        entry.call("insert", {0, text});
    };
    std::string received;
    entry.bind("<<Echo>>", [&](const Args& args) { received = args.at(0); }, {"%d"});
    struct Way {
        const char* name;
        std::function<std::string(const std::string&)> round_trip;
    };
    const std::vector<Way> ways{
        {"variable",
         [&](const std::string& text) {
             interp.set_var("::value", text);
             return interp.get_var("::value");
         }},
        // A text Tcl builds anew from its characters.
        {"string range",
         [&](const std::string& text) {
             return interp.call({"string", "range", text, 0, "end"});
         }},
        {"entry",
         [&](const std::string& text) {
             type(text);
             return entry.call("get");
         }},
        {"variable written by the entry",
         [&](const std::string& text) {
             type(text);
             return interp.get_var("::typed");
         }},
        {"listbox",
         [&](const std::string& text) {
             listbox.call("delete", {0, "end"});
             listbox.call("insert", {"end", text});
             return listbox.call("get", {0});
         }},
        {"list of lines",
         [&](const std::string& text) {
             return interp.call_list({"list", "first", text}).at(1);
         }},
        {"callback argument",
         [&](const std::string& text) {
             interp.call({"event", "generate", entry.path(), "<<Echo>>", "-data", text});
             return received;
         }},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            EXPECT_EQ(way.round_trip(c.text), c.text);
        }
        EXPECT_EQ(interp.call({"string", "length", c.text}), std::to_string(c.tcl_length));
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(ToolkitTest, AnyBytesComeBackAndAnyTextOfTclGoesBackUnchanged) {
    // Pieces of everything that needs care: NUL, lead and continuation bytes
    // of surrogates and wide characters, bytes that start nothing.
    const std::string pieces("a\0\x80\x9F\xA0\xB2\xB8\xBD\xBF\xC0\xED\xF0\xF4\xFF", 14);
    const std::vector<std::string> units{"97",    "0",     "233",   "55357", "56832",
                                         "55296", "56448", "56575", "57343"};
    // Tcl's own text, made from 16-bit units, after a trip into C++ and back:
    // a dict key compares the bytes of Tcl's form.
    const std::string trip =
        interp.make_command([&](const Args& args) { interp.set_var("::back", args.at(0)); });
    interp.call({"proc", "comes_back_unchanged", list({"trip", "units"}),
                 "set made [format [string repeat %c [llength $units]] {*}$units]\n"
                 "{*}$trip $made\n"
                 "dict exists [dict create $made {}] $::back"});
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t length = random() % 12; length > 0; --length)
            text += pieces[random() % pieces.size()];
        ASSERT_EQ(interp.call({"string", "range", text, 0, "end"}), text);

        std::vector<std::string> made_of;
        for (std::size_t count = random() % 6; count > 0; --count)
            made_of.push_back(units[random() % units.size()]);
        ASSERT_EQ(interp.call({"comes_back_unchanged", trip, made_of}), "1")
            << interp.call({"join", made_of});
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(ToolkitTest, TextsTclMakesItselfArriveAsUtf8) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() /
        ("tidora-toolkit-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string name = "keep😀 – Grüße";
    fs::create_directories(folder / platform::path_from_utf8(name));

    // Tcl 8.6 makes a character above U+FFFF from its two 16-bit halves
    // ("format %c 0x1F600" gives U+FFFD there).
    EXPECT_EQ(interp.call({"format", "%c%c", 0xD83D, 0xDE00}), "😀");
    EXPECT_EQ(interp.call({"format", "a%cb", 0}), std::string("a\0b", 3));
    // Half a character: the three-byte form, as the platform layer writes it.
    EXPECT_EQ(interp.call({"string", "index", "😀", 0}), "\xED\xA0\xBD");
    // A name read from the disk, as Tk's folder chooser reads them.
    EXPECT_EQ(
        interp.call_list({"glob", "-tails", "-directory", platform::path_to_utf8(folder), "*"}),
        std::vector<std::string>{name});

    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST_F(ToolkitTest, BindingPassesSubstitutedFieldsAsArguments) {
    Widget frame = Widget::create(interp, "frame", ".", "f", {"-width", 50, "-height", 50});
    frame.pack();
    interp.update();
    Args received;
    frame.bind("<<Poke>>", [&](const Args& args) { received = args; }, {"%W", "%d"});
    interp.call({"event", "generate", frame.path(), "<<Poke>>", "-data", "a {b} [c] $d"});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], frame.path());
    EXPECT_EQ(received[1], "a {b} [c] $d");
}

TEST_F(ToolkitTest, FailuresInCallbacksReachTheHookAndTheLoopGoesOn) {
    std::string cpp_failure =
        interp.make_command([](const Args&) { throw std::runtime_error("boom"); });
    interp.call({"after", "0", cpp_failure});
    interp.call({"after", "0", list({"error", "tcl says no"})});
    bool later_timer_ran = false;
    interp.after(5, [&] { later_timer_ran = true; });
    for (int i = 0; i < 20 && !later_timer_ran; ++i) {
        interp.update();
        interp.call({"after", "5"});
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
    Widget frame = Widget::create(interp, "frame", ".", "f");
    Widget child = Widget::create(interp, "frame", frame.path(), "c");
    std::string command = child.command([](const Args&) {});
    int fired = 0;
    child.after(1, [&] { ++fired; });
    ASSERT_EQ(interp.call({"info", "commands", command}), command);
    frame.destroy();
    EXPECT_EQ(interp.call({"info", "commands", command}), "");
    interp.call({"after", "10"});
    interp.update();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(interp.pending_timers(), 0u);
}

TEST_F(ToolkitTest, CallbackMayDestroyItsOwnWidget) {
    Widget button = Widget::create(interp, "frame", ".", "b");
    std::string seen;
    std::string command = button.command([&, button](const Args& args) {
        button.destroy();
        seen = args.at(0); // the closure is still alive here
    });
    interp.call({command, "still here"});
    EXPECT_EQ(seen, "still here");
    EXPECT_FALSE(button.exists());
}

TEST_F(ToolkitTest, TimersRunInOrderAndCancelledOnesNever) {
    std::string order;
    // Far enough apart that a slow first pass cannot make "b" due in it.
    interp.after(300, [&] { order += "b"; });
    TimerId cancelled = interp.after(100, [&] { order += "x"; });
    interp.after(0, [&] { order += "a"; });
    interp.after_idle([&] { order += "i"; });
    interp.after_cancel(cancelled);
    interp.after_cancel(cancelled); // twice is harmless
    interp.update();
    EXPECT_EQ(order, "ai"); // a due timer runs before idle work in one pass
    // Until the last timer has run: by then the cancelled one, due earlier,
    // would have run too.
    ASSERT_TRUE(test::pump_until(interp, [&] { return order.size() >= 3; }));
    EXPECT_EQ(order, "aib");
}

TEST_F(ToolkitTest, TraceSeesEveryWriteIncludingEqualValuesUntilRemoved) {
    interp.set_var("::flag", 1);
    int writes = 0;
    interp.trace_writes("::flag", [&] { ++writes; });
    interp.set_var("::flag", 1);
    interp.call({"set", "::flag", "0"});
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(interp.get_var("::flag"), "0");
    interp.untrace_writes("::flag");
    interp.set_var("::flag", 1);
    EXPECT_EQ(writes, 2);
}

TEST_F(ToolkitTest, TimerOrCommandForAMissingOwnerLeavesNothingBehind) {
    EXPECT_THROW(interp.after(
                     1, [] {}, ".no_such_widget"),
                 TclError);
    EXPECT_THROW(interp.after_idle([] {}, ".no_such_widget"), TclError);
    EXPECT_EQ(interp.pending_timers(), 0u);
    EXPECT_THROW(interp.make_command([](const Args&) {}, ".no_such_widget"), TclError);
    EXPECT_EQ(interp.call({"info", "commands", "::tidora::cb*"}), "");
    interp.call({"after", "5"});
    interp.update();
}

} // namespace
} // namespace tidora::tk
