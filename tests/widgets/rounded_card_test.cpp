/*
 * Builds RoundedCard widgets in a live interpreter, lets Tk lay them out, then reads the canvas
 * back to check shape, colours, padding and height. The fixture makes cards of a fixed size and
 * finds the one item tagged bg, while the automatic-height test builds its cards directly. Layout
 * happens in the event loop, so a test calls interp.update() after changing a size or the content
 * and before reading the result.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "widget_test_support.h"
#include "widgets/rounded_card.h"

namespace tidora {
namespace {

class RoundedCardTest : public WidgetTest {
protected:
    // A card of fixed size, laid out.
    std::unique_ptr<RoundedCard> fixed_card(int radius, int width, int height,
                                            std::optional<std::string> border = {}) {
        // Automatic height is off so that the canvas keeps the height set below. The update after
        // packing runs the pending layout; without it a test would read a canvas that has no real
        // size yet.
        auto card = std::make_unique<RoundedCard>(
            interp, ".", "#26272e",
            RoundedCardStyle{.border_color = border, .radius = radius, .auto_height = false});
        card->canvas.configure({"-width", width, "-height", height});
        card->widget().pack();
        interp.update();
        return card;
    }

    std::string shape(const RoundedCard& card) {
        // Exactly one item must carry the tag, so a redraw that left the old shape behind fails
        // here. The check does not stop the test, hence the empty string when nothing was found.
        std::vector<std::string> found = items(card.canvas, "bg");
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? std::string() : found[0];
    }

    double bottom(const tk::Widget& canvas, const std::string& item) {
        // Coordinates alternate x and y, so the odd indexes hold the y values. Canvas y grows
        // downwards, which makes the largest one the bottom edge.
        std::vector<double> points = coords(canvas, item);
        double lowest = 0;
        for (std::size_t i = 1; i < points.size(); i += 2)
            lowest = std::max(lowest, points[i]);
        return lowest;
    }
};

// Walks clockwise from the left end of the top edge, with three points around each corner. Under
// smoothing the curve bends towards the corner point instead of reaching it. Order and starting
// point matter, because the lists are compared element by element.
std::vector<double> twelve_points(double w, double h, double r) {
    return {r, 0, w - r, 0, w, 0, w, r, w, h - r, w, h, w - r, h, r, h, 0, h, 0, h - r, 0, r, 0, 0};
}

TEST_F(RoundedCardTest, RadiusIsClampedToTheCanvasAndThePaddingFollowsIt) {
    struct Case {
        int radius, width, height;
        int effective_radius, pad;
    };
    // The effective radius is the requested one limited to half the shorter side and to no less
    // than zero: 16 on 200 x 20 gives 10, and -4 gives 0. Each pad equals 0.6 of it, rounded to
    // the nearest whole number: 14 gives 8.4, so 8.
    const Case cases[] = {
        {16, 200, 20, 10, 6}, {16, 200, 100, 16, 10}, {14, 200, 100, 14, 8}, {8, 200, 100, 8, 5},
        {16, 12, 100, 6, 4},  {1, 50, 50, 1, 1},      {0, 200, 100, 0, 0},   {-4, 200, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + " on " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        auto card = fixed_card(c.radius, c.width, c.height);
        // The expected numbers hold only if Tk granted the requested size. A mismatch ends the
        // whole test, not just this case.
        ASSERT_EQ(winfo("width", card->canvas.path()), c.width);
        ASSERT_EQ(winfo("height", card->canvas.path()), c.height);
        std::string bg = shape(*card);
        if (c.effective_radius == 0) {
            EXPECT_EQ(item_type(card->canvas, bg), "rectangle");
            EXPECT_EQ(coords(card->canvas, bg),
                      (std::vector<double>{0, 0, double(c.width), double(c.height)}));
        } else {
            EXPECT_EQ(item_type(card->canvas, bg), "polygon");
            EXPECT_EQ(item_option(card->canvas, bg, "-smooth"), "true");
            EXPECT_EQ(coords(card->canvas, bg),
                      twelve_points(c.width, c.height, c.effective_radius));
        }
        EXPECT_EQ(item_option(card->canvas, bg, "-fill"), "#26272e");
        // The canvas lists its items from the lowest up, so index 0 is the bottom one.
        EXPECT_EQ(items(card->canvas).at(0), bg) << "the shape lies below the content";
        EXPECT_EQ(coords(card->canvas, card->window_id),
                  (std::vector<double>{double(c.pad), double(c.pad)}));
        // The pad comes off both sides: radius 16 on 200 x 20 has pad 6 and leaves 188 x 8.
        EXPECT_EQ(winfo("width", card->inner.path()), c.width - 2 * c.pad);
        EXPECT_EQ(winfo("height", card->inner.path()), c.height - 2 * c.pad);
    }
}

TEST_F(RoundedCardTest, ShapeOfALowCardIsThePillOfItsHalfHeight) {
    auto card = fixed_card(16, 200, 20);
    // With radius 10 and height 20, h - r equals r, so (200, 10) and (0, 10) each appear twice.
    EXPECT_EQ(coords(card->canvas, shape(*card)),
              (std::vector<double>{10,  0,  190, 0,  200, 0,  200, 10, 200, 10, 200, 20,
                                   190, 20, 10,  20, 0,   20, 0,   10, 0,   10, 0,   0}));
}

TEST_F(RoundedCardTest, OutlineOnlyWithABorderColour) {
    for (std::optional<std::string> border :
         {std::optional<std::string>(), std::optional<std::string>("#35363f")}) {
        SCOPED_TRACE(border.value_or("no border"));
        auto card = fixed_card(16, 120, 80, border);
        std::string bg = shape(*card);
        EXPECT_EQ(item_option(card->canvas, bg, "-outline"), border.value_or(""));
        // The width is the same in both cases; the empty outline colour alone keeps Tk from
        // drawing the line.
        EXPECT_EQ(item_option(card->canvas, bg, "-width"), "1.0");
    }
}

TEST_F(RoundedCardTest, CanvasOfOnePixelDrawsNothing) {
    // One side of a single pixel is enough to suppress the shape, so each side is tried alone.
    for (auto [width, height] : {std::pair{1, 50}, std::pair{50, 1}}) {
        auto card = fixed_card(16, width, height);
        EXPECT_TRUE(items(card->canvas, "bg").empty());
    }
    // Not laid out at all: Tk reports 1 x 1.
    RoundedCard card(interp, ".", "#26272e");
    card.redraw();
    EXPECT_TRUE(items(card.canvas, "bg").empty());
}

TEST_F(RoundedCardTest, ResizeRedrawsTheShape) {
    auto card = fixed_card(16, 200, 100);
    // Half of 60 is still above 16, so the radius is not clamped and the pad stays 10, leaving 280
    // x 40 inside.
    card->canvas.configure({"-width", 300, "-height", 60});
    interp.update();
    EXPECT_EQ(coords(card->canvas, shape(*card)), twelve_points(300, 60, 16));
    EXPECT_EQ(winfo("width", card->inner.path()), 280);
    EXPECT_EQ(winfo("height", card->inner.path()), 40);
}

TEST_F(RoundedCardTest, AutomaticHeightFollowsTheContent) {
    struct Case {
        int radius, extra;
    };
    // The extra height is the pad above plus the pad below, 10 + 10 for radius 16. Every height
    // reached here exceeds twice the radius, so clamping never alters the pad.
    for (Case c : {Case{16, 20}, Case{8, 10}, Case{0, 0}}) {
        SCOPED_TRACE("radius " + std::to_string(c.radius));
        RoundedCard card(interp, ".", COLOR_CARD(), {.radius = c.radius});
        // Content that exists before the first layout...
        tk::Widget first = tk::Widget::create(interp, "frame", card.inner.path(), "content",
                                              {"-height", 80, "-width", 50});
        first.pack();
        card.widget().pack({"-fill", "x"});
        interp.update();
        EXPECT_EQ(winfo("height", card.canvas.path()), 80 + c.extra);
        EXPECT_EQ(winfo("height", card.inner.path()), 80);

        // ...and content added or removed once the card is on screen.
        tk::Widget second = tk::Widget::create(interp, "frame", card.inner.path(), "content",
                                               {"-height", 30, "-width", 50});
        second.pack();
        interp.update();
        EXPECT_EQ(winfo("height", card.canvas.path()), 110 + c.extra);
        EXPECT_EQ(winfo("height", card.inner.path()), 110);
        // The canvas could grow while the old polygon stayed, so the lower edge of the shape is
        // checked too: 130 for radius 16.
        EXPECT_EQ(bottom(card.canvas, shape(card)), 110 + c.extra) << "shape redrawn";

        first.destroy();
        interp.update();
        EXPECT_EQ(winfo("height", card.canvas.path()), 30 + c.extra);
    }
}

TEST_F(RoundedCardTest, FixedHeightIgnoresTheContent) {
    auto card = fixed_card(16, 200, 100);
    tk::Widget content = tk::Widget::create(interp, "frame", card->inner.path(), "content",
                                            {"-height", 300, "-width", 50});
    content.pack();
    interp.update();
    EXPECT_EQ(winfo("height", card->canvas.path()), 100);
    EXPECT_EQ(winfo("height", card->inner.path()), 80);
}

} // namespace
} // namespace tidora
