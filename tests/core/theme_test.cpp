/*
 * Checks the two palettes, the switch between them and the blending of colours. The selected theme
 * is state shared by the whole process: apply_theme changes it, and current_palette, CURRENT_THEME
 * and the COLOR_ functions read it back. The fixture therefore puts dark back after each test,
 * while blend_color is tested on plain strings.
 */
#include "core/theme.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

using Colour = std::string_view Palette::*;
// Member pointers let one loop read the same field from either palette. A colour missing from this
// list gets no format check.
constexpr Colour ALL_COLOURS[] = {
    &Palette::BG,
    &Palette::CARD,
    &Palette::BORDER,
    &Palette::TEXT,
    &Palette::SUBTEXT,
    &Palette::ACCENT,
    &Palette::ACCENT_HOVER,
    &Palette::ACCENT_DISABLED,
    &Palette::ACCENT_LIGHT,
    &Palette::SECONDARY_BG,
    &Palette::SECONDARY_HOVER,
    &Palette::GREEN,
    &Palette::YELLOW,
    &Palette::RED,
    &Palette::GREY,
    &Palette::LOG_BG,
    &Palette::LOG_TEXT,
    &Palette::LOG_OK,
    &Palette::LOG_WARN,
    &Palette::LOG_ERR,
    &Palette::TITLEBAR,
    &Palette::TITLEBAR_CLOSE_HOVER,
};

class ThemeTest : public ::testing::Test {
protected:
    // Without this, a test that ends on light would pass that theme on to the next one in the same
    // process.
    void TearDown() override { apply_theme("dark"); }
};

TEST_F(ThemeTest, PalettesHoldLowerCaseColoursAndThreeDistinctTrafficLights) {
    // The size test comes first, so text[0] is never read from an empty string. Upper-case digits
    // fail.
    auto is_colour = [](std::string_view text) {
        return text.size() == 7 && text[0] == '#' &&
               text.find_first_not_of("0123456789abcdef", 1) == std::string_view::npos;
    };
    for (const Palette* palette : {&DARK_THEME, &LIGHT_THEME}) {
        for (Colour key : ALL_COLOURS)
            EXPECT_TRUE(is_colour(palette->*key)) << palette->name << " " << palette->*key;
        EXPECT_NE(palette->GREEN, palette->YELLOW);
        EXPECT_NE(palette->YELLOW, palette->RED);
        EXPECT_NE(palette->GREEN, palette->RED);
    }
    EXPECT_EQ(DARK_THEME.BG, "#1b1c21");
    EXPECT_EQ(LIGHT_THEME.BG, "#f2f2f5");
    EXPECT_EQ(DARK_THEME.GREY, "#5f616b");
    EXPECT_EQ(LIGHT_THEME.TITLEBAR, "#e6e6ec");
}

TEST_F(ThemeTest, DarkUntilLightIsAppliedAndOnlyExactlyLightSelectsIt) {
    EXPECT_EQ(CURRENT_THEME(), "dark");
    struct Case {
        std::string_view name;
        const Palette* expected;
    };
    const Case cases[] = {{"light", &LIGHT_THEME},
                          {"Light", &DARK_THEME},
                          {"dark", &DARK_THEME},
                          {"", &DARK_THEME},
                          {"light ", &DARK_THEME}};
    for (const Case& c : cases) {
        // Starting from light proves that an unknown name such as "Light" or "light " actively
        // selects dark instead of leaving the theme as it was.
        apply_theme("light");
        apply_theme(c.name);
        // Comparing addresses requires current_palette to return the global palette itself, not a
        // copy.
        EXPECT_EQ(&current_palette(), c.expected) << "'" << c.name << "'";
        EXPECT_EQ(CURRENT_THEME(), c.expected->name);
        EXPECT_EQ(COLOR_GREEN(), c.expected->GREEN);
        EXPECT_EQ(COLOR_TITLEBAR_CLOSE_HOVER(), c.expected->TITLEBAR_CLOSE_HOVER);
    }
}

TEST_F(ThemeTest, LerpColorBlendsChannelsRoundingDown) {
    struct Case {
        std::string_view from, to;
        double frac;
        std::string_view expected;
    };
    // Each channel is blended separately and its fraction dropped: from fb to 34 at 1/6 is 251 -
    // 33.17 = 217.83, so 217, or d9. Fractions outside 0 to 1 act as the nearest end. A blended
    // result is in lower case, whereas a target handed back because either input is unreadable
    // keeps its own spelling.
    const Case cases[] = {
        {"#fbbf24", "#34d399", 1.0 / 6, "#d9c237"},
        {"#5f616b", "#34d399", 1.0 / 6, "#577472"},
        {"#5f616b", "#34d399", 2.0 / 6, "#50877a"},
        {"#5f616b", "#34d399", 3.0 / 6, "#499a82"},
        {"#5f616b", "#34d399", 4.0 / 6, "#42ad89"},
        {"#5f616b", "#34d399", 5.0 / 6, "#3bc091"},
        {"#5f616b", "#34d399", 6.0 / 6, "#34d399"},
        {"#000000", "#ffffff", 0.5, "#7f7f7f"},
        {"#FFFFFF", "#000000", 1.0, "#000000"},
        {"#000000", "#ABCDEF", 1.0, "#abcdef"},
        {"##000000", "#ffffff", 0.5, "#7f7f7f"},  // every leading '#' goes
        {"#0000000a", "#ffffff", 0.5, "#7f7f7f"}, // digits after the sixth are ignored
        {"#00000", "#ffffff", 0.5, "#7f7f7f"},    // a five-digit colour has a one-digit blue
        {"#000000", "#ffffff", -1.0, "#000000"},
        {"#000000", "#ffffff", 2.0, "#ffffff"},
        // Not a colour: the target comes back unchanged.
        {"#fff", "#ffffff", 0.5, "#ffffff"},
        {"white", "#123456", 0.5, "#123456"},
        {"#000000", "white", 0.5, "white"},
        {"#00zz00", "#ABCDEF", 0.5, "#ABCDEF"},
        {"", "#ABCDEF", 0.5, "#ABCDEF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blend_color(c.from, c.to, c.frac), c.expected)
            << c.from << " -> " << c.to << " at " << c.frac;
}

} // namespace
} // namespace tidora
