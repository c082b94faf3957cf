// Whether the engine works for an elevated process, which decides how far it
// may trust the folders it is given: everything a standard user can write
// to, or redirect, is then a way to make it delete what that user may not.
#pragma once

#include "platform/platform.h"

namespace tidora {

// `detect` asks the system; tests and callers that know say which.
enum class Elevation { detect, standard, elevated };

inline bool runs_elevated(Elevation elevation) {
    if (elevation == Elevation::detect) {
        return platform::is_user_an_admin();
    }
    return elevation == Elevation::elevated;
}

} // namespace tidora
