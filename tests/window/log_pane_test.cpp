
/*
 * Tests the log pane inside a built main window: the text it shows, the level and flash tags on
 * its lines, and where its view stands after an append or a resize. Each test builds through the
 * fixture, appends lines and then asks Tk for the text, tag ranges or yview. Tests of a resize
 * first wait until the text and its scrollbar agree, so that they start from a settled view. The
 * flash tests rely on flash_counter, which numbers the tags and goes on counting across windows.
 */
#include "core/log_files.h"
#include "core/messages.h"
#include "tests/window/window_fixture.h"

namespace tidora {
namespace {

class LogPaneTest : public WindowFixture {
protected:
    // `count` lines in the pane, with the scroll to the end it does once idle.
    void fill(int count) {
        for (int i = 0; i < count; ++i)
            window->append_log("line " + std::to_string(i), "info");
        interp.update_idletasks();
    }

    // Waits until the pane has drawn its present view: the view it last
    // reported to its scrollbar is the one it has.
    bool wait_until_drawn() {
        // Both widgets answer with two fractions, top and bottom. As long as the text has a
        // changed view still to report, the lists differ.
        const tk::Widget& text = window->widgets().log_text;
        const tk::Widget& scrollbar = window->widgets().log_scrollbar;
        return test::pump_until(interp, [&] {
            return interp.call_list({scrollbar.path(), "get"}) ==
                   interp.call_list({text.path(), "yview"});
        });
    }

