// Where a walk may start. Measuring and cleaning both open their folder here,
// so the size shown for a folder and what cleaning it would delete agree.
//
// A category folder comes from names that the user controls (the environment,
// or a folder that does not exist yet and that any program of the user can
// create as a junction). So a folder that is, or contains, one of the places
// that hold the system or the user's own files is refused in every mode; and
// an elevated process also refuses a folder that the system resolves to any
// other place than the one named, since a link lies somewhere on the way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tidora {

struct ProtectedPlace {
    std::string normal; // normal form, for comparing
    std::string shown;  // as the system named it, for the log
};

// Drive roots and "/" are protected by their form alone; these are the rest.
struct ProtectedPlaces {
    std::vector<ProtectedPlace> places;
    // Folders whose every direct child is a user's profile (the Users folder).
    std::vector<ProtectedPlace> profile_folders;
};

// The protected places of this system and this user, read afresh: on Windows
// the Windows folder, both Program Files, ProgramData, the Users folder, the
// profile and its Desktop, Documents, Downloads, Pictures, Music and Videos;
// elsewhere the home folder, its user folders, and the system's own top-level
// folders (/usr, /etc and their peers).
ProtectedPlaces protected_places();

// What the folder with the absolute normal form `normal_folder` is or contains
// of `places`, as text for the log; nullopt when it may be walked.
std::optional<std::string> protected_place_in(std::string_view normal_folder,
                                              const ProtectedPlaces& places);

struct StartFolder {
    std::optional<platform::Directory> directory; // set when the walk may begin
    std::string refusal;                          // the "warn" line when refused
};

// Opens the existing folder `folder` to walk it from that handle only, or
// refuses it with a line in the current language that names it and says why.
// Neither is set when the folder cannot be opened.
StartFolder open_start_folder(const std::string& folder, bool elevated);

} // namespace tidora
