// The main window's normal size and place, as the settings keep it.
#pragma once

#include <cmath>
#include <optional>
#include <string>

namespace tidora {

// The window's normal (not maximized) size and place, saved as window_geometry.
// A saved record may lack members; the window fills them in when it places itself.
struct WindowGeometry {
    std::optional<double> w, h, x, y;
    bool operator==(const WindowGeometry&) const = default;
};

// The settings keep the geometry in pixels of a 96-DPI screen, so that a file
// saved at one DPI opens the window at the same size on the desk at another;
// the window places itself in the screen's pixels, `scale` times as many.
inline WindowGeometry geometry_on_screen(const WindowGeometry& saved, double scale) {
    auto convert = [scale](std::optional<double> value) {
        return value ? std::optional<double>(*value * scale) : std::nullopt;
    };
    return {convert(saved.w), convert(saved.h), convert(saved.x), convert(saved.y)};
}

// The other way, in whole pixels as the file keeps them. At scale 1 the
// record stays exactly as it is, so nothing changes for a 96-DPI screen.
inline WindowGeometry geometry_to_save(const WindowGeometry& on_screen, double scale) {
    if (scale == 1)
        return on_screen;
    auto convert = [scale](std::optional<double> value) {
        return value ? std::optional<double>(std::round(*value / scale)) : std::nullopt;
    };
    return {convert(on_screen.w), convert(on_screen.h), convert(on_screen.x), convert(on_screen.y)};
}

// "WxH+X+Y", the form Tk's `wm geometry` takes, with signed numbers (a
// negative left is written "+-30").
inline std::string geometry_text(long long width, long long height, long long left, long long top) {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" +
           std::to_string(top);
}

} // namespace tidora
