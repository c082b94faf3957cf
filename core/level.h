// The traffic-light level of a category or of the whole system.
#pragma once

namespace tidora {

// Ranked 0, 1, 2: a higher level is the worse.
enum class Level { green = 0, yellow = 1, red = 2 };

} // namespace tidora
