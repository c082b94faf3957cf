// The keyboard's focus on our own widgets: the ring that shows it, the order
// Tab follows, and the keys that press what has it.
//
// As on Windows, no ring shows until the keyboard has moved about (Tab,
// Shift+Tab or an arrow key): a mouse user sees every window exactly as it is
// drawn without one. From then on the focused widget of every window shows
// its ring.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/tk.h"

namespace tidora {

// How a widget's ring is drawn.
enum class FocusRingShape {
    // A pill along the edge of a RoundButton's canvas, in the margin around
    // its fill; the canvas item tagged FOCUS_RING_TAG.
    pill,
    // Four bars along the inside edges of any widget, placed over its
    // padding so that they hide none of its content.
    edges,
};

inline constexpr const char* FOCUS_RING_TAG = "focus_ring";

// The ring's colour: the theme's text colour, which stands out on the
// window's, the cards' and the accent's fills in both themes.
std::string focus_ring_colour();
// The ring's width on this screen: two pixels of a 96-DPI screen.
int focus_ring_width(const tk::Interp& interp);

// Whether rings show in this interpreter: once a key has moved the focus.
bool focus_cues_shown(tk::Interp& interp);
// For every key that moves the focus, before it moves it: from now on the
// focused widget shows its ring, and the one focused now draws it at once.
void show_focus_cues(tk::Interp& interp);

// Gives `widget` a ring of `shape`, shown while it has the focus and the cues
// show, and kept so as the focus comes and goes.
void add_focus_ring(const tk::Widget& widget, FocusRingShape shape);
// Draws or takes away the ring as the focus and the cues are now; for a
// widget that has just drawn itself anew (a RoundButton clears its canvas).
void refresh_focus_ring(const tk::Widget& widget, FocusRingShape shape);
// The bars of an edges ring, top, bottom, left and right; none while it is
// not shown.
std::vector<tk::Widget> focus_ring_edges(const tk::Widget& widget);

// Moves the focus to `widget` from the keyboard: the cues show first, and an
// entry's text is selected as Tab selects it.
void focus_from_keyboard(const tk::Widget& widget);

// Tab and Shift+Tab in the toplevel `window` move the focus through `order`,
// from the last back to the first and the other way round, passing over a
// widget that is gone, not shown or has -takefocus 0. A focus outside the
// order goes to its first widget, or with Shift+Tab its last. Replaces an
// earlier order of the window; the bindings' commands belong to `owner`
// (the window by default), and the caller ends them with clear_focus_order
// when the owner goes before the window does.
void set_focus_order(tk::Interp& interp, const std::string& window, std::vector<tk::Widget> order,
                     const std::string& owner = {});
// Tab and Shift+Tab in `window` are Tk's own again.
void clear_focus_order(tk::Interp& interp, const std::string& window);

// Which keys press a focused widget.
enum class PressKeys {
    space,           // a check box's key
    space_and_enter, // a button's keys
};
// The keys press `widget` while it has the focus, and go no further: a
// button's Enter never also presses the dialog's default button. Alt+Space
// stays the window menu's.
void bind_press_keys(const tk::Widget& widget, std::function<void()> press,
                     PressKeys keys = PressKeys::space_and_enter);

} // namespace tidora