    // Gives the main window a new size and waits until the log text has had
    // its <Configure> for a new height (the text class's binding runs after
    // the pane's own) and has drawn the view that left it with. False when
    // the text kept its height or never drew.
    bool resize_window(const std::string& geometry) {
        const std::string text = window->widgets().log_text.path();
        const std::string height_before = interp.call({"winfo", "height", text});
        std::string configured_height = height_before;
        // A binding on the class fires for every text widget, so %W is compared with the path of
        // the log text; %h is the new height. The callback holds references to locals, so the
        // binding has to be gone before this method returns.
        interp.bind(
            "Text", "<Configure>",
            [&](const tk::Args& args) {
                if (args.at(0) == text)
                    configured_height = args.at(1);
            },
            {"%W", "%h"}, text);
        interp.call({"wm", "geometry", ".", geometry});
        const bool resized =
            test::pump_until(interp, [&] { return configured_height != height_before; });
        interp.call({"bind", "Text", "<Configure>", ""});
        return resized && wait_until_drawn();
    }
};

// `text` against `pattern`, where each '#' stands for one digit.
bool has_shape(std::string_view text, std::string_view pattern) {
    // Sizes are in bytes, so '#' covers one byte. The pattern "[##:##:##] a" fits "[09:05:30] a"
    // but not "[9:05:30] a".
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '#' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}

// Tk keeps a newline of its own at the end of a text widget; end-1c leaves it out.
std::string pane_text(MainWindow& window) {
    return window.widgets().log_text.call("get", {"1.0", "end-1c"});
}

std::vector<std::string> view(MainWindow& window) {
    return window.widgets().log_text.interp().call_list(
        {window.widgets().log_text.path(), "yview"});
}

std::vector<std::string> flash_tags(MainWindow& window) {
    std::vector<std::string> flashes;
    for (const std::string& tag : window.widgets().log_text.interp().call_list(
             {window.widgets().log_text.path(), "tag", "names"}))
        if (tag.rfind("flash", 0) == 0)
            flashes.push_back(tag);
    return flashes;
}

TEST_F(LogPaneTest, ShowsMessagesExactlyAsGiven) {
    build();
    // Brackets, dollar signs, quotes, semicolons and lone braces mean something to Tcl, so a step
    // that evaluated or re-parsed a message would change it or fail.
    const std::vector<std::string> messages{
        "C:\\Users\\{name}\\[Temp] $HOME \"quoted\" 'single' ;exit", "", "two\nlines", "{", "}"};
    std::string expected;
    for (const std::string& message : messages) {
        window->append_log(message, "info");
        expected += "[##:##:##] " + message + "\n";
    }
    EXPECT_PRED2(has_shape, pane_text(*window), expected);
    EXPECT_EQ(window->widgets().log_text.cget("-state"), "disabled");
}

// A line naming a folder whose name holds a line break, an escape sequence
// and a right-to-left override is one line of the pane, the name's controls
// shown as symbols, as t() put them into the message.
TEST_F(LogPaneTest, ANameShowsItsControlsAsSymbolsOnOneLine) {
    build();
    window->append_log(t("log_folder_skipped",
                         {{"path", "/tmp/a\n[01.01.2025 10:00:00] b\x1b[31m\xe2\x80\xaegpj.exe"}}),
                       "warn");
    EXPECT_PRED2(has_shape, pane_text(*window),
                 "[##:##:##]   Skipped: /tmp/a␊[##.##.#### ##:##:##] b␛[31m<U+202E>gpj.exe could "
                 "not be opened or listed; what it holds stays.\n");
}

TEST_F(LogPaneTest, EachLineHasItsOwnFlashTagFromItsStart) {
    build();
    // Starting at 10 shows that the tag names come from the counter: the lines take flash10 and
    // flash11 and leave it at 12. The second message has a line break, so its tag covers two pane
    // lines.
    flash_counter = 10;
    window->append_log("first", "info");
    window->append_log("second\nwrapped", "ok");
    EXPECT_EQ(interp.call_list({window->widgets().log_text.path(), "tag", "ranges", "flash10"}),
              (std::vector<std::string>{"1.0", "2.0"}));
    EXPECT_EQ(interp.call_list({window->widgets().log_text.path(), "tag", "ranges", "flash11"}),
              (std::vector<std::string>{"2.0", "4.0"}));
    EXPECT_EQ(flash_counter, 12u);
    EXPECT_EQ(
        interp.call({window->widgets().log_text.path(), "tag", "cget", "flash10", "-background"}),
        blend_color(COLOR_ACCENT_DISABLED(), COLOR_LOG_BG(), 1.0 / 6));
}

TEST_F(LogPaneTest, FlashTagsAreDeletedAfterTheFade) {
    build();
    window->append_log("one", "info");
    window->append_log("two", "warn");
    ASSERT_TRUE(test::pump_until(interp, [&] { return flash_tags(*window).empty(); }));
    EXPECT_EQ(interp.pending_timers(), 0u);
}

TEST_F(LogPaneTest, FlashNumberingGoesOnAcrossRebuilds) {
    build();
    // These lines use up flash0 to flash9. The rebuild does not reset the counter, so the first
    // line of the new, empty pane gets flash10.
    for (int i = 0; i < 10; ++i)
        window->append_log("line", "info");
    rebuild();
    window->append_log(logged.back().message, logged.back().tag);
    EXPECT_EQ(interp.call_list({window->widgets().log_text.path(), "tag", "ranges", "flash10"}),
              (std::vector<std::string>{"1.0", "2.0"}));
}

TEST_F(LogPaneTest, LevelTagsColourTheirLines) {
    build();
    struct Level {
        const char* tag;
        std::string color;
    };
    for (const Level& level : {Level{"ok", COLOR_LOG_OK()}, Level{"warn", COLOR_LOG_WARN()},
                               Level{"err", COLOR_LOG_ERR()}, Level{"info", COLOR_LOG_TEXT()}}) {
        window->append_log(level.tag, level.tag);
        EXPECT_EQ(interp.call(
                      {window->widgets().log_text.path(), "tag", "cget", level.tag, "-foreground"}),
                  level.color);
        std::vector<std::string> ranges =
            interp.call_list({window->widgets().log_text.path(), "tag", "ranges", level.tag});
        ASSERT_EQ(ranges.size(), 2u) << level.tag;
        // The tagged range has to be the whole newest line with its newline. After one line, end
        // is 3.0, so end-2l gives 1.0 and end-1c gives 2.0.
        EXPECT_EQ(
            interp.call({window->widgets().log_text.path(), "get", ranges[0], ranges[1]}),
            interp.call({window->widgets().log_text.path(), "get", "end-2l linestart", "end-1c"}));
    }
    EXPECT_EQ(window->widgets().log_text.cget("-fg"), COLOR_LOG_TEXT());
}

TEST_F(LogPaneTest, AppendBringsAScrolledUpViewToTheEnd) {
    build();
    for (int i = 0; i < 60; ++i)
        window->append_log("line " + std::to_string(i), "info");
    interp.call({window->widgets().log_text.path(), "yview", "moveto", 0.0});
    window->append_log("new", "info");
    // Checked before and after the event loop runs: the append itself has to move the view, and
    // work left for idle time must not move it away.
    EXPECT_EQ(view(*window).at(1), "1.0");
    interp.update();
    EXPECT_EQ(view(*window).at(1), "1.0");
}

TEST_F(LogPaneTest, ShrinkingTheWindowKeepsABottomViewAtTheEnd) {
    build();
    fill(60);
    ASSERT_TRUE(wait_until_drawn());
    ASSERT_EQ(view(*window).at(1), "1.0");
    ASSERT_TRUE(resize_window("500x820"));
    EXPECT_EQ(view(*window).at(1), "1.0");
}

TEST_F(LogPaneTest, ResizingLeavesAScrolledUpViewInPlace) {
    build();
    fill(60);
    interp.call({window->widgets().log_text.path(), "yview", "moveto", 0.0});
    ASSERT_TRUE(wait_until_drawn());
    ASSERT_TRUE(resize_window("500x820"));
    EXPECT_EQ(view(*window).at(0), "0.0");
}

// The view follows the end when its bottom is at 0.98 or beyond.
TEST_F(LogPaneTest, ResizeSnapsOnlyNearTheEnd) {
    build();
    // With 400 lines, one line is 0.0025 of the text, fine enough to place the view 0.005 to
    // either side of 0.98.
    fill(400);
    ASSERT_TRUE(wait_until_drawn());
    auto bottom = [&] { return std::stod(view(*window).at(1)); };
    interp.call({window->widgets().log_text.path(), "yview", "moveto", 0.0});
    // At the top, the bottom fraction equals the share of the text that fits in the pane. Since
    // moveto sets the top, that share is subtracted below: with 0.05 visible, a bottom of 0.985
    // needs moveto 0.935.
    const double visible = bottom();
    ASSERT_LT(visible, 0.2);

    struct Case {
        double bottom_before;
        bool snaps;
    };
    for (const Case& c : {Case{0.975, false}, Case{0.985, true}, Case{0.5, false}}) {
        interp.call(
            {window->widgets().log_text.path(), "yview", "moveto", c.bottom_before - visible});
        ASSERT_TRUE(wait_until_drawn());
        // The position is read back, as it may differ slightly from the one asked for. It must be
        // below 1.0, or a snap could not be told from a view already there.
        const double before = bottom();
        ASSERT_LT(before, 1.0);
        ASSERT_EQ(before >= 0.98, c.snaps) << before;
        MainWindowTestPeer::on_log_resize(*window);
        EXPECT_EQ(bottom() == 1.0, c.snaps) << before;
    }
}

} // namespace
} // namespace tidora
