// What every window of the interface shares of its look: the theme's font,
// the program's icon and the fade from one colour to the next.
#pragma once

#include <functional>
#include <string>

#include "toolkit/tk.h"

namespace tidora {

// The theme's font family at `size` points, bold or not.
tk::Word font(int size, bool bold = false);

// The program's icon on the title bar of the toplevel `window`; a missing
// icon file leaves the system's.
void set_window_icon(tk::Interp& interp, const std::string& window);

// A fade in `steps` steps `delay` milliseconds apart, the first at once: each
// step calls `paint` with its fraction of the way (1/steps, ..., 1), and
// `paint` answers whether the fade goes on. The steps are timers owned by
// `owner`, so a fade still running when that widget goes simply ends.
void fade(const tk::Widget& owner, int steps, int delay,
          std::function<bool(double fraction)> paint);

// The fill of the canvas item `item` faded from what it shows now to
// `target`. A fill that cannot be blended (none, or a colour name), the same
// colour, or no steps: `target` at once. An earlier fade of the item is left
// running; this one started later and writes last.
void fade_item_fill(const tk::Widget& canvas, const std::string& item, const std::string& target,
                    int steps, int delay);

} // namespace tidora
