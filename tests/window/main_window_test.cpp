/*
 * Tests the main window as built on a live Tk: the packing order and sizes of its layout, its
 * styles and first texts, the scrolling of the category list, and the fade of the overall dot.
 * Most checks read the state back from Tk by widget path instead of trusting the C++ objects.
 * Theme and display scale are applied before the build whose result they should affect. The fade
 * tests start the animation through MainWindowTestPeer and then either pump the event loop until
 * it ends or check that no timer is left.
 */
#include <algorithm>

#include "tests/widgets/fill_watch.h"
#include "tests/window/window_fixture.h"
#include "window/display_scale.h"

namespace tidora {
namespace {

using MainWindowTest = WindowFixture;

// Gives -1 for a missing item, which fails the comparisons with expected positions instead of
// passing for a valid index.
int index_of(const std::vector<std::string>& items, const std::string& item) {
    auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

int number(tk::Interp& interp, std::initializer_list<tk::Word> words) {
    return std::stoi(interp.call(words));
}

TEST_F(MainWindowTest, FooterIsPackedBeforeTheLogAndEndsBelowIt) {
    build();
    // The packer hands out space in this order, so when room runs short the widgets packed last
    // lose it first. The footer therefore comes before the log title and the log card, although it
    // is displayed below them.
    std::vector<std::string> slaves =
        interp.call_list({"pack", "slaves", window->widgets().outer.path()});
    ASSERT_EQ(slaves.size(), 9u);
    const int footer = index_of(slaves, window->widgets().footer.path());
    const int log_card = index_of(slaves, window->widgets().log_frame->widget().path());
    ASSERT_EQ(footer, 6);
    EXPECT_EQ(interp.call({slaves[7], "cget", "-text"}), t("log_title"));
    EXPECT_EQ(log_card, 8);
    EXPECT_EQ(index_of(slaves, window->widgets().progress_bar.path()), 5);

    const int log_bottom =
        number(interp, {"winfo", "y", window->widgets().log_frame->widget().path()}) +
        number(interp, {"winfo", "height", window->widgets().log_frame->widget().path()});
    EXPECT_GT(number(interp, {"winfo", "y", window->widgets().footer.path()}), log_bottom);
}

// At 144 DPI every size of the layout is one and a half times its 96-DPI
// one, and the texts grow with it.
TEST_F(MainWindowTest, AtOneAndAHalfEverySizeAndFontGrows) {
    auto req = [&](const tk::Widget& widget, const char* what) {
        return number(interp, {"winfo", what, widget.path()});
    };
    // The build at scale 1 supplies the baseline, and its title height is read before the second
    // build replaces the window. The fixed numbers below are 1.5 times the unscaled ones, for
    // instance 220 to 330 and 252 to 378. The title is only held to 1.35 times, since font heights
    // do not scale exactly.
    apply_display_scale(interp, 1);
    build();
    const int title_height = req(window->widgets().overall_title, "reqheight");
    EXPECT_EQ(req(window->widgets().clean_button->widget(), "reqwidth"), 220);

    apply_display_scale(interp, 1.5);
    build();
    const MainWindow::Widgets& w = window->widgets();
    EXPECT_EQ(req(w.clean_button->widget(), "reqwidth"), 330);
    EXPECT_EQ(req(w.clean_button->widget(), "reqheight"), 69);
    EXPECT_EQ(req(w.settings_button->widget(), "reqwidth"), 48);
    EXPECT_EQ(req(w.overall_canvas, "reqwidth"), 33);
    EXPECT_EQ(w.overall_canvas.call("coords", {w.overall_dot}), "2.0 2.0 32.0 32.0");
    EXPECT_EQ(req(w.list_canvas, "reqheight"), 378);
    EXPECT_EQ(req(w.category_rows.begin()->second->canvas, "reqwidth"), 24);
    EXPECT_EQ(w.detail_card->radius, 24);
    EXPECT_EQ(w.log_text.cget("-padx"), "12");
    EXPECT_EQ(w.outer.cget("-padding"), "27 24 27 18");
    EXPECT_EQ(req(w.list_scrollbar, "reqwidth"), 21);
    EXPECT_GE(req(w.overall_title, "reqheight"), title_height * 1.35);
}

TEST_F(MainWindowTest, FreshBuildShowsNothingMeasuredYet) {
    build();
    EXPECT_EQ(
        window->widgets().overall_canvas.call("itemcget", {window->widgets().overall_dot, "-fill"}),
        COLOR_GREY());
    EXPECT_EQ(window->widgets().overall_title.cget("-text"), t("overall_checking"));
    EXPECT_EQ(window->widgets().overall_sub.cget("-text"), "");
    EXPECT_EQ(interp.get_var(window->widgets().status_var), t("status_ready"));
    EXPECT_EQ(std::stod(interp.get_var(window->widgets().progress_var)), 0.0);
    EXPECT_EQ(window->widgets().progress_bar.cget("-maximum"), "100");
    EXPECT_EQ(window->widgets().category_rows.size(), 3u);
}

TEST_F(MainWindowTest, LogsTheStartLineOfItsMode) {
    // The second argument chooses the mode. Both builds add to the same list, so each has to log
    // its start line exactly once.
    build(3, false);
    build(3, true);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{t("log_started_std"), "info"},
                                               {t("log_started_admin"), "info"}}));
}

