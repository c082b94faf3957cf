// What the dialogs share: their toplevel window, its showing and taking
// down, and the look of their labels and buttons.
#pragma once

#include <string>

#include "toolkit/tk.h"
#include "widgets/round_button.h"

namespace tidora {

namespace dialog_window {

// A toplevel below `parent`, hidden while it is built: title, card
// background, fixed size, transient for `parent`, and our icon where the
// system can show it.
tk::Widget create(tk::Interp& interp, const std::string& parent, const std::string& title);

// Shows a built dialog at its place, lets Tk lay it out, then takes the input
// grab and the focus (a grab that cannot be set is ignored).
void show(tk::Interp& interp, const tk::Widget& window);

// Releases the grab and destroys the window; failures are ignored.
void destroy(tk::Interp& interp, const tk::Widget& window);

// A label in the card colours.
tk::Widget label(tk::Interp& interp, const std::string& parent, const std::string& text,
                 const std::string& foreground, const tk::Word& font);

// The style of a dialog's button on the card background.
RoundButtonStyle button_style(int width, int height, int font_size, std::string bg,
                              std::string hover, std::string fg);

} // namespace dialog_window

} // namespace tidora
