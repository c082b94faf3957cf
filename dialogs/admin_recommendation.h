// The recommendation to restart as administrator, shown once after start on
// Windows to an administrator running without elevation, the notice a
// standard user sees in its place, and the restart itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/admin_notice.h"
#include "toolkit/tk.h"

namespace tidora {

// Builds and shows the modal recommendation over the main window "." and
// returns its path; the controller keeps no reference to it. `relaunch` runs
// when the user picks the restart, after the window has gone.
std::string show_admin_recommendation_popup(tk::Interp& interp, std::function<void()> relaunch);

// Builds and shows, in the recommendation's place, the modal notice that the
// administrator categories are measured but skipped, with one button that
// closes it; returns its path.
std::string show_admin_categories_skipped_notice(tk::Interp& interp);

} // namespace tidora
