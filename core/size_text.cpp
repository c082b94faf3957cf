/*
 * Turns a byte count into short text by dividing by 1024 until the value fits a unit.
 */
#include "core/size_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tidora {

std::string human_readable_size(double bytes) {
    static constexpr std::array<const char*, 5> UNITS{"B", "KB", "MB", "GB", "TB"};
    double value = bytes;
    for (std::size_t unit = 0; unit < UNITS.size(); ++unit) {
        // The magnitude is compared, so negative sizes scale too: 1536 fails at B, becomes 1.5 and
        // stops at KB.
        if (std::fabs(value) < 1024.0) {
            if (unit == 0)
                return std::to_string(static_cast<long long>(value)) + " B";
            char buffer[64];
            // to_chars rounds the exact binary value, so 1.25 gives "1.2".
            auto result =
                std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
            return std::string(buffer, result.ptr) + " " + UNITS[unit];
        }
        value /= 1024.0;
    }
    // Nothing caps the value here, and fixed notation writes out every digit, nearly 300 for the
    // largest double.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr) + " PB";
}

} // namespace tidora
