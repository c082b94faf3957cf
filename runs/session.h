// What every front starts from: the catalogue of this process, the settings
// as settings.json holds them, and the catalogue's language set to theirs.
#pragma once

#include <filesystem>
#include <vector>

#include "core/settings_model.h"
#include "engine/categories.h"

namespace tidora {

struct Session {
    bool admin = false;
    std::vector<Category> categories;
    SettingsModel settings;
    // How the settings file was read (LoadedSettings): where an unusable
    // file was kept aside, empty when none was; and whether a file that an
    // elevated process may not read was left alone. The window tells the
    // user of both once it is up.
    std::filesystem::path unusable_settings_kept_as;
    bool settings_left_alone = false;
};

// Builds the catalogue for a process that is an administrator or not
// (`admin`), reads the settings file with each category's default selection
// (an unusable file is kept aside on the way) and sets the language of
// t() to the settings'. The theme is the window's to apply.
Session open_session(bool admin);

} // namespace tidora