TEST_F(MainWindowTest, ConfiguresTheThemedStyles) {
    build();
    EXPECT_EQ(interp.call({"ttk::style", "theme", "use"}), "clam");
    struct StyleOption {
        const char* style;
        const char* option;
        std::string expected;
    };
    const StyleOption table[] = {
        {"TFrame", "-background", COLOR_BG()},
        {"Overall.TLabel", "-foreground", COLOR_TEXT()},
        {"Vertical.TScrollbar", "-troughcolor", COLOR_CARD()},
        {"Cleaner.Horizontal.TProgressbar", "-darkcolor", COLOR_ACCENT()},
    };
    for (const StyleOption& row : table)
        EXPECT_EQ(interp.call({"ttk::style", "configure", row.style, row.option}), row.expected)
            << row.style << " " << row.option;
    // Tk returns the font as a Tcl list, in which a family name containing a space is wrapped in
    // braces and a single word is not.
    EXPECT_EQ(interp.call({"ttk::style", "configure", "Header.TLabel", "-font"}),
              std::string(FONT_FAMILY).find(' ') == std::string::npos
                  ? std::string(FONT_FAMILY) + " 18 bold"
                  : "{" + std::string(FONT_FAMILY) + "} 18 bold");
    EXPECT_EQ(interp.call({"ttk::style", "map", "Vertical.TScrollbar", "-background"}),
              "active " + COLOR_SECONDARY_HOVER());
}

TEST_F(MainWindowTest, ListSpansTheCanvasAndScrollsOverAllRows) {
    build(20);
    const tk::Widget& canvas = window->widgets().list_canvas;
    EXPECT_EQ(canvas.call("itemcget", {window->widgets().detail_window, "-width"}),
              interp.call({"winfo", "width", canvas.path()}));
    EXPECT_EQ(interp.call_list({canvas.path(), "cget", "-scrollregion"}),
              interp.call_list({canvas.path(), "bbox", "all"}));
    // Twenty rows do not fit in the list's 252 pixels.
    std::vector<std::string> view = interp.call_list({canvas.path(), "yview"});
    EXPECT_LT(std::stod(view[1]), 1.0);
}

TEST_F(MainWindowTest, FewRowsGiveAScrollRegionOfTheirExtent) {
    build(2);
    std::vector<std::string> region =
        interp.call_list({window->widgets().list_canvas.path(), "cget", "-scrollregion"});
    ASSERT_EQ(region.size(), 4u);
    // The fourth number of the region is its bottom edge. It follows the requested height of the
    // rows, not the height of the canvas, so a short list gets no empty space to scroll through.
    EXPECT_EQ(std::stoi(region[3]),
              number(interp, {"winfo", "reqheight", window->widgets().detail_inner.path()}));
}

