// The check box of a category row, drawn at the display's scale where Tk
// cannot draw it so.
//
// Tk 8.6 draws a check button's box 13 pixels square whatever the scaling,
// from a bitmap on Windows and from lines on X11, which a layout scaled for a
// screen of more DPI would leave small. There the row shows this box instead:
// the same box, sunken in the colours Tk takes for its background, with the
// same seven-column tick, each of its pixels a scaled block. At scale 1 Tk's
// own box stays, exactly as it was.
#pragma once

#include <string>

#include "toolkit/tk.h"

namespace tidora {

// Whether a check button shows its own drawn box at this interpreter's scale:
// at any but 1.
bool draws_own_check_box(const tk::Interp& interp);

// The darker and lighter bevel colours Tk's classic widgets give a sunken
// edge on `background` ("#rrggbb").
struct BevelColours {
    std::string dark, light;
};
BevelColours bevel_colours(const std::string& background);

// A new photo image of the box, 13 pixels of a 96-DPI screen square: on
// `background`, ticked in `tick` when `checked`. The caller deletes it.
std::string create_check_box_image(tk::Interp& interp, const std::string& background,
                                   const std::string& tick, bool checked);

} // namespace tidora
