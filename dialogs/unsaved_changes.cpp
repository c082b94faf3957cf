/*
 * Builds a small confirmation window over the settings dialog and passes the user's choice to the
 * callbacks it was given. The constructor creates the content first, then connects the close
 * button and the keys, and finally places and shows the window. No choice closes the window here:
 * it lasts until its owner destroys the object, and the destructor takes it down.
 */
#include "dialogs/unsaved_changes.h"

#include "core/messages.h"
#include "core/theme.h"
#include "dialogs/dialog_window.h"
#include "widgets/look.h"

namespace tidora {

namespace {

// Sizes are in pixels of a 96-DPI screen: each goes through Interp::px.
constexpr int MIN_WIDTH = 380;
constexpr int MIN_HEIGHT = 220;
// Shared by the wrapped message and both buttons; it fits the minimum width, since 380 less 20 of
// padding on each side leaves 340.
constexpr int TEXT_WIDTH = 336;

} // namespace

UnsavedChangesPopup::UnsavedChangesPopup(tk::Interp& interp, const std::string& dialog,
                                         UnsavedChangesActions actions)
    : interp_(interp) {
    widgets_.window = dialog_window::create(interp_, dialog, t("unsaved_popup_title"));
    auto content =
        tk::Widget::create(interp_, "frame", widgets_.window.path(), "content",
                           {"-bg", COLOR_CARD(), "-padx", interp_.px(20), "-pady", interp_.px(16)});
    content.pack({"-fill", "both", "-expand", 1});

    dialog_window::label(interp_, content.path(), t("unsaved_popup_title"), COLOR_TEXT(),
                         font(12, true))
        .pack({"-fill", "x", "-pady", tk::list({0, interp_.px(8)})});
    tk::Widget message = dialog_window::label(interp_, content.path(), t("unsaved_popup_message"),
                                              COLOR_SUBTEXT(), font(9));
    message.configure({"-wraplength", interp_.px(TEXT_WIDTH)});
    message.pack({"-fill", "x", "-pady", tk::list({0, interp_.px(14)})});

    widgets_.save_continue = std::make_unique<RoundButton>(
        interp_, content.path(), t("unsaved_btn_save_continue"), actions.save_and_continue,
        dialog_window::button_style(TEXT_WIDTH, 36, 10, COLOR_ACCENT(), COLOR_ACCENT_HOVER(),
                                    COLOR_TEXT()));
    widgets_.save_continue->widget().pack({"-fill", "x", "-pady", tk::list({0, interp_.px(8)})});

    widgets_.continue_no_save = std::make_unique<RoundButton>(
        interp_, content.path(), t("unsaved_btn_continue_no_save"), actions.continue_without_saving,
        dialog_window::button_style(TEXT_WIDTH, 32, 9, COLOR_SECONDARY_BG(),
                                    COLOR_SECONDARY_HOVER(), COLOR_SUBTEXT()));
    widgets_.continue_no_save->widget().pack({"-fill", "x"});

    // Without this handler Tk would destroy the window by itself and the owner would not hear of
    // it. The lambda keeps its own copy of `cancel`, as `actions` ends with the constructor, and
    // tests it because calling an empty std::function throws.
    interp_.call({"wm", "protocol", widgets_.window.path(), "WM_DELETE_WINDOW",
                  widgets_.window.command([cancel = actions.cancel](const tk::Args&) {
                      if (cancel)
                          cancel();
                  })});
    // The captured pointer refers to a button owned by widgets_, so the binding must not outlive
    // this object.
    dialog_window::bind_keys(
        interp_, widgets_.window,
        {actions.cancel,
         [button = widgets_.save_continue.get()] { button->press(); },
         {widgets_.save_continue->widget(), widgets_.continue_no_save->widget()}});

    // Over the settings dialog, a third of the way down, at least 380 x 220.
    dialog_window::centre_over(
        interp_, widgets_.window, dialog,
        {.width = MIN_WIDTH, .height = MIN_HEIGHT, .grow_to_content = true, .height_divisor = 3});
    dialog_window::show(interp_, widgets_.window);
}

// The body runs before the members are destroyed, so the button objects still exist while their
// window is taken down.
UnsavedChangesPopup::~UnsavedChangesPopup() {
    dialog_window::destroy(interp_, widgets_.window);
}

} // namespace tidora
