/*
 * Takes a dialog from a hidden toplevel to its destruction, in steps the caller runs in order.
 * create withdraws the window, the caller fills it, centre_over writes its size and place, show
 * maps it and takes grab and focus, and destroy lets the grab go. No state is kept here between
 * the calls: the window handle passed to each is what links them.
 */
#include "dialogs/dialog_window.h"

#include <algorithm>
#include <filesystem>

#include "core/app_constants.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "core/window_geometry.h"
#include "platform/paths.h"
#include "widgets/focus.h"
#include "widgets/look.h"

namespace tidora {

namespace dialog_window {

tk::Widget create(tk::Interp& interp, const std::string& parent, const std::string& title) {
    tk::Widget window =
        tk::Widget::create(interp, "toplevel", parent, "dialog", {"-background", COLOR_CARD()});
    // Withdrawn before Tk maps it, so the user doesn't see an empty window being filled and moved;
    // show brings it up.
    interp.call({"wm", "withdraw", window.path()});
    interp.call({"wm", "title", window.path(), title});
    interp.call({"wm", "resizable", window.path(), 0, 0});
    interp.call({"wm", "transient", window.path(), parent});
    set_window_icon(interp, window.path());
    return window;
}

void centre_over(tk::Interp& interp, const tk::Widget& window, const std::string& owner,
                 const Placement& placement) {
    // The owner's size and the dialog's request are final only once Tk has
    // carried out its pending layout.
    interp.update_idletasks();
    int width = interp.px(placement.width);
    int height = interp.px(placement.height);
    if (placement.grow_to_content) {
        width = std::max(width, interp.winfo("reqwidth", window.path()));
        height = std::max(height, interp.winfo("reqheight", window.path()));
    }
    const bool root = placement.corner == OwnerCorner::root;
    const int owner_left = interp.winfo(root ? "rootx" : "x", owner);
    const int owner_top = interp.winfo(root ? "rooty" : "y", owner);
    // Half the owner's spare width goes to the left. An owner 1000 wide at 100 with a dialog 420
    // wide gives 100 + 290 = 390. An owner 400 wide would give -10, which max turns into 0, so the
    // dialog starts at the owner's own left edge.
    const int left = owner_left + std::max(0, (interp.winfo("width", owner) - width) / 2);
    const int top = owner_top + std::max(0, (interp.winfo("height", owner) - height) /
                                                placement.height_divisor);
    interp.call({"wm", "geometry", window.path(), geometry_text(width, height, left, top)});
}

void show(tk::Interp& interp, const tk::Widget& window, Focus focus) {
    interp.call({"wm", "deiconify", window.path()});
    interp.update_idletasks();
    // Tk refuses a grab on a window that isn't viewable, so this comes after the window is mapped
    // and laid out.
    interp.try_call({"grab", "set", window.path()});
    // Without -force, Tk only notes the window as the one to focus when the application next
    // becomes active.
    if (focus == Focus::force)
        interp.try_call({"focus", "-force", window.path()});
    else
        interp.try_call({"focus", window.path()});
}

void destroy(tk::Interp& interp, const tk::Widget& window) {
    if (!window)
        return;
    // The grab is released while the window still exists to be named.
    interp.try_call({"grab", "release", window.path()});
    interp.try_call({"destroy", window.path()});
}

void bind_keys(tk::Interp& interp, const tk::Widget& window, DialogKeys keys) {
    // Closing takes the window down with the bindings. On the window's own
    // tag, which every widget of it carries after its class's: a focused
    // button's Enter has pressed it and gone no further.
    window.bind_and_break("<Escape>", tk::run_on_copy(keys.close));
    window.bind_and_break("<Alt-F4>", tk::run_on_copy(keys.close));
    window.bind_and_break("<Return>", tk::run_on_copy(keys.press_default));
    window.bind_and_break("<KP_Enter>", tk::run_on_copy(keys.press_default));
    set_focus_order(interp, window.path(), std::move(keys.order));
}

tk::Widget label(tk::Interp& interp, const std::string& parent, const std::string& text,
                 const std::string& foreground, const tk::Word& font) {
    return tk::Widget::create(interp, "label", parent, "label",
                              {"-text", text, "-bg", COLOR_CARD(), "-fg", foreground, "-font", font,
                               "-anchor", "w", "-justify", "left"});
}

RoundButtonStyle button_style(int width, int height, int font_size, std::string bg,
                              std::string hover, std::string fg) {
    RoundButtonStyle style;
    style.bg = std::move(bg);
    style.hover = std::move(hover);
    style.fg = std::move(fg);
    style.width = width;
    style.height = height;
    style.font_size = font_size;
    style.outer_bg = COLOR_CARD();
    return style;
}

} // namespace dialog_window

} // namespace tidora
