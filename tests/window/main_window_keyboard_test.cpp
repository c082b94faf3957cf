// The main window from the keyboard on the real Tk: the order Tab follows,
// the focus ring and when it shows, Space on a row, the arrow keys and F5.
#include <string>
#include <vector>

#include "tests/window/window_fixture.h"
#include "widgets/focus.h"
#include "window/display_scale.h"

namespace tidora {
namespace {

class MainWindowKeyboardTest : public WindowFixture {
protected:
    // The window has the display's focus, as when the user clicked into it.
    void take_focus() {
        interp.call({"focus", "-force", "."});
        ASSERT_TRUE(test::pump_until(interp, [&] { return !focused().empty(); }));
    }
    void press(const std::string& sequence) {
        const std::string focused = interp.call({"focus"});
        interp.call({"event", "generate", focused.empty() ? "." : focused, sequence});
        interp.update();
    }
    std::string focused() { return interp.call({"focus"}); }
    // The rows in the order of the categories, not of their keys.
    std::vector<std::string> row_paths(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i)
            paths.push_back(
                window->widgets().category_rows.at("key" + std::to_string(i))->widget().path());
        return paths;
    }
    std::vector<std::string> ring_items(const RoundButton& button) {
        return interp.call_list({button.widget().path(), "find", "withtag", FOCUS_RING_TAG});
    }
};

TEST_F(MainWindowKeyboardTest, TabGoesThroughTheWindowInReadingOrderAndShiftTabBack) {
    build(11);
    take_focus();
    const MainWindow::Widgets& w = window->widgets();
    std::vector<std::string> expected{w.settings_button->widget().path(),
                                      w.select_all_button->widget().path(),
                                      w.select_none_button->widget().path()};
    for (const std::string& row : row_paths(11))
        expected.push_back(row);
    expected.push_back(w.clean_button->widget().path());
    expected.push_back(w.rescan_button->widget().path());
    expected.push_back(w.log_text.path());

    std::vector<std::string> forward;
    for (std::size_t i = 0; i <= expected.size(); ++i) {
        press("<Tab>");
        forward.push_back(focused());
    }
    std::vector<std::string> round = expected;
    round.push_back(expected.front()); // and round again
    EXPECT_EQ(forward, round);

    std::vector<std::string> backward;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        press("<Shift-Tab>");
        backward.push_back(focused());
    }
    std::vector<std::string> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(backward, reversed);
}

TEST_F(MainWindowKeyboardTest, ShiftTabFromNothingFocusedStartsAtTheLogAndADisabledButtonIsPassed) {
    build(2);
    take_focus();
    press("<Shift-Tab>");
    EXPECT_EQ(focused(), window->widgets().log_text.path());
    window->set_buttons_enabled(false);
    press("<Shift-Tab>");
    EXPECT_EQ(focused(), row_paths(2).back());
}

// No ring until a key moved the focus, whatever has it; then the focused
// widget's, in the theme's text colour, at the display's scale.
TEST_F(MainWindowKeyboardTest, TheRingShowsOnlyOnceAKeyMovedTheFocusInTheThemesColour) {
    for (const char* theme : {"dark", "light"}) {
        for (const double scale : {1.0, 1.5}) {
            SCOPED_TRACE(std::string(theme) + " at " + std::to_string(scale));
            interp.set_var("tidora_focus_cues", 0);
            apply_theme(theme);
            apply_display_scale(interp, scale);
            build(2);
            take_focus();
            const MainWindow::Widgets& w = window->widgets();
            const tk::Widget row = w.category_rows.at("key0")->widget();

            // Focused without a key: no ring on the button nor on the row.
            interp.call({"focus", w.clean_button->widget().path()});
            interp.update();
            EXPECT_TRUE(ring_items(*w.clean_button).empty());
            interp.call({"focus", row.path()});
            interp.update();
            EXPECT_TRUE(focus_ring_edges(row).empty());

            // Tab from the row: the clean button's ring, and none left on the row.
            press("<Down>");
            press("<Tab>");
            ASSERT_EQ(focused(), w.clean_button->widget().path());
            EXPECT_TRUE(focus_ring_edges(row).empty());
            const std::vector<std::string> ring = ring_items(*w.clean_button);
            ASSERT_EQ(ring.size(), 1u);
            const tk::Widget& canvas = w.clean_button->widget();
            EXPECT_EQ(canvas.call("itemcget", {ring[0], "-outline"}), COLOR_TEXT());
            EXPECT_EQ(std::stod(canvas.call("itemcget", {ring[0], "-width"})),
                      tk::scaled_pixels(2, scale));
            // Over everything else of the button, which the hover redraws.
            interp.call({"event", "generate", canvas.path(), "<Enter>"});
            EXPECT_EQ(interp.call_list({canvas.path(), "find", "all"}).back(),
                      ring_items(*w.clean_button).at(0));

            // Back to the row: its four bars, the button's ring gone.
            press("<Shift-Tab>");
            ASSERT_EQ(focused(), w.category_rows.at("key1")->widget().path());
            EXPECT_TRUE(ring_items(*w.clean_button).empty());
            const tk::Widget second = w.category_rows.at("key1")->widget();
            const std::vector<tk::Widget> bars = focus_ring_edges(second);
            ASSERT_EQ(bars.size(), 4u);
            for (const tk::Widget& bar : bars) {
                EXPECT_EQ(bar.cget("-background"), COLOR_TEXT());
                EXPECT_EQ(
                    std::min(interp.winfo("width", bar.path()), interp.winfo("height", bar.path())),
                    tk::scaled_pixels(2, scale));
            }
            // Once the cues show, the ring follows the focus however it moves.
            interp.call({"focus", w.settings_button->widget().path()});
            interp.update();
            EXPECT_TRUE(focus_ring_edges(second).empty());
            EXPECT_EQ(ring_items(*w.settings_button).size(), 1u);
        }
    }
    window.reset();
    apply_theme("dark");
    apply_display_scale(interp, 1);
}

