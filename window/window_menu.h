// The window menu that Alt+Space opens over the main window: Restore,
// Minimize, Maximize and Close, in the theme's colours.
#pragma once

#include <functional>

#include "toolkit/tk.h"

namespace tidora {

// The menu's path below the root window; there is one at a time.
inline constexpr const char* WINDOW_MENU_PATH = ".window_menu";

struct WindowMenuActions {
    // Restore is offered for a maximized window, Maximize for the others.
    bool maximized = false;
    std::function<void()> restore, minimize, maximize, close;
};

// Builds the menu anew at WINDOW_MENU_PATH in the texts and colours in force.
void build_window_menu(tk::Interp& interp, WindowMenuActions actions);

// Posts the menu built last just inside the root window's top left corner.
// On Windows it is the system's popup menu, which holds the caller until the
// user chooses an entry or dismisses it.
void post_window_menu(tk::Interp& interp);

} // namespace tidora
