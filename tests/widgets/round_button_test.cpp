/*
 * Checks a button drawn on a canvas as a smoothed polygon with a text over it. The fixture finds
 * the two items by their order and reads their colours back from Tk, so the tests judge what is
 * shown. Pointer events are generated on the canvas, and their effect on the fill and on a press
 * counter is checked straight away. The colours depend on three things: whether the button is
 * enabled, the last pointer event, and the theme at the time of building or disabling.
 */
#include "widgets/round_button.h"

#include <memory>
#include <optional>

#include "widget_test_support.h"

namespace tidora {
namespace {

class RoundButtonTest : public WidgetTest {
protected:
    // The pill is drawn first, the caption second.
    std::string pill(const RoundButton& button) { return items(button.widget()).at(0); }
    std::string caption(const RoundButton& button) { return items(button.widget()).at(1); }
    std::string fill(const RoundButton& button) {
        return item_option(button.widget(), pill(button), "-fill");
    }
    std::string caption_color(const RoundButton& button) {
        return item_option(button.widget(), caption(button), "-fill");
    }
    void show(const RoundButton& button) {
        button.widget().pack();
        interp.update();
    }
};

TEST_F(RoundButtonTest, PillRunsThroughTwelvePointsWithHalfTheFullHeightAsRadius) {
    struct Case {
        int width, height;
        std::vector<double> points; // Tk reports the control points as given
    };
    // The outline keeps 2 pixels from the canvas edge, while the radius is half the full height.
    // For 220x44 the radius is 22, so the top side runs from 2 + 22 = 24 to 218 - 22 = 196. The
    // drawn height is just 40, so the two points on each side cross: 2 + 22 = 24 lies below 42 -
    // 22 = 20.
    const Case cases[] = {
        {220, 44, {24,  2,  196, 2,  218, 2,  218, 24, 218, 20, 218, 42,
                   196, 42, 24,  42, 2,   42, 2,   20, 2,   24, 2,   2}},
        {32, 28, {16, 2,  16, 2,  30, 2,  30, 16, 30, 12, 30, 26,
                  16, 26, 16, 26, 2,  26, 2,  12, 2,  16, 2,  2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        RoundButton button(interp, ".", "Go", {}, {.width = c.width, .height = c.height});
        const tk::Widget& canvas = button.widget();
        ASSERT_EQ(items(canvas).size(), 2u);
        EXPECT_EQ(canvas.cget("-width"), std::to_string(c.width));
        EXPECT_EQ(canvas.cget("-height"), std::to_string(c.height));
        EXPECT_EQ(canvas.cget("-bg"), COLOR_BG());
        EXPECT_EQ(canvas.cget("-highlightthickness"), "0");

        EXPECT_EQ(item_type(canvas, pill(button)), "polygon");
        EXPECT_EQ(coords(canvas, pill(button)), c.points);
        EXPECT_EQ(item_option(canvas, pill(button), "-smooth"), "true");
        EXPECT_EQ(item_option(canvas, pill(button), "-outline"), "");
        EXPECT_EQ(fill(button), COLOR_ACCENT());

        EXPECT_EQ(item_type(canvas, caption(button)), "text");
        EXPECT_EQ(coords(canvas, caption(button)),
                  (std::vector<double>{c.width / 2.0, c.height / 2.0}));
        EXPECT_EQ(item_option(canvas, caption(button), "-text"), "Go");
        EXPECT_EQ(item_option(canvas, caption(button), "-anchor"), "center");
        // Read as a list: a family with a space ("Segoe UI") comes in braces.
        EXPECT_EQ(
            interp.call_list({"lrange", item_option(canvas, caption(button), "-font"), 0, "end"}),
            (std::vector<std::string>{std::string(FONT_FAMILY), "12", "bold"}));
        EXPECT_EQ(caption_color(button), "white");
    }
}

TEST_F(RoundButtonTest, DisabledButtonKeepsItsLookAndIgnoresThePointer) {
    // One button with the default fill and one with its own: both must look alike while disabled,
    // and each must return to its own fill afterwards.
    for (std::optional<std::string> rest :
         {std::optional<std::string>(), std::optional(COLOR_SECONDARY_BG())}) {
        SCOPED_TRACE(rest.value_or("default fill"));
        int presses = 0;
        RoundButton button(interp, ".", "Clean", [&] { ++presses; },
                           {.bg = rest, .fg = COLOR_ACCENT_LIGHT()});
        show(button);
        button.set_enabled(false);
        EXPECT_FALSE(button.enabled());
        // A full visit of the pointer. The colours are checked after each event, so a hover fill
        // that a later event would undo is noticed too.
        for (const char* event : {"<Enter>", "<Button-1>", "<ButtonRelease-1>", "<Leave>"}) {
            SCOPED_TRACE(event);
            generate(button.widget(), event);
            EXPECT_EQ(fill(button), COLOR_ACCENT_DISABLED());
            EXPECT_EQ(caption_color(button), "#ffffff");
        }
        EXPECT_EQ(presses, 0);

        // A new caption must not bring the enabled colours back.
        button.set_text("Later");
        EXPECT_EQ(item_option(button.widget(), caption(button), "-text"), "Later");
        EXPECT_EQ(fill(button), COLOR_ACCENT_DISABLED());
        EXPECT_EQ(caption_color(button), "#ffffff");

        button.set_enabled(true);
        EXPECT_EQ(fill(button), rest.value_or(COLOR_ACCENT()));
        EXPECT_EQ(caption_color(button), COLOR_ACCENT_LIGHT());
    }
}

TEST_F(RoundButtonTest, DisabledFillIsReadFromTheThemeWhenDrawn) {
    RoundButton button(interp, ".", "Clean", {});
    // The theme changes between building and disabling, which separates the two times at which
    // colours are read: the disabled fill comes from the light theme, the rest fill from the dark
    // one.
    apply_theme("light");
    button.set_enabled(false);
    EXPECT_EQ(fill(button), LIGHT_THEME.ACCENT_DISABLED);
    // The button's own colours stay those it was built with.
    button.set_enabled(true);
    EXPECT_EQ(fill(button), DARK_THEME.ACCENT);
}

TEST_F(RoundButtonTest, PointerShowsHoverAndThePressRunsTheCommand) {
    int presses = 0;
    RoundButton button(interp, ".", "Refresh", [&] { ++presses; },
                       {.bg = "#101010", .hover = "#202020"});
    show(button);
    generate(button.widget(), "<Enter>");
    EXPECT_EQ(fill(button), "#202020");
    generate(button.widget(), "<Button-1>");
    EXPECT_EQ(presses, 1); // on the press, before any release
    // The pointer leaves before the button is released. The release must neither run the command a
    // second time nor bring the hover fill back.
    generate(button.widget(), "<Leave>");
    generate(button.widget(), "<ButtonRelease-1>");
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(fill(button), "#101010");
}

TEST_F(RoundButtonTest, ButtonWithoutCommandShowsHoverAndIgnoresPresses) {
    // The empty braces stand for no command at all, so a press has to check for one before it
    // calls it.
    RoundButton button(interp, ".", "Nothing", {});
    show(button);
    generate(button.widget(), "<Enter>");
    EXPECT_EQ(fill(button), COLOR_ACCENT_HOVER());
    generate(button.widget(), "<Button-1>");
    EXPECT_EQ(fill(button), COLOR_ACCENT_HOVER());
}

TEST_F(RoundButtonTest, EnablingUnderThePointerShowsTheRestFillUntilTheNextEnter) {
    RoundButton button(interp, ".", "Clean", {});
    show(button);
    generate(button.widget(), "<Enter>");
    // Disabling and enabling again forgets that the pointer is inside. No new Enter arrives while
    // it stays there, so the rest fill remains until it leaves and comes back.
    button.set_enabled(false);
    button.set_enabled(true);
    EXPECT_EQ(fill(button), COLOR_ACCENT());
    generate(button.widget(), "<Leave>");
    generate(button.widget(), "<Enter>");
    EXPECT_EQ(fill(button), COLOR_ACCENT_HOVER());
}

TEST_F(RoundButtonTest, CommandMayDestroyItsOwnButton) {
    std::unique_ptr<RoundButton> button;
    // The command holds a reference to the pointer that owns the button, which is why the pointer
    // is declared first and filled afterwards. The reset destroys the button in the middle of its
    // own press handling, so nothing of it may be used once the command returns.
    button = std::make_unique<RoundButton>(interp, ".", "Close", [&] { button.reset(); });
    show(*button);
    // Copied now, because the button can no longer be asked for its path after the press.
    std::string path = button->widget().path();
    generate(button->widget(), "<Button-1>");
    EXPECT_EQ(button, nullptr);
    EXPECT_FALSE(interp.exists(path));
    // Gives work still queued for the destroyed button a chance to run and fail here.
    interp.update();
}

TEST_F(RoundButtonTest, CaptionReachesTheCanvasUnchanged) {
    // Braces, brackets, a dollar sign and quotes all mean something to Tcl, and the umlaut and the
    // gear sign take several bytes in UTF-8. The caption has to pass as one plain argument to come
    // back the same.
    const std::string text = "{Grüße} [$x] \"⚙\"";
    RoundButton button(interp, ".", text, {});
    EXPECT_EQ(item_option(button.widget(), caption(button), "-text"), text);
    EXPECT_EQ(button.text(), text);
}

} // namespace
} // namespace tidora
