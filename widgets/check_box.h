// The check box of a category row, drawn at the display's scale where Tk
// cannot draw it so.
//
// Tk 8.6 on Windows draws a check button's box from a fixed 13-pixel bitmap,
// which a layout scaled for a screen of more DPI would leave small. There the
// row shows this box instead: the same box, sunken in the colours Tk takes for
// its background, with the same seven-column tick, each of its pixels a
// scaled block. Elsewhere Tk sizes its own box with the fonts.
#pragma once

#include <string>

#include "toolkit/tk.h"

namespace tidora {

// Whether a check button shows its own drawn box at this interpreter's scale.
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