// WithParamInterface adds the parameter to a fixture that already is a test class. The pair holds
// the wheel delta and the list units expected from it.
class ListWheelTest : public WindowFixture,
                      public testing::WithParamInterface<std::pair<int, int>> {};

// Each notch of 120 is one unit, truncated toward zero; positive deltas scroll up.
TEST_P(ListWheelTest, ScrollsWholeNotches) {
    auto [delta, units] = GetParam();
    build(20);
    const std::string canvas = window->widgets().list_canvas.path();
    auto first = [&] { return interp.call_list({canvas, "yview"}).at(0); };

    // The expected position comes from Tk itself: scroll by the given units from 0.3, note the
    // top, then go back to 0.3 and send the wheel event. <Enter> has to come before the wheel,
    // because the binding exists only while the pointer is over the list.
    interp.call({canvas, "yview", "moveto", 0.3});
    interp.call({canvas, "yview", "scroll", units, "units"});
    const std::string expected = first();

    interp.call({canvas, "yview", "moveto", 0.3});
    interp.call({"focus", "-force", canvas});
    interp.call({"event", "generate", canvas, "<Enter>"});
    interp.call({"event", "generate", canvas, "<MouseWheel>", "-delta", delta});
    interp.update();
    EXPECT_EQ(first(), expected);
}

// The sign turns round and the fraction is dropped: 250 / 120 is 2.08, so the list moves by -2
// units, while -119 falls short of a notch and moves nothing.
INSTANTIATE_TEST_SUITE_P(Deltas, ListWheelTest,
                         testing::Values(std::pair{60, 0}, std::pair{-119, 0}, std::pair{120, -1},
                                         std::pair{-120, 1}, std::pair{-240, 2},
                                         std::pair{250, -2}));

TEST_F(MainWindowTest, WheelBindingLivesOnlyWhileThePointerIsOverTheList) {
    build(20);
    const std::string canvas = window->widgets().list_canvas.path();
    const std::string log = window->widgets().log_text.path();
    interp.call({"focus", "-force", log});
    auto first = [&] { return interp.call_list({canvas, "yview"}).at(0); };

    // The wheel binding is made on the tag "all", which reaches every widget. Left in place, it
    // would scroll the list while the pointer is over the log, so the log gets a wheel event both
    // before <Enter> and after <Leave>.
    interp.call({"event", "generate", log, "<MouseWheel>", "-delta", -240});
    EXPECT_EQ(first(), "0.0");

    interp.call({"event", "generate", canvas, "<Enter>"});
    EXPECT_NE(interp.call({"bind", "all", "<MouseWheel>"}), "");
    interp.call({"event", "generate", canvas, "<Leave>"});
    for (const char* sequence : {"<MouseWheel>", "<Button-4>", "<Button-5>"})
        EXPECT_EQ(interp.call({"bind", "all", sequence}), "") << sequence;
    interp.call({"event", "generate", log, "<MouseWheel>", "-delta", -240});
    EXPECT_EQ(first(), "0.0");
}

TEST_F(MainWindowTest, RebuildUnderThePointerLeavesNoDeadWheelBinding) {
    build(20);
    // No <Leave> is sent before the rebuild. Tk drops bindings on a widget's own path when the
    // widget is destroyed, but not those on "all", so the window has to remove this one itself.
    interp.call({"event", "generate", window->widgets().list_canvas.path(), "<Enter>"});
    rebuild(20);
    EXPECT_EQ(interp.call({"bind", "all", "<MouseWheel>"}), "");
}

TEST_F(MainWindowTest, ButtonsCallTheirActions) {
    build();
    window->widgets().select_all_button->command();
    window->widgets().select_none_button->command();
    EXPECT_EQ(select_calls, (std::vector<bool>{true, false}));
}

// The overall dot.

std::string dot_fill(MainWindow& window) {
    return window.widgets().overall_canvas.call("itemcget",
                                                {window.widgets().overall_dot, "-fill"});
}

