// The two colour palettes, the current theme and the look constants.
//
// The palettes are constant data. The current palette is one atomic pointer,
// so a worker reading several colours can take one consistent palette with
// current_palette() and never mixes two themes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_constants.h"
#include "core/level.h"

namespace tidora {

struct Palette {
    std::string_view name; // "dark" or "light"
    std::string_view BG, CARD, BORDER, TEXT, SUBTEXT, ACCENT, ACCENT_HOVER, ACCENT_DISABLED,
        ACCENT_LIGHT, SECONDARY_BG, SECONDARY_HOVER, GREEN, YELLOW, RED, GREY, LOG_BG, LOG_TEXT,
        LOG_OK, LOG_WARN, LOG_ERR, TITLEBAR, TITLEBAR_CLOSE_HOVER;
};

extern const Palette DARK_THEME;
extern const Palette LIGHT_THEME;

// Makes the light palette current for exactly "light", the dark one otherwise.
void apply_theme(std::string_view name);

// The palette in force; valid for the whole process.
const Palette& current_palette();
std::string_view CURRENT_THEME();

// The current value of each palette key.
inline std::string COLOR_BG() {
    return std::string(current_palette().BG);
}
inline std::string COLOR_CARD() {
    return std::string(current_palette().CARD);
}
inline std::string COLOR_BORDER() {
    return std::string(current_palette().BORDER);
}
inline std::string COLOR_TEXT() {
    return std::string(current_palette().TEXT);
}
inline std::string COLOR_SUBTEXT() {
    return std::string(current_palette().SUBTEXT);
}
inline std::string COLOR_ACCENT() {
    return std::string(current_palette().ACCENT);
}
inline std::string COLOR_ACCENT_HOVER() {
    return std::string(current_palette().ACCENT_HOVER);
}
inline std::string COLOR_ACCENT_DISABLED() {
    return std::string(current_palette().ACCENT_DISABLED);
}
inline std::string COLOR_ACCENT_LIGHT() {
    return std::string(current_palette().ACCENT_LIGHT);
}
inline std::string COLOR_SECONDARY_BG() {
    return std::string(current_palette().SECONDARY_BG);
}
inline std::string COLOR_SECONDARY_HOVER() {
    return std::string(current_palette().SECONDARY_HOVER);
}
inline std::string COLOR_GREEN() {
    return std::string(current_palette().GREEN);
}
inline std::string COLOR_YELLOW() {
    return std::string(current_palette().YELLOW);
}
inline std::string COLOR_RED() {
    return std::string(current_palette().RED);
}
inline std::string COLOR_GREY() {
    return std::string(current_palette().GREY);
}
inline std::string COLOR_LOG_BG() {
    return std::string(current_palette().LOG_BG);
}
inline std::string COLOR_LOG_TEXT() {
    return std::string(current_palette().LOG_TEXT);
}
inline std::string COLOR_LOG_OK() {
    return std::string(current_palette().LOG_OK);
}
inline std::string COLOR_LOG_WARN() {
    return std::string(current_palette().LOG_WARN);
}
inline std::string COLOR_LOG_ERR() {
    return std::string(current_palette().LOG_ERR);
}
inline std::string COLOR_TITLEBAR() {
    return std::string(current_palette().TITLEBAR);
}
inline std::string COLOR_TITLEBAR_CLOSE_HOVER() {
    return std::string(current_palette().TITLEBAR_CLOSE_HOVER);
}

// The colour of `level` in the palette in force.
std::string level_color(Level level);

// A colour's red, green and blue, 0 to 255 each.
struct Rgb {
    int channel[3];
};
// The channels of a "#rrggbb" text (the "#" may be missing); nullopt for a
// text with fewer than five hex digits or any other character.
std::optional<Rgb> parse_color(std::string_view color);
// "#rrggbb", each channel held to 0..255.
std::string color_text(const Rgb& rgb);

// Blends `color_from` into `color_to` at `fraction` (0..1), channel by channel,
// rounding down; returns `color_to` unchanged when either is not a #rrggbb text.
std::string blend_color(std::string_view color_from, std::string_view color_to, double fraction);

inline constexpr std::string_view FONT_FAMILY =
    IS_WINDOWS ? std::string_view("Segoe UI") : std::string_view("Helvetica");
inline constexpr int TITLEBAR_HEIGHT = 36;
inline constexpr int WINDOW_RADIUS = 16;

} // namespace tidora
