// What the dialogs share: their toplevel window, its showing and taking
// down, and the look of their labels and buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/tk.h"
#include "widgets/round_button.h"

namespace tidora {

namespace dialog_window {

// A toplevel below `parent`, hidden while it is built: title, card
// background, fixed size, transient for `parent`, and our icon where the
// system can show it.
tk::Widget create(tk::Interp& interp, const std::string& parent, const std::string& title);

// Which of Tk's reports of the owner's top-left corner a dialog is placed
// from: `winfo rootx/rooty`, the corner on the screen of the owner's
// contents, or `winfo x/y`, the position of the owner's window as the window
// manager reports it.
enum class OwnerCorner { root, position };

// How a dialog stands over the window `owner`.
struct Placement {
    int width = 0, height = 0; // in pixels of a 96-DPI screen
    // The dialog grows past width x height where its content asks for more.
    bool grow_to_content = false;
    // The part of the owner's free height left above the dialog: 3 for a third.
    int height_divisor = 3;
    OwnerCorner corner = OwnerCorner::root;
};

// Gives a dialog its size and its place: centred across `owner`, with
// 1/height_divisor of the owner's free height above it; where the owner is
// the smaller, the dialog lines up with its left or top edge. A dialog that
// grows to its content is placed once the content is in.
void centre_over(tk::Interp& interp, const tk::Widget& window, const std::string& owner,
                 const Placement& placement);

// How a shown dialog takes the keyboard focus: in any case, or only where the
// application has it, so that a dialog coming up on its own leaves another
// program's focus alone.
enum class Focus { force, if_application_has_it };

// Shows a built dialog at its place, lets Tk lay it out, then takes the input
// grab and the focus (a grab that cannot be set is ignored).
void show(tk::Interp& interp, const tk::Widget& window, Focus focus = Focus::force);

// Releases the grab and destroys the window; failures are ignored.
void destroy(tk::Interp& interp, const tk::Widget& window);

// What a dialog does for its keys.
struct DialogKeys {
    // Escape and Alt+F4: what the window's close button does.
    std::function<void()> close;
    // Enter, unless a focused button takes it: the dialog's default button.
    std::function<void()> press_default;
    // What Tab goes through, in reading order.
    std::vector<tk::Widget> order;
};

// Binds the keys of the dialog `window` for as long as it is there.
void bind_keys(tk::Interp& interp, const tk::Widget& window, DialogKeys keys);

// A label in the card colours.
tk::Widget label(tk::Interp& interp, const std::string& parent, const std::string& text,
                 const std::string& foreground, const tk::Word& font);

// The style of a dialog's button on the card background.
RoundButtonStyle button_style(int width, int height, int font_size, std::string bg,
                              std::string hover, std::string fg);

} // namespace dialog_window

} // namespace tidora
