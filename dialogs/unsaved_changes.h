// The confirmation shown when the settings dialog is closed with changes in
// its draft: save them, leave them, or go back to the dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/tk.h"
#include "widgets/round_button.h"

namespace tidora {

// Exactly one of these runs; its owner ends the confirmation in it, before
// anything else.
struct UnsavedChangesActions {
    std::function<void()> save_and_continue;       // the first button
    std::function<void()> continue_without_saving; // the second button
    std::function<void()> cancel;                  // the window's own close button
};

class UnsavedChangesPopup {
public:
    struct Widgets {
        tk::Widget window;
        std::unique_ptr<RoundButton> save_continue;
        std::unique_ptr<RoundButton> continue_no_save;
    };

    // Builds the confirmation over the settings dialog `dialog`, shows it and
    // takes the input grab.
    UnsavedChangesPopup(tk::Interp& interp, const std::string& dialog,
                        UnsavedChangesActions actions);
    // The confirmation closes with its object: the grab is released and the
    // window taken down.
    ~UnsavedChangesPopup();
    UnsavedChangesPopup(const UnsavedChangesPopup&) = delete;
    UnsavedChangesPopup& operator=(const UnsavedChangesPopup&) = delete;

    const Widgets& widgets() const { return widgets_; }

private:
    tk::Interp& interp_;
    Widgets widgets_;
};

} // namespace tidora
