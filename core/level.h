// The traffic-light level of a category or of the whole system.
#pragma once

#include <string_view>

namespace tidora {

// Ranked 0, 1, 2: a higher level is the worse.
enum class Level { green = 0, yellow = 1, red = 2 };

// "green", "yellow" or "red": the level's name where programs read it.
constexpr std::string_view level_name(Level level) {
    switch (level) {
    case Level::red:
        return "red";
    case Level::yellow:
        return "yellow";
    case Level::green:
        break;
    }
    return "green";
}

} // namespace tidora
