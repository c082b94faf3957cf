// The catalogue of the eleven cleaning categories.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The eleven categories in catalogue order, from the current environment; the
// shader-cache note takes the current COLOR_YELLOW.
std::vector<Category> build_categories();

} // namespace tidora
