// The settings dialog: language, theme, thresholds, the hours that keep
// recent files, the automatic clean and the exclusion list, edited as a
// draft that takes effect only when saved.
//
// One SettingsDialog is one session, from a press of the gear to the next: it
// keeps the state in force at the opening and the draft, and its window
// while that is open. Its texts and colours are those in force when it is
// built; a language or theme chosen in the draft only moves the highlight.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/settings_draft.h"
#include "dialogs/unsaved_changes.h"
#include "toolkit/tk.h"
#include "widgets/round_button.h"

namespace tidora {

struct SettingsModel;

struct SettingsDialogActions {
    // "Save", and "Save and continue" in the confirmation: the controller
    // commits the draft, and closes the dialog when the thresholds and the
    // hours are valid.
    std::function<void()> save;
    // A line for the log pane, with its tag: an entry the dialog refuses.
    std::function<void(const std::string& message, const std::string& tag)> log;
};

class SettingsDialog {
public:
    // The dialog's widgets while it is open, for reading back in tests.
    struct Widgets {
        tk::Widget window;
        std::unique_ptr<RoundButton> language_de, language_en, theme_dark, theme_light;
        tk::Widget yellow_entry, red_entry, keep_recent_entry;
        // The periods of the automatic clean, in the order of AUTO_CLEAN_PERIODS.
        std::vector<std::unique_ptr<RoundButton>> auto_clean;
        tk::Widget low_space_entry;
        // For a process without administrator rights: what its task will skip.
        tk::Widget standard_user_note;
        // What kept the last save from happening, above the save button.
        tk::Widget problem;
        tk::Widget exclusion_list;
        std::unique_ptr<RoundButton> add_folder, add_file, remove;
        std::unique_ptr<RoundButton> save;
    };

    // Builds and shows the dialog over the main window `parent` for the
    // settings in force, and takes the input grab. `administrator`: whether
    // this process, and so the task it registers, has administrator rights.
    SettingsDialog(tk::Interp& interp, std::string parent, const SettingsModel& in_force,
                   bool administrator, SettingsDialogActions actions);
    ~SettingsDialog();
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    bool is_open() const { return static_cast<bool>(widgets_.window); }
    // Brings the open dialog to the front with the focus and the grab.
    void raise();

    enum class Closing {
        // The window manager's close button: a draft with changes asks first,
        // through the confirmation, and the dialog stays open meanwhile.
        asking,
        // Saved, left without saving, or the main window going: the grab is
        // released and the window taken down now.
        at_once,
    };
    // The one way the dialog closes, for its window, its confirmation and the
    // controller. The session stays, with the entries' texts in the draft.
    void close(Closing closing = Closing::at_once);
    // Sets the input grab on the open dialog again; a failure is ignored.
    void take_grab();

    const SettingsSnapshot& in_force() const { return in_force_; }
    // The draft, with the entries' current texts while the dialog is open.
    SettingsDraft pending() const;
    bool has_unsaved_changes() const;

    // ---- what the dialog's buttons do
    void select_language(const std::string& language);
    void select_theme(const std::string& theme);
    void select_auto_clean(const std::string& period);
    void add_exclusion_folder();
    void add_exclusion_file();
    void remove_exclusion();

    const Widgets& widgets() const { return widgets_; }
    // The confirmation, while it is shown.
    const UnsavedChangesPopup* confirmation() const { return confirmation_.get(); }

    // Shows `message` in the open dialog as what kept the save from happening
    // (the system's refusal of the task), until the dialog is built again.
    void show_problem(const std::string& message);

private:
    // A size in pixels of a 96-DPI screen, on this screen.
    int px(int design_pixels) const { return interp_.px(design_pixels); }
    void open_settings_dialog();
    void reopen_preserving_entries();
    void build_content(const std::string& parent);
    // One of a pair of choice buttons: its value, its text and where it is kept.
    struct Choice {
        std::string value;
        const char* text_key;
        std::unique_ptr<RoundButton>& button;
    };
    void build_choice_row(const std::string& parent, const std::string& chosen, const Choice& first,
                          const Choice& second,
                          const std::function<void(const std::string&)>& choose);
    void build_thresholds(const std::string& parent);
    void build_keep_recent(const std::string& parent);
    void build_auto_clean(const std::string& parent);
    // One sentence around an entry in the thresholds' look, over two lines
    // where one is too narrow; returns the entry.
    tk::Widget build_entry_sentence(const std::string& parent, const char* hint,
                                    const char* before_key, const std::string& text,
                                    const char* after_key);
    void build_exclusions(const std::string& parent);
    // Escape, Enter and the order Tab follows, in reading order.
    void bind_dialog_keys();
    std::vector<tk::Widget> focus_order() const;
    void add_exclusion(const char* chooser);
    void show_unsaved_changes();
    void close_confirmation();

    tk::Interp& interp_;
    std::string parent_;
    bool administrator_;
    SettingsDialogActions actions_;
    SettingsSnapshot in_force_;
    SettingsDraft pending_;
    Widgets widgets_;
    std::unique_ptr<UnsavedChangesPopup> confirmation_;
};

} // namespace tidora
