#pragma once

#include <cstdint>
#include <string>

namespace tidora {

// "0 B", "1023 B", "1.0 KB", "1.2 KB", "1.5 MB", ... up to "PB": units of 1024,
// one decimal above bytes, an exact half rounded to the even digit.
std::string human_readable_size(double bytes);
inline std::string human_readable_size(std::int64_t bytes) {
    return human_readable_size(static_cast<double>(bytes));
}
inline std::string human_readable_size(std::uint64_t bytes) {
    return human_readable_size(static_cast<double>(bytes));
}

} // namespace tidora