TEST_F(MainWindowKeyboardTest, SpaceFlipsAFocusedRowAndTheArrowsGoFromRowToRow) {
    build(3);
    take_focus();
    const std::vector<std::string> rows = row_paths(3);
    for (int i = 0; i < 4; ++i)
        press("<Tab>");
    ASSERT_EQ(focused(), rows[0]);
    press("<space>");
    EXPECT_EQ(interp.get_var("selected_key0"), "0");
    press("<space>");
    EXPECT_EQ(interp.get_var("selected_key0"), "1");
    press("<Down>");
    press("<Down>");
    EXPECT_EQ(focused(), rows[2]);
    press("<Down>"); // the last row stays
    EXPECT_EQ(focused(), rows[2]);
    press("<space>");
    EXPECT_EQ(interp.get_var("selected_key2"), "0");
    EXPECT_EQ(interp.get_var("selected_key1"), "1");
    press("<Up>");
    EXPECT_EQ(focused(), rows[1]);
}

// A row out of the list's view comes into it when it takes the focus.
TEST_F(MainWindowKeyboardTest, ARowTakingTheFocusIsScrolledIntoTheListsView) {
    build(16);
    take_focus();
    const MainWindow::Widgets& w = window->widgets();
    const std::vector<std::string> rows = row_paths(16);
    auto visible = [&](const std::string& row) {
        interp.update();
        const double top = std::stod(w.list_canvas.call("canvasy", {0}));
        const int y = interp.winfo("y", row);
        return y >= top && y + interp.winfo("height", row) <=
                               top + interp.winfo("height", w.list_canvas.path());
    };
    ASSERT_FALSE(visible(rows.back()));
    focus_from_keyboard(w.category_rows.at("key0")->widget());
    for (int i = 0; i < 15; ++i)
        press("<Down>");
    ASSERT_EQ(focused(), rows.back());
    EXPECT_TRUE(visible(rows.back()));
    press("<Tab>"); // on to the clean button, the list stays
    press("<Shift-Tab>");
    EXPECT_TRUE(visible(rows.back()));
    for (int i = 0; i < 15; ++i)
        press("<Up>");
    EXPECT_TRUE(visible(rows.front()));
}

TEST_F(MainWindowKeyboardTest, EnterAndSpacePressAFocusedButtonAndF5RefreshesUnlessRefused) {
    int cleans = 0, rescans = 0;
    actions.clean = [&] { ++cleans; };
    actions.rescan = [&] { ++rescans; };
    build(2);
    take_focus();
    focus_from_keyboard(window->widgets().clean_button->widget());
    press("<Return>");
    press("<space>");
    EXPECT_EQ(cleans, 2);
    press("<F5>");
    EXPECT_EQ(rescans, 1);
    // From anywhere in the window, the log too.
    focus_from_keyboard(window->widgets().log_text);
    press("<F5>");
    EXPECT_EQ(rescans, 2);
    window->set_buttons_enabled(false);
    press("<F5>");
    focus_from_keyboard(window->widgets().clean_button->widget());
    press("<Return>");
    EXPECT_EQ(rescans, 2);
    EXPECT_EQ(cleans, 2);
}

TEST_F(MainWindowKeyboardTest, TheFocusedLogScrollsWithTheKeys) {
    build(2);
    for (int i = 0; i < 80; ++i)
        window->append_log("line " + std::to_string(i), "info");
    take_focus();
    const tk::Widget log = window->widgets().log_text;
    focus_from_keyboard(log);
    interp.update();
    auto top = [&] { return std::stod(interp.call_list({log.path(), "yview"}).at(0)); };
    const double at_end = top();
    ASSERT_GT(at_end, 0);
    press("<Up>");
    EXPECT_LT(top(), at_end);
    press("<Home>");
    EXPECT_EQ(top(), 0);
    press("<Next>");
    const double one_page = top();
    EXPECT_GT(one_page, 0);
    press("<Down>");
    EXPECT_GT(top(), one_page);
    press("<End>");
    EXPECT_EQ(top(), at_end);
}

TEST_F(MainWindowKeyboardTest, ARebuildLeavesNoKeyBindingBehind) {
    int rescans = 0;
    actions.rescan = [&] { ++rescans; };
    build(2);
    rebuild(2);
    take_focus();
    press("<F5>");
    press("<Tab>");
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(focused(), window->widgets().settings_button->widget().path());
    window.reset();
    press("<F5>");
    press("<Tab>");
    EXPECT_EQ(rescans, 1);
}

} // namespace
} // namespace tidora