TEST_F(MainWindowTest, DotFadesFromGreyToTheVerdictInSixSteps) {
    build();
    std::vector<std::string> seen;
    FillWatch watch(interp, window->widgets().overall_canvas.path(), window->widgets().overall_dot,
                    [&](const std::string& fill) { seen.push_back(fill); });
    MainWindowTestPeer::animate_overall_dot(*window, COLOR_GREEN());
    ASSERT_TRUE(test::pump_until(interp, [&] { return dot_fill(*window) == COLOR_GREEN(); }));
    // Each step goes one sixth of the way: red falls by 7 from 57 to 34 in hex, and green rises by
    // 19 from 74 to d3. The last entry is the target itself, so rounding leaves no remainder.
    EXPECT_EQ(seen, (std::vector<std::string>{"#577472", "#50877a", "#499a82", "#42ad89", "#3bc091",
                                              "#34d399"}));
}

// A category's note takes the colour of its level in the theme in force; a
// theme switch builds a new window, which takes the new theme's.
TEST_F(MainWindowTest, ANoteTakesItsLevelsColourFromTheThemeInForce) {
    std::vector<Category> categories = make_categories(2);
    categories[1].note = CategoryNote{"note_shader_rebuild", "log_shader_note", Level::yellow};
    for (const Palette* palette : {&DARK_THEME, &LIGHT_THEME}) {
        SCOPED_TRACE(palette->name);
        apply_theme(palette->name);
        build_with(categories);
        const auto& rows = window->widgets().category_rows;
        EXPECT_FALSE(rows.at("key0")->note_label.has_value());
        ASSERT_TRUE(rows.at("key1")->note_label.has_value());
        EXPECT_EQ(rows.at("key1")->note_label->cget("-fg"), std::string(palette->YELLOW));
        EXPECT_EQ(rows.at("key1")->note_label->cget("-text"),
                  "  \u26a0 " + t("note_shader_rebuild"));
    }
    apply_theme("dark");
    // If both themes had the same yellow, the loop above could not tell whether the note had
    // followed the switch.
    EXPECT_NE(DARK_THEME.YELLOW, LIGHT_THEME.YELLOW);
}

TEST_F(MainWindowTest, DotJumpsWhenThereIsNothingToBlend) {
    build();
    const std::string dot = window->widgets().overall_dot;
    struct Case {
        std::string shown, target;
    };
    // A dot already in the target colour has nothing to fade, and a start such as "white" is not
    // in the #rrggbb form that the fade steps use. The target then has to be there at once, with
    // no timer started.
    for (const Case& c :
         {Case{COLOR_GREY(), COLOR_GREY()}, Case{"white", COLOR_RED()}, Case{"", COLOR_YELLOW()}}) {
        window->widgets().overall_canvas.call("itemconfigure", {dot, "-fill", c.shown});
        MainWindowTestPeer::animate_overall_dot(*window, c.target);
        EXPECT_EQ(dot_fill(*window), c.target) << "from '" << c.shown << "'";
        EXPECT_EQ(interp.pending_timers(), 0u);
    }
}

TEST_F(MainWindowTest, SecondColourWinsOverARunningFade) {
    build();
    MainWindowTestPeer::animate_overall_dot(*window, COLOR_GREEN());
    MainWindowTestPeer::animate_overall_dot(*window, COLOR_RED());
    // Waits for the timers, not for red: a first fade still running could paint over the second
    // colour after red had been seen.
    ASSERT_TRUE(test::pump_until(interp, [&] { return interp.pending_timers() == 0; }));
    EXPECT_EQ(dot_fill(*window), COLOR_RED());
}

TEST_F(MainWindowTest, FadeDiesWithTheWindow) {
    build();
    MainWindowTestPeer::animate_overall_dot(*window, COLOR_GREEN());
    // Makes sure a fade is really under way, so that the zero after the rebuild shows its timer
    // was cancelled with the old window.
    ASSERT_GT(interp.pending_timers(), 0u);
    rebuild();
    EXPECT_EQ(interp.pending_timers(), 0u);
}

} // namespace
} // namespace tidora
