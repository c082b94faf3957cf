/*
 * Checks a label that shortens its text to the width it gets and offers the whole text in a
 * tooltip, and the function that does the shortening. The fixture's place() sizes the window, lets
 * the label fill it and attaches a FittedLabel. Width changes and the tooltip's delay both arrive
 * through the event loop, so the tests pump until the result shows.
 */
#include "widgets/fitted_label.h"

#include <memory>

#include "tests/widgets/widget_test_support.h"
#include "widgets/look.h"

namespace tidora {
namespace {

const std::string LONG_TEXT =
    "Windows 10 / 11 · Administratormodus mit einem Zusatz, der in keine Zeile passt";

class FittedLabelTest : public WidgetTest {
protected:
    // A ttk label filling a frame of `width` pixels, as the window places them.
    void place(int width, const std::string& text) {
        interp.call({"wm", "geometry", ".", std::to_string(width) + "x100+0+0"});
        label = tk::Widget::create(interp, "ttk::label", ".", "label", {"-font", font(10)});
        label.pack({"-fill", "x"});
        fitted = std::make_unique<FittedLabel>(interp, label, text);
        // The new window size takes effect some time after the request. The update that follows
        // handles what the resize still has queued, so the text read afterwards belongs to this
        // width.
        ASSERT_TRUE(
            test::pump_until(interp, [&] { return winfo("width", label.path()) == width; }));
        interp.update();
    }
    // Measures the bare text in the label's font, without the label's own padding.
    int text_width(const std::string& text) {
        return std::stoi(interp.call({"font", "measure", label.cget("-font"), text}));
    }
    // Without the reset the FittedLabel would live until the fixture is destroyed, after the base
    // class has already torn down.
    void TearDown() override {
        fitted.reset();
        WidgetTest::TearDown();
    }

    tk::Widget label;
    std::unique_ptr<FittedLabel> fitted;
};

TEST_F(FittedLabelTest, ATextThatFitsIsShownWholeWithNoTooltip) {
    place(400, "Windows 10 / 11 · administrator mode");
    EXPECT_EQ(label.cget("-text"), "Windows 10 / 11 · administrator mode");
    EXPECT_EQ(fitted->tooltip().text(), "");
    generate(label, "<Enter>");
    bool waited = false;
    // Something that must not appear cannot be waited for, so a timer set 50 ms past the tooltip's
    // delay marks the point by which it would have shown.
    interp.after(TOOLTIP_DELAY_MS + 50, [&] { waited = true; });
    ASSERT_TRUE(test::pump_until(interp, [&] { return waited; }));
    EXPECT_FALSE(fitted->tooltip().window());
}

TEST_F(FittedLabelTest, ATooLongTextEndsInAnEllipsisWithinTheWidthAndTheTooltipShowsItWhole) {
    place(200, LONG_TEXT);
    const std::string shown = label.cget("-text");
    ASSERT_NE(shown, LONG_TEXT);
    EXPECT_EQ(shown.substr(shown.size() - ELLIPSIS.size()), ELLIPSIS);
    // rfind with position 0 looks at the very start alone, so 0 means that the shown part is a
    // prefix of the full text.
    EXPECT_EQ(LONG_TEXT.rfind(shown.substr(0, shown.size() - ELLIPSIS.size()), 0), 0u);
    EXPECT_LE(winfo("reqwidth", label.path()), 200);
    // The longest start that fits: one more character would not.
    const std::size_t kept = shown.size() - ELLIPSIS.size();
    // The requested width less the measured text is the label's padding. Were that 4 pixels, 196
    // would remain for text, and one more character with the ellipsis must measure more than that.
    EXPECT_GT(text_width(LONG_TEXT.substr(0, kept + 1) + std::string(ELLIPSIS)),
              200 - (winfo("reqwidth", label.path()) - text_width(shown)));
    EXPECT_EQ(fitted->tooltip().text(), LONG_TEXT);

    // The pointer rests on the label: the tooltip shows, in the theme's colours.
    interp.call({"event", "generate", label.path(), "<Enter>", "-rootx", 50, "-rooty", 10});
    ASSERT_TRUE(test::pump_until(interp, [&] { return bool(fitted->tooltip().window()); }));
    const std::string tip = fitted->tooltip().window().path();
    const std::string tip_text = interp.call({"winfo", "children", tip});
    EXPECT_EQ(interp.call({tip_text, "cget", "-text"}), LONG_TEXT);
    EXPECT_EQ(interp.call({tip_text, "cget", "-bg"}), COLOR_CARD());
    EXPECT_EQ(interp.call({tip_text, "cget", "-fg"}), COLOR_TEXT());
    EXPECT_EQ(interp.call({tip, "cget", "-bg"}), COLOR_BORDER());
    EXPECT_EQ(interp.call({"wm", "overrideredirect", tip}), "1");
    generate(label, "<Leave>");
    // Checked without pumping: leaving takes the tooltip down at once, with no delay.
    EXPECT_FALSE(fitted->tooltip().window());
    EXPECT_EQ(interp.call({"winfo", "exists", tip}), "0");
}

TEST_F(FittedLabelTest, AWiderWindowShowsTheWholeTextAgain) {
    place(200, LONG_TEXT);
    ASSERT_NE(label.cget("-text"), LONG_TEXT);
    interp.call({"wm", "geometry", ".", "900x100"});
    ASSERT_TRUE(test::pump_until(interp, [&] { return label.cget("-text") == LONG_TEXT; }));
    EXPECT_EQ(fitted->tooltip().text(), "");
}

TEST_F(FittedLabelTest, ShorteningCutsBetweenCharactersAndDropsTheSpaceBeforeTheEllipsis) {
    label = tk::Widget::create(interp, "ttk::label", ".", "label", {"-font", font(10)});
    const tk::Word label_font = font(10);
    const std::string text = "Größe überschritten";
    // Stops short of the full width, so the text has to be cut in every round. At width 0 nothing
    // fits, yet the ellipsis is still returned.
    for (int width = 0; width < text_width(text); width += 3) {
        const std::string shown = shorten_to_width(interp, label_font, text, width);
        ASSERT_GE(shown.size(), ELLIPSIS.size());
        const std::string start = shown.substr(0, shown.size() - ELLIPSIS.size());
        EXPECT_EQ(text.rfind(start, 0), 0u) << width;
        // A whole character: the start is valid UTF-8 that Tcl reads back unchanged.
        EXPECT_EQ(interp.call({"string", "range", start, 0, "end"}), start) << width;
        EXPECT_TRUE(start.empty() || start.back() != ' ') << width;
    }
    // The limit is inclusive: a width of exactly the text's own leaves it whole.
    EXPECT_EQ(shorten_to_width(interp, label_font, text, text_width(text)), text);
}

} // namespace
} // namespace tidora
