/*
 * Keeps the theme as one atomic pointer to either of two constant palettes: apply_theme swaps the
 * pointer and the readers go through current_palette, so a switch leaves a palette that a caller
 * still holds as it was. The rest is colour arithmetic without shared state: parse_color turns
 * text into channels, blend_color mixes two parsed colours, and color_text writes the result as
 * text again.
 */
#include "core/theme.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace tidora {

// The extern declaration in the header gives this constexpr object external linkage. The
// initialisers must keep the order of Palette's members; one left out would become an empty view.
constexpr Palette DARK_THEME{
    .name = "dark",
    .BG = "#1b1c21",
    .CARD = "#26272e",
    .BORDER = "#35363f",
    .TEXT = "#e8e9ee",
    .SUBTEXT = "#9a9da8",
    .ACCENT = "#6366f1",
    .ACCENT_HOVER = "#7477f4",
    .ACCENT_DISABLED = "#3c3e57",
    .ACCENT_LIGHT = "#b4b7fb",
    .SECONDARY_BG = "#32333c",
    .SECONDARY_HOVER = "#3c3d48",
    .GREEN = "#34d399",
    .YELLOW = "#fbbf24",
    .RED = "#f87171",
    .GREY = "#5f616b",
    .LOG_BG = "#101114",
    .LOG_TEXT = "#d7dae2",
    .LOG_OK = "#6ee7b7",
    .LOG_WARN = "#fcd34d",
    .LOG_ERR = "#fca5a5",
    .TITLEBAR = "#202127",
    .TITLEBAR_CLOSE_HOVER = "#e81123",
};

constexpr Palette LIGHT_THEME{
    .name = "light",
    .BG = "#f2f2f5",
    .CARD = "#ffffff",
    .BORDER = "#dcdce2",
    .TEXT = "#202127",
    .SUBTEXT = "#63656f",
    .ACCENT = "#6366f1",
    .ACCENT_HOVER = "#4f52e0",
    .ACCENT_DISABLED = "#c7c8f2",
    .ACCENT_LIGHT = "#4548c9",
    .SECONDARY_BG = "#e6e6ec",
    .SECONDARY_HOVER = "#d9d9e2",
    .GREEN = "#0f9d68",
    .YELLOW = "#b7791f",
    .RED = "#dc2626",
    .GREY = "#9a9da8",
    .LOG_BG = "#ffffff",
    .LOG_TEXT = "#202127",
    .LOG_OK = "#0f9d68",
    .LOG_WARN = "#b7791f",
    .LOG_ERR = "#dc2626",
    .TITLEBAR = "#e6e6ec",
    .TITLEBAR_CLOSE_HOVER = "#e81123",
};

namespace {

// One pointer to constant data: a reader takes a whole palette, and nothing
// here has a destructor that could run under a worker at exit.
constinit std::atomic<const Palette*> current{&DARK_THEME};

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void apply_theme(std::string_view name) {
    current.store(name == "light" ? &LIGHT_THEME : &DARK_THEME, std::memory_order_release);
}

const Palette& current_palette() {
    return *current.load(std::memory_order_acquire);
}

std::string level_color(Level level) {
    const Palette& palette = current_palette();
    switch (level) {
    case Level::red:
        return std::string(palette.RED);
    case Level::yellow:
        return std::string(palette.YELLOW);
    // Green leaves the switch for the final return, so a value outside the named levels would come
    // out green too.
    case Level::green:
        break;
    }
    return std::string(palette.GREEN);
}

std::string_view CURRENT_THEME() {
    return current_palette().name;
}

// Channel i is read from the digits 2i and 2i+1 as far as they exist, so a
// five-digit colour still has a one-digit blue.
std::optional<Rgb> parse_color(std::string_view color) {
    // For an empty text or one of "#" alone the search gives npos; min holds that to the size,
    // since removing more than the view has is undefined.
    color.remove_prefix(std::min(color.find_first_not_of('#'), color.size()));
    Rgb rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t start = 2 * i;
        if (start >= color.size())
            return std::nullopt;
        // substr shortens the last pair where needed: "12345" splits into "12", "34" and "5",
        // which gives 18, 52 and 5.
        std::string_view digits = color.substr(start, 2);
        int value = 0;
        for (char c : digits) {
            int digit = hex_digit(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        rgb.channel[i] = value;
    }
    return rgb;
}

std::string color_text(const Rgb& rgb) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text = "#";
    for (int channel : rgb.channel) {
        // Without the clamp a channel outside 0..255 would index past DIGITS.
        channel = std::clamp(channel, 0, 255);
        text += DIGITS[channel / 16];
        text += DIGITS[channel % 16];
    }
    return text;
}

std::string blend_color(std::string_view color_from, std::string_view color_to, double fraction) {
    auto from = parse_color(color_from);
    auto to = parse_color(color_to);
    // A NaN would slip through the clamp below, and its cast to int is undefined, so a fraction
    // that is not finite gives `color_to` as well.
    if (!from || !to || !std::isfinite(fraction))
        return std::string(color_to);

    Rgb blended{};
    for (std::size_t i = 0; i < 3; ++i) {
        // From 27 to 242 at 0.5 this is 27 + 215 * 0.5 = 134.5, which the cast cuts to 134.
        double value = from->channel[i] + (to->channel[i] - from->channel[i]) * fraction;
        // A fraction outside 0..1 would give a text no widget accepts as a
        // colour; the nearest valid channel is the sensible answer.
        blended.channel[i] = static_cast<int>(std::clamp(value, 0.0, 255.0));
    }
    return color_text(blended);
}

} // namespace tidora
