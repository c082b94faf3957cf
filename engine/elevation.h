// Whether the engine works for an elevated process, which decides how far it
// may trust the folders it is given: everything a standard user can write
// to, or redirect, is then a way to make it delete what that user may not.
#pragma once

namespace tidora {

// `detect` asks the system; tests and callers that know say which.
enum class Elevation { detect, standard, elevated };

bool runs_elevated(Elevation elevation);

} // namespace tidora
