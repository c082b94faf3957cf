// The one factor the interface is scaled by: its sizes are pixels of a 96-DPI
// screen, and a screen of more dots per inch gets them multiplied, so the
// window keeps its size on the desk and its texts stay sharp.
//
// The factor is taken once, at start, from the system's DPI. Tk does not
// follow a change of DPI while it runs, and neither does the layout.
#pragma once

#include "toolkit/tk.h"

namespace tidora {

// The DPI the layout's pixels are made for.
inline constexpr double DESIGN_DPI = 96;
// Tk's pixels per point at the design DPI: the fonts' sizes in points are
// chosen for it.
inline constexpr double DESIGN_TK_SCALING = 1.2;

// `dpi` / 96 to the nearest quarter, so that the usual scalings (125 %,
// 150 %, 200 %) come out exact and 96-107 DPI give exactly 1. Never below 1:
// X servers that do not know the screen's size report 72 or 75 DPI, and a
// window shrunk to that would be unreadable. Never above 4, against a
// nonsense report. A DPI that is no positive number gives 1.
double display_scale_for_dpi(double dpi);

// The factor for this screen: the system's DPI on Windows, Tk's measure of the
// screen (the pixels in an inch) elsewhere.
double measure_display_scale(tk::Interp& interp);

// Makes `factor` the interpreter's (Interp::px) and sets Tk's scaling to
// DESIGN_TK_SCALING times it, so the fonts grow with the layout.
void apply_display_scale(tk::Interp& interp, double factor);

} // namespace tidora
