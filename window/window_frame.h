// Size and place of the main window at start, and its normal geometry.
#pragma once

#include <optional>
#include <string>

#include "core/settings_file.h"

namespace tidora {

inline constexpr int WINDOW_WIDTH = 500;
inline constexpr int WINDOW_DESIRED_HEIGHT = 900;

// The window's normal (not maximized) size and place, saved as window_geometry.
struct WindowGeometry {
    double w = 0, h = 0, x = 0, y = 0;
    bool operator==(const WindowGeometry&) const = default;
};

struct WindowPlacement {
    int width, height, left, top; // the geometry to apply
    int min_width, min_height;
    WindowGeometry last_normal; // what _last_normal_geometry becomes
};

// The saved `window_geometry` value when it is plausible for a screen of
// screen_width x screen_height, else the centred default.
WindowPlacement compute_window_placement(int screen_width, int screen_height,
                                         const Settings& saved_geometry);

// "WxH+X+Y" with signed numbers (a negative left is written "+-30").
std::string geometry_text(long long width, long long height, long long left, long long top);

// The JSON form of a geometry: {"w":..,"h":..,"x":..,"y":..}, whole numbers
// where the value is whole.
Settings geometry_to_json(const WindowGeometry& geometry);

} // namespace tidora
