#include "window/window_frame.h"

#include <algorithm>
#include <cmath>

namespace tidora {
namespace {

constexpr int MINIMUM_HEIGHT_CAP = 820;
// Screen height the window leaves free for the taskbar and the like.
constexpr int SCREEN_MARGIN = 80;
// A saved position may hang this far off the left or top edge ...
constexpr int OFF_SCREEN_ALLOWANCE = 50;
// ... and must leave this much of the screen to its right and below.
constexpr int ON_SCREEN_MINIMUM = 100;
constexpr int CENTRED_TOP_MINIMUM = 20;

long long floor_div(long long numerator, long long denominator) {
    long long quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0)))
        --quotient;
    return quotient;
}

bool within(double value, double low, double high) { return value >= low && value <= high; }

} // namespace

WindowPlacement compute_window_placement(int screen_width, int screen_height,
                                         const std::optional<WindowGeometry>& saved) {
    // On a screen barely taller than the margin the formula would ask Tk for a
    // window of no height at all, which it refuses.
    const int height = std::max(1, std::min(WINDOW_DESIRED_HEIGHT, screen_height - SCREEN_MARGIN));
    const int min_height = std::min(MINIMUM_HEIGHT_CAP, height);

    if (saved) {
        double w = saved->w.value_or(WINDOW_WIDTH);
        double h = saved->h.value_or(height);
        double x = saved->x.value_or(0);
        double y = saved->y.value_or(0);
        if (within(w, WINDOW_WIDTH, screen_width) && within(h, min_height, screen_height) &&
            within(x, -OFF_SCREEN_ALLOWANCE, screen_width - ON_SCREEN_MINIMUM) &&
            within(y, -OFF_SCREEN_ALLOWANCE, screen_height - ON_SCREEN_MINIMUM)) {
            return {static_cast<int>(std::trunc(w)),
                    static_cast<int>(std::trunc(h)),
                    static_cast<int>(std::trunc(x)),
                    static_cast<int>(std::trunc(y)),
                    WINDOW_WIDTH,
                    min_height,
                    WindowGeometry{w, h, x, y}};
        }
    }

    const int left = static_cast<int>(floor_div(screen_width - WINDOW_WIDTH, 2));
    const int top = static_cast<int>(
        std::max<long long>(CENTRED_TOP_MINIMUM, floor_div(screen_height - height, 3)));
    return {WINDOW_WIDTH,
            height,
            left,
            top,
            WINDOW_WIDTH,
            min_height,
            WindowGeometry{double(WINDOW_WIDTH), double(height), double(left), double(top)}};
}

std::string geometry_text(long long width, long long height, long long left, long long top) {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" +
           std::to_string(top);
}

} // namespace tidora
