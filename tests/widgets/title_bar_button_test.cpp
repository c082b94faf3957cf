/*
 * Draws TitleBarButton widgets and compares their canvas items with expected symbols and colours,
 * at rest, under the pointer and after a theme change. The helpers rely on stacking order: item 0
 * is the background rectangle and the symbol's lines or rectangles follow. Pointer behaviour is
 * driven by generated events on a button that was packed first, while tests of the plain drawing
 * read the items straight after construction. The last test lets the command destroy its own
 * button.
 */
#include <memory>

#include "widget_test_support.h"
#include "widgets/round_button.h"

namespace tidora {
namespace {

// Coordinates are compared exactly, without a tolerance; the expected ones are all whole numbers.
struct Item {
    std::string type;
    std::vector<double> coords;
    bool operator==(const Item&) const = default;
};

class TitleBarButtonTest : public WidgetTest {
protected:
    // Everything drawn after the background rectangle.
    std::vector<Item> symbol_items(const TitleBarButton& button) {
        std::vector<Item> result;
        std::vector<std::string> all = items(button.widget());
        // Starting at 1 skips the background, so a button without a symbol gives an empty list.
        for (std::size_t i = 1; i < all.size(); ++i)
            result.push_back({item_type(button.widget(), all[i]), coords(button.widget(), all[i])});
        return result;
    }

    std::string background(const TitleBarButton& button) {
        return item_option(button.widget(), items(button.widget()).at(0), "-fill");
    }

    // The stroke colour: a line's fill, a rectangle's outline.
    std::string stroke(const TitleBarButton& button) {
        // Needs a symbol with at least one item: at(1) throws when only the background exists. The
        // type decides the option because a Tk line has no outline, and a rectangle's fill is its
        // inside.
        std::string item = items(button.widget()).at(1);
        return item_option(button.widget(), item,
                           item_type(button.widget(), item) == "line" ? "-fill" : "-outline");
    }

