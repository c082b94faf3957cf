#include "widgets/check_box.h"

#include <algorithm>
#include <array>

#include "core/theme.h"

namespace tidora {
namespace {

constexpr int BOX = 13;
// The tick: seven columns from the box's fourth, each three pixels high,
// starting at these rows.
constexpr int TICK_LEFT = 3;
constexpr std::array<int, 7> TICK_TOPS{5, 6, 7, 6, 5, 4, 3};
constexpr int TICK_HEIGHT = 3;

// Colour channels as Tk computes with them: 0 to 65535.
constexpr long MAX_INTENSITY = 65535;

} // namespace

bool draws_own_check_box(const tk::Interp& interp) {
    return interp.display_scale() != 1;
}

BevelColours bevel_colours(const std::string& background) {
    const Rgb rgb = parse_color(background).value_or(Rgb{});
    const long r = rgb.channel[0] * 257L, g = rgb.channel[1] * 257L, b = rgb.channel[2] * 257L;
    // A very dark background gets a dark edge a little lighter than itself;
    // otherwise the dark edge takes 40 % off.
    const bool very_dark =
        r * 0.5 * r + g * 1.0 * g + b * 0.28 * b < MAX_INTENSITY * 0.05 * MAX_INTENSITY;
    const auto dark = [very_dark](long c) {
        return very_dark ? (MAX_INTENSITY + 3 * c) / 4 : (60 * c) / 100;
    };
    // The light edge is 40 % brighter or half-way to white, whichever is
    // more, or 10 % darker on a very bright background.
    const bool very_bright = g > MAX_INTENSITY * 0.95;
    const auto light = [very_bright](long c) {
        if (very_bright)
            return (90 * c) / 100;
        return std::max(std::min((14 * c) / 10, MAX_INTENSITY), (MAX_INTENSITY + c) / 2);
    };
    // Back to 8 bits as Windows and X's true-colour displays take them: the
    // high byte.
    const auto colour = [r, g, b](const auto& shade) {
        return color_text({{static_cast<int>(shade(r) >> 8), static_cast<int>(shade(g) >> 8),
                            static_cast<int>(shade(b) >> 8)}});
    };
    return {colour(dark), colour(light)};
}

std::string create_check_box_image(tk::Interp& interp, const std::string& background,
                                   const std::string& tick, bool checked) {
    const std::string image = interp.call(
        {"image", "create", "photo", "-width", interp.px(BOX), "-height", interp.px(BOX)});
    // A block of the 13 x 13 box, from (x1, y1) up to but not including (x2, y2).
    auto fill = [&](const std::string& colour, int x1, int y1, int x2, int y2) {
        interp.call({image, "put", colour, "-to", interp.px(x1), interp.px(y1), interp.px(x2),
                     interp.px(y2)});
    };
    const BevelColours bevel = bevel_colours(background);
    fill(background, 0, 0, BOX, BOX);
    // Sunken: the dark edge and black inside it at the top and left, the
    // light edge at the bottom and right.
    fill(bevel.dark, 0, 0, BOX - 1, 1);
    fill(bevel.dark, 0, 0, 1, BOX - 1);
    fill(bevel.light, 0, BOX - 1, BOX, BOX);
    fill(bevel.light, BOX - 1, 0, BOX, BOX);
    fill("#000000", 1, 1, BOX - 2, 2);
    fill("#000000", 1, 1, 2, BOX - 2);
    if (checked) {
        for (int column = 0; column < static_cast<int>(TICK_TOPS.size()); ++column) {
            const int x = TICK_LEFT + column;
            fill(tick, x, TICK_TOPS[column], x + 1, TICK_TOPS[column] + TICK_HEIGHT);
        }
    }
    return image;
}

} // namespace tidora
