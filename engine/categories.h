// The catalogue of the eleven cleaning categories.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/elevation.h"

namespace tidora {

struct Category {
    std::string key;
    std::string label_key;
    std::vector<std::string> paths; // empty for the recycle bin
    bool admin = false;
    std::string action; // "clean_folder" or "recycle_bin"
    std::optional<std::string> note_key;
    std::optional<std::string> note_color;
};

// The home prefix "~" and environment references ($NAME, ${NAME}; %NAME% on
// Windows, case-insensitively) replaced; unset references stay as written and
// replaced values are not scanned again. Never touches the file system.
std::string expand(const std::string& path_template);

// `path_template` expanded as `expand` does, and whether a reference in this
// system's own spelling stayed as written because its variable is not set:
// %NAME% on Windows, $NAME or ${NAME} elsewhere. Windows folder names often
// hold a "$" ($Recycle.Bin), so there a "$" left alone is taken as a name.
struct Expansion {
    std::string path;
    bool unset_reference = false;
};
Expansion expand_checked(const std::string& path_template);

// The eleven categories in catalogue order; the shader-cache note takes the
// current COLOR_YELLOW. A standard process finds the folders through the
// current environment. An elevated one never reads the environment for them:
// the Windows folder comes from the system, the user's application-data
// folders from the shell's known folders, and the temporary folder is the
// local one's "Temp"; a folder the system cannot name stays a template.
std::vector<Category> build_categories(Elevation elevation = Elevation::detect);

} // namespace tidora