    // Called before events are generated. The update maps the button and handles what is already
    // queued, so the test's own events come afterwards.
    void show(const TitleBarButton& button) {
        button.widget().pack();
        interp.update();
    }
};

TEST_F(TitleBarButtonTest, SymbolsAreDrawnAroundTheCentre) {
    // The ends follow from centre and half size: 23 - 5 = 18 and 23 + 5 = 28 across, 18 - 5 = 13
    // and 18 + 5 = 23 down. Restore fits two squares of side 8 into the same box, shifted by 2
    // against each other, with the back one first. An unknown drawing such as help leaves the
    // background alone.
    struct Case {
        std::string symbol;
        std::vector<Item> expected;
    };
    // Default size 46 x 36: centre (23, 18), half size 5.
    const Case cases[] = {
        {"minimize", {{"line", {18, 18, 28, 18}}}},
        {"maximize", {{"rectangle", {18, 13, 28, 23}}}},
        {"restore", {{"rectangle", {20, 13, 28, 21}}, {"rectangle", {18, 15, 26, 23}}}},
        {"close", {{"line", {18, 13, 28, 23}}, {"line", {18, 23, 28, 13}}}},
        {"help", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        TitleBarButton button(interp, ".", c.symbol, {});
        const tk::Widget& canvas = button.widget();
        EXPECT_EQ(canvas.cget("-width"), "46");
        // The rectangle below is expected to be 36 high, so both checks pass together only while
        // TITLEBAR_HEIGHT is 36.
        EXPECT_EQ(canvas.cget("-height"), std::to_string(TITLEBAR_HEIGHT));
        std::string back = items(canvas).at(0);
        EXPECT_EQ(item_type(canvas, back), "rectangle");
        EXPECT_EQ(coords(canvas, back), (std::vector<double>{0, 0, 46, 36}));
        EXPECT_EQ(background(button), COLOR_TITLEBAR());
        EXPECT_EQ(item_option(canvas, back, "-outline"), "");
        EXPECT_TRUE(symbol_items(button) == c.expected);
        for (std::size_t i = 1; i < items(canvas).size(); ++i)
            EXPECT_EQ(item_option(canvas, items(canvas)[i], "-width"), "1.0");
        // Without a symbol there is no item 1 for stroke() to read.
        if (!c.expected.empty()) {
            EXPECT_EQ(stroke(button), COLOR_TEXT());
        }
    }
}

TEST_F(TitleBarButtonTest, RectanglesOfTheSymbolsAreHollowExceptTheFrontSquareOfRestore) {
    TitleBarButton maximize(interp, ".", "maximize", {});
    EXPECT_EQ(item_option(maximize.widget(), items(maximize.widget()).at(1), "-fill"), "");
    TitleBarButton restore(interp, ".", "restore", {});
    // An empty fill is transparent in Tk. Item 1 is the back square; item 2, in front, is filled
    // with the background colour so that it covers the back square's lines where they overlap.
    EXPECT_EQ(item_option(restore.widget(), items(restore.widget()).at(1), "-fill"), "");
    EXPECT_EQ(item_option(restore.widget(), items(restore.widget()).at(2), "-fill"),
              COLOR_TITLEBAR());
    EXPECT_EQ(item_option(restore.widget(), items(restore.widget()).at(2), "-outline"),
              COLOR_TEXT());
}

TEST_F(TitleBarButtonTest, OnlyTheCloseButtonTurnsItsSymbolWhiteUnderThePointer) {
    struct Case {
        std::string symbol;
        std::optional<std::string> hover_color;
        std::string hovered_fill, hovered_stroke;
    };
    // The two close rows differ only in the hover colour passed in. Without one the button falls
    // back to the common hover fill and keeps its text colour, so the symbol's name alone does not
    // make it white.
    const Case cases[] = {
        {"minimize", {}, COLOR_SECONDARY_HOVER(), COLOR_TEXT()},
        {"maximize", {}, COLOR_SECONDARY_HOVER(), COLOR_TEXT()},
        {"close", COLOR_TITLEBAR_CLOSE_HOVER(), COLOR_TITLEBAR_CLOSE_HOVER(), "#ffffff"},
        {"close", {}, COLOR_SECONDARY_HOVER(), COLOR_TEXT()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol + " " + c.hover_color.value_or("default"));
        TitleBarButton button(interp, ".", c.symbol, {}, c.hover_color);
        show(button);
        generate(button.widget(), "<Enter>");
        EXPECT_TRUE(button.hovering());
        EXPECT_EQ(background(button), c.hovered_fill);
        EXPECT_EQ(stroke(button), c.hovered_stroke);
        generate(button.widget(), "<Leave>");
        EXPECT_FALSE(button.hovering());
        EXPECT_EQ(background(button), COLOR_TITLEBAR());
        EXPECT_EQ(stroke(button), COLOR_TEXT());
    }
}

TEST_F(TitleBarButtonTest, SetSymbolKeepsTheHoverFillUnderThePointer) {
    TitleBarButton button(interp, ".", "maximize", {});
    show(button);
    generate(button.widget(), "<Enter>");
    // The pointer is still inside, so this redraw must use the hover fill and not fall back to the
    // resting one.
    button.set_symbol("restore");
    EXPECT_EQ(background(button), COLOR_SECONDARY_HOVER());
    // The front square hides the back one in the colour actually shown.
    EXPECT_EQ(item_option(button.widget(), items(button.widget()).at(2), "-fill"),
              COLOR_SECONDARY_HOVER());
    generate(button.widget(), "<Leave>");
    button.set_symbol("maximize");
    EXPECT_EQ(background(button), COLOR_TITLEBAR());
    // Stops the test before the index below could run past the end. A count of one also shows that
    // both squares of restore are gone.
    ASSERT_EQ(symbol_items(button).size(), 1u);
    EXPECT_EQ(symbol_items(button)[0].coords, (std::vector<double>{18, 13, 28, 23}));
}

TEST_F(TitleBarButtonTest, RestAndSymbolColoursAreReadAtEachDraw) {
    TitleBarButton button(interp, ".", "minimize", {});
    show(button);
    // The pointer enters under the dark theme, so the later leave is the draw that has to pick up
    // the light colours.
    generate(button.widget(), "<Enter>");
    apply_theme("light");
    generate(button.widget(), "<Leave>");
    EXPECT_EQ(background(button), LIGHT_THEME.TITLEBAR);
    EXPECT_EQ(stroke(button), LIGHT_THEME.TEXT);
    // The hover colour was fixed when the button was built.
    generate(button.widget(), "<Enter>");
    EXPECT_EQ(background(button), DARK_THEME.SECONDARY_HOVER);
}

TEST_F(TitleBarButtonTest, PressRunsTheCommandWhichMayDestroyTheButton) {
    std::unique_ptr<TitleBarButton> button;
    int presses = 0;
    // The command captures the pointer by reference, since it is still empty while the button is
    // being built. Resetting it destroys the button while its own press is being handled, so reset
    // comes last in the lambda.
    button = std::make_unique<TitleBarButton>(interp, ".", "close", [&] {
        ++presses;
        button.reset();
    });
    show(*button);
    generate(button->widget(), "<Button-1>");
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(button, nullptr);
    // Runs whatever is still queued after the button is gone; a callback that fails here is
    // reported by the fixture's TearDown.
    interp.update();
}

} // namespace
} // namespace tidora
