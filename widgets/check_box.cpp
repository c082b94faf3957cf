#include "widgets/check_box.h"

#include <algorithm>
#include <array>
#include <cstdio>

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

struct Channels {
    long red, green, blue;
};

Channels parse(const std::string& colour) {
    unsigned red = 0, green = 0, blue = 0;
    if (colour.size() != 7 || std::sscanf(colour.c_str(), "#%2x%2x%2x", &red, &green, &blue) != 3)
        return {0, 0, 0};
    return {red * 257L, green * 257L, blue * 257L};
}

// Back to 8 bits as Windows and X's true-colour displays take them: the high
// byte.
std::string text(const Channels& channels) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02lx%02lx%02lx", channels.red >> 8, channels.green >> 8,
                  channels.blue >> 8);
    return buffer;
}

} // namespace

bool draws_own_check_box(const tk::Interp& interp) {
    return interp.display_scale() != 1;
}

BevelColours bevel_colours(const std::string& background) {
    const auto [r, g, b] = parse(background);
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
    return {text({dark(r), dark(g), dark(b)}), text({light(r), light(g), light(b)})};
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
