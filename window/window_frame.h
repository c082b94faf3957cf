// Size and place of the main window at start, and its normal geometry.
#pragma once

#include <optional>
#include <string>

#include "core/settings_model.h"

namespace tidora {

inline constexpr int WINDOW_WIDTH = 500;
inline constexpr int WINDOW_DESIRED_HEIGHT = 900;

struct WindowPlacement {
    int width, height, left, top; // the geometry to apply
    int min_width, min_height;
    WindowGeometry last_normal; // what _last_normal_geometry becomes
};

// The saved geometry, its missing members filled in, when it is plausible for
// a screen of screen_width x screen_height; else the centred default.
WindowPlacement compute_window_placement(int screen_width, int screen_height,
                                         const std::optional<WindowGeometry>& saved);

// "WxH+X+Y" with signed numbers (a negative left is written "+-30").
std::string geometry_text(long long width, long long height, long long left, long long top);

} // namespace tidora
