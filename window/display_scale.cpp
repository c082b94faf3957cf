#include "window/display_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/window.h"

namespace tidora {

double display_scale_for_dpi(double dpi) {
    if (!(dpi > 0) || !std::isfinite(dpi))
        return 1;
    // The upper end only guards against a nonsense report; the window is
    // fitted to the screen anyway.
    return std::clamp(std::round(dpi / DESIGN_DPI * 4) / 4, 1.0, 4.0);
}

double measure_display_scale(tk::Interp& interp) {
    if (const std::optional<double> dpi = platform::system_dpi())
        return display_scale_for_dpi(*dpi);
    const std::string inch = interp.try_call({"winfo", "fpixels", ".", "1i"});
    double dpi = 0;
    // from_chars, unlike strtod, ignores the process locale's decimal comma.
    if (std::from_chars(inch.data(), inch.data() + inch.size(), dpi).ec != std::errc())
        return 1;
    return display_scale_for_dpi(dpi);
}

void apply_display_scale(tk::Interp& interp, double factor) {
    interp.set_display_scale(factor);
    interp.try_call({"tk", "scaling", DESIGN_TK_SCALING * factor});
}

} // namespace tidora
