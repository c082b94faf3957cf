#include "dialogs/unsaved_changes.h"

#include <algorithm>
#include <filesystem>

#include "core/app_constants.h"
#include "core/messages.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "window/window_frame.h"

namespace tidora {
namespace dialog_window {

tk::Widget create(tk::Interp& interp, const std::string& parent, const std::string& title) {
    tk::Widget window = tk::Widget::create(interp, "toplevel", parent, "dialog",
                                           {"-background", COLOR_CARD()});
    interp.call({"wm", "withdraw", window.path()});
    interp.call({"wm", "title", window.path(), title});
    interp.call({"wm", "resizable", window.path(), 0, 0});
    interp.call({"wm", "transient", window.path(), parent});
    std::error_code ignored;
    std::filesystem::path icon = resource_path(ICON_FILENAME);
    if (std::filesystem::exists(icon, ignored))
        interp.try_call({"wm", "iconbitmap", window.path(), icon.string()});
    return window;
}

void show(tk::Interp& interp, const tk::Widget& window) {
    interp.call({"wm", "deiconify", window.path()});
    interp.update_idletasks();
    interp.try_call({"grab", "set", window.path()});
    interp.try_call({"focus", "-force", window.path()});
}

void destroy(tk::Interp& interp, const tk::Widget& window) {
    if (!window)
        return;
    interp.try_call({"grab", "release", window.path()});
    interp.try_call({"destroy", window.path()});
}

tk::Widget label(tk::Interp& interp, const std::string& parent, const std::string& text,
                 const std::string& foreground, const tk::Word& font) {
    return tk::Widget::create(interp, "label", parent, "label",
                              {"-text", text, "-bg", COLOR_CARD(), "-fg", foreground, "-font",
                               font, "-anchor", "w", "-justify", "left"});
}

} // namespace dialog_window

namespace {

constexpr int MIN_WIDTH = 380;
constexpr int MIN_HEIGHT = 220;
constexpr int TEXT_WIDTH = 336;

int number(tk::Interp& interp, std::initializer_list<tk::Word> words) {
    return std::stoi(interp.call(words));
}

} // namespace

UnsavedChangesPopup::UnsavedChangesPopup(tk::Interp& interp, const std::string& dialog,
                                         UnsavedChangesActions actions)
    : tk_(interp) {
    w_.window = dialog_window::create(tk_, dialog, t("unsaved_popup_title"));
    auto content = tk::Widget::create(tk_, "frame", w_.window.path(), "content",
                                      {"-bg", COLOR_CARD(), "-padx", 20, "-pady", 16});
    content.pack({"-fill", "both", "-expand", 1});

    dialog_window::label(tk_, content.path(), t("unsaved_popup_title"), COLOR_TEXT(),
                         tk::list({FONT_FAMILY, 12, "bold"}))
        .pack({"-fill", "x", "-pady", tk::list({0, 8})});
    tk::Widget message = dialog_window::label(tk_, content.path(), t("unsaved_popup_message"),
                                              COLOR_SUBTEXT(), tk::list({FONT_FAMILY, 9}));
    message.configure({"-wraplength", TEXT_WIDTH});
    message.pack({"-fill", "x", "-pady", tk::list({0, 14})});

    RoundButtonStyle save_style;
    save_style.bg = COLOR_ACCENT();
    save_style.hover = COLOR_ACCENT_HOVER();
    save_style.fg = COLOR_TEXT();
    save_style.width = TEXT_WIDTH;
    save_style.height = 36;
    save_style.font_size = 10;
    save_style.outer_bg = COLOR_CARD();
    w_.save_continue = std::make_unique<RoundButton>(tk_, content.path(),
                                                     t("unsaved_btn_save_continue"),
                                                     actions.save_and_continue, save_style);
    w_.save_continue->widget().pack({"-fill", "x", "-pady", tk::list({0, 8})});

    RoundButtonStyle leave_style = save_style;
    leave_style.bg = COLOR_SECONDARY_BG();
    leave_style.hover = COLOR_SECONDARY_HOVER();
    leave_style.fg = COLOR_SUBTEXT();
    leave_style.height = 32;
    leave_style.font_size = 9;
    w_.continue_no_save = std::make_unique<RoundButton>(tk_, content.path(),
                                                        t("unsaved_btn_continue_no_save"),
                                                        actions.continue_without_saving,
                                                        leave_style);
    w_.continue_no_save->widget().pack({"-fill", "x"});

    tk_.call({"wm", "protocol", w_.window.path(), "WM_DELETE_WINDOW",
              w_.window.command([cancel = actions.cancel](const tk::Args&) {
                  if (cancel)
                      cancel();
              })});

    // At least 380 x 220, centred across the dialog and a third of the way down.
    tk_.update_idletasks();
    const std::string& path = w_.window.path();
    int width = std::max(MIN_WIDTH, number(tk_, {"winfo", "reqwidth", path}));
    int height = std::max(MIN_HEIGHT, number(tk_, {"winfo", "reqheight", path}));
    int x = number(tk_, {"winfo", "rootx", dialog}) +
            std::max(0, (number(tk_, {"winfo", "width", dialog}) - width) / 2);
    int y = number(tk_, {"winfo", "rooty", dialog}) +
            std::max(0, (number(tk_, {"winfo", "height", dialog}) - height) / 3);
    tk_.call({"wm", "geometry", path, geometry_text(width, height, x, y)});
    dialog_window::show(tk_, w_.window);
}

UnsavedChangesPopup::~UnsavedChangesPopup() { dialog_window::destroy(tk_, w_.window); }

} // namespace tidora
