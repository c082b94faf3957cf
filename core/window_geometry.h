// The main window's normal size and place, as the settings keep it.
#pragma once

#include <optional>

namespace tidora {

// The window's normal (not maximized) size and place, saved as window_geometry.
// A saved record may lack members; the window fills them in when it places itself.
struct WindowGeometry {
    std::optional<double> w, h, x, y;
    bool operator==(const WindowGeometry&) const = default;
};

} // namespace tidora
