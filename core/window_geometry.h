// The main window's normal size and place, as the settings keep it.
#pragma once

#include <optional>
#include <string>

namespace tidora {

// The window's normal (not maximized) size and place, saved as window_geometry.
// A saved record may lack members; the window fills them in when it places itself.
struct WindowGeometry {
    std::optional<double> w, h, x, y;
    bool operator==(const WindowGeometry&) const = default;
};

// "WxH+X+Y", the form Tk's `wm geometry` takes, with signed numbers (a
// negative left is written "+-30").
inline std::string geometry_text(long long width, long long height, long long left, long long top) {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" +
           std::to_string(top);
}

} // namespace tidora
