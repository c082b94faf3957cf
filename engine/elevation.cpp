/*
 * Turns the three-way elevation setting into yes or no; only detect queries the platform.
 */
#include "engine/elevation.h"

#include "platform/elevation.h"

namespace tidora {

bool runs_elevated(Elevation elevation) {
    if (elevation == Elevation::detect) {
        return platform::is_user_an_admin();
    }
    return elevation == Elevation::elevated;
}

} // namespace tidora
