#include "window/window_menu.h"

#include <string>
#include <utility>

#include "core/messages.h"
#include "core/theme.h"
#include "widgets/look.h"

namespace tidora {
namespace {

// Where the menu stands from the window's corner, in pixels of a 96-DPI
// screen: just inside it, as the system's own does.
constexpr int MENU_OFFSET = 8;

} // namespace

void build_window_menu(tk::Interp& interp, WindowMenuActions actions) {
    interp.try_call({"destroy", WINDOW_MENU_PATH});
    const tk::Widget menu(interp, WINDOW_MENU_PATH);
    interp.call({"menu",
                 WINDOW_MENU_PATH,
                 "-tearoff",
                 0,
                 "-background",
                 COLOR_CARD(),
                 "-foreground",
                 COLOR_TEXT(),
                 "-activebackground",
                 COLOR_ACCENT(),
                 "-activeforeground",
                 "#ffffff",
                 "-disabledforeground",
                 COLOR_SUBTEXT(),
                 "-font",
                 font(9),
                 "-relief",
                 "solid",
                 "-borderwidth",
                 interp.px(1),
                 "-activeborderwidth",
                 0});
    auto entry = [&](const char* key, std::function<void()> action, bool enabled) {
        // Each runs once the menu has unposted; closing destroys it.
        const std::string command = menu.command(tk::run_on_copy(std::move(action)));
        menu.call("add", {"command", "-label", t(key), "-command", command, "-state",
                          enabled ? "normal" : "disabled"});
    };
    entry("window_menu_restore", std::move(actions.restore), actions.maximized);
    entry("window_menu_minimize", std::move(actions.minimize), true);
    entry("window_menu_maximize", std::move(actions.maximize), !actions.maximized);
    menu.call("add", {"separator"});
    entry("window_menu_close", std::move(actions.close), true);
}

void post_window_menu(tk::Interp& interp) {

    const int left = interp.winfo("rootx", ".") + interp.px(MENU_OFFSET);
    const int top = interp.winfo("rooty", ".") + interp.px(MENU_OFFSET);
    // Tk takes the keyboard's focus into the posted menu: the arrow keys,
    // Enter and Escape work it at once.
    interp.call({"tk_popup", WINDOW_MENU_PATH, left, top});
}

} // namespace tidora
