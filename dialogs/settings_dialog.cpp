/*
 * Runs the settings window as an editing session on a draft. Choices and exclusions are written to
 * pending_ at once, while typed texts stay in the entries until pending() reads them or close()
 * stores them; in_force_ is the state the draft is compared with. The window is disposable: a new
 * language, theme or period closes it and builds another from the draft. Saving is left to the
 * callback in actions_, and closing with unsaved changes goes through a confirmation first.
 */
#include "dialogs/settings_dialog.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/messages.h"
#include "core/settings_model.h"
#include "core/theme.h"
#include "dialogs/dialog_window.h"
#include "engine/exclusions.h"
#include "widgets/look.h"

namespace tidora {
namespace {

// Sizes are in pixels of a 96-DPI screen: each goes through Interp::px.
constexpr int DIALOG_WIDTH = 420;
// The list of exclusions takes the height the other rows leave; the dialog
// grows past this where they ask for more (a note in a long language).
constexpr int DIALOG_HEIGHT = 600;
constexpr int CONTENT_PADX = 20;
// Between the thresholds' row and the hours' row, between an entry and the
// words beside it, and between the two lines of a sentence that needs two.
constexpr int KEEP_RECENT_GAP = 8;
constexpr int ENTRY_GAP = 8;
constexpr int LINE_GAP = 4;
// The four periods of the automatic clean share the content's width.
constexpr int PERIOD_GAP = 8;
// (420 - 40 - 24) / 4 = 89: four buttons of 89 and three gaps of 8 add up to the 380 between the
// margins.
constexpr int PERIOD_WIDTH = (DIALOG_WIDTH - 2 * CONTENT_PADX - 3 * PERIOD_GAP) / 4;

tk::Widget card_frame(tk::Interp& interp, const std::string& parent, const char* hint) {
    return tk::Widget::create(interp, "frame", parent, hint, {"-bg", COLOR_CARD()});
}

// Packs the label at once, so the order of the calls is the order on the screen: call it just
// before building the row it heads.
void section_label(tk::Interp& interp, const std::string& parent, const std::string& text) {
    dialog_window::label(interp, parent, text, COLOR_TEXT(), font(10, true))
        .pack({"-fill", "x", "-pady", tk::list({interp.px(10), interp.px(4)})});
}

// The chosen value of a pair is highlighted in the accent colours.
RoundButtonStyle choice_style(bool chosen, int width = 180, int font_size = 10) {
    // The colours are settled when the button is built. The highlight moves to another button
    // because the select methods rebuild the dialog.
    if (chosen)
        return dialog_window::button_style(width, 32, font_size, COLOR_ACCENT(),
                                           COLOR_ACCENT_HOVER(), COLOR_TEXT());
    return dialog_window::button_style(width, 32, font_size, COLOR_SECONDARY_BG(),
                                       COLOR_SECONDARY_HOVER(), COLOR_SUBTEXT());
}

// Serves the keep-recent and low-space entries as well as the two thresholds. The text goes in as
// it stands, without being parsed, so a half-typed or invalid value survives a rebuild of the
// dialog.
tk::Widget threshold_entry(tk::Interp& interp, const std::string& parent, const char* hint,
                           const std::string& text) {
    tk::Widget entry = tk::Widget::create(
        interp, "entry", parent, hint,
        {"-width", 8, "-bg", COLOR_SECONDARY_BG(), "-fg", COLOR_TEXT(), "-insertbackground",
         COLOR_TEXT(), "-relief", "flat", "-highlightthickness", interp.px(1),
         "-highlightbackground", COLOR_BORDER(), "-highlightcolor", COLOR_ACCENT()});
    entry.call("insert", {0, text});
    return entry;
}

} // namespace

// The draft is derived from the snapshot in in_force_, so in_force_ must be declared before
// pending_ in the class: members are initialised in that order, whatever the order here. The
// window is already on the screen when the constructor returns.
SettingsDialog::SettingsDialog(tk::Interp& interp, std::string parent,
                               const SettingsModel& in_force, bool administrator,
                               SettingsDialogActions actions)
    : interp_(interp), parent_(std::move(parent)), administrator_(administrator),
      actions_(std::move(actions)), in_force_(snapshot_of(in_force)),
      pending_(draft_of(in_force_)) {
    open_settings_dialog();
}

// The commands of the window capture this, so the window has to go before the object does. There
// is no asking here, since an answer would arrive after the object has gone.
SettingsDialog::~SettingsDialog() {
    close(Closing::at_once);
}

// Serves the first opening and each rebuild. widgets_ must be empty on entry, because the period
// buttons are appended to their vector. The content comes before the placing, which measures it,
// and before the key bindings, whose focus order dereferences the buttons.
void SettingsDialog::open_settings_dialog() {
    widgets_.window = dialog_window::create(interp_, parent_, t("settings_title"));
    build_content(widgets_.window.path());
    // Over the main window, a quarter of the way down.
    dialog_window::centre_over(interp_, widgets_.window, parent_,
                               {.width = DIALOG_WIDTH,
                                .height = DIALOG_HEIGHT,
                                .grow_to_content = true,
                                .height_divisor = 4});
    // Replaces Tk's default of destroying the window outright, so that the title bar's close
    // button also asks about unsaved changes.
    interp_.call({"wm", "protocol", widgets_.window.path(), "WM_DELETE_WINDOW",
                  widgets_.window.command([this](const tk::Args&) { close(Closing::asking); })});
    bind_dialog_keys();
    dialog_window::show(interp_, widgets_.window);
}

void SettingsDialog::bind_dialog_keys() {
    dialog_window::bind_keys(interp_, widgets_.window,
                             {[this] { close(Closing::asking); },
                              [this] {
                                  // The button is looked up when the key is pressed, not captured,
                                  // because each rebuild makes a new one.
                                  if (widgets_.save)
                                      widgets_.save->press();
                              },
                              focus_order()});
}

// Needs a fully built window, as each button is dereferenced. Positions matter beyond Tab:
// reopen_preserving_entries finds the focused widget's index here and uses the same index in the
// new window, so the order must not depend on what is chosen.
std::vector<tk::Widget> SettingsDialog::focus_order() const {
    std::vector<tk::Widget> order{widgets_.language_de->widget(), widgets_.language_en->widget(),
                                  widgets_.theme_dark->widget(),  widgets_.theme_light->widget(),
                                  widgets_.yellow_entry,          widgets_.red_entry,
                                  widgets_.keep_recent_entry};
    for (const auto& period : widgets_.auto_clean)
        order.push_back(period->widget());
    for (const tk::Widget& widget :
         {widgets_.low_space_entry, widgets_.exclusion_list, widgets_.add_folder->widget(),
          widgets_.add_file->widget(), widgets_.remove->widget(), widgets_.save->widget()})
        order.push_back(widget);
    return order;
}

// Builds the rows from the draft, not from the settings in force, which is why a rebuilt window
// shows the user's changes. The rows are stacked from the top in call order; the save row and the
// problem line are attached to the bottom.
void SettingsDialog::build_content(const std::string& parent) {
    auto content =
        tk::Widget::create(interp_, "frame", parent, "content",
                           {"-bg", COLOR_CARD(), "-padx", px(CONTENT_PADX), "-pady", px(16)});
    content.pack({"-fill", "both", "-expand", 1});
    const std::string& frame = content.path();

    section_label(interp_, frame, t("settings_lang_label"));
    build_choice_row(frame, pending_.language, {"de", "settings_lang_de", widgets_.language_de},
                     {"en", "settings_lang_en", widgets_.language_en},
                     [this](const std::string& language) { select_language(language); });
    section_label(interp_, frame, t("settings_theme_label"));
    build_choice_row(frame, pending_.theme, {"dark", "settings_theme_dark", widgets_.theme_dark},
                     {"light", "settings_theme_light", widgets_.theme_light},
                     [this](const std::string& theme) { select_theme(theme); });
    section_label(interp_, frame, t("settings_thresholds_label"));
    build_thresholds(frame);
    build_keep_recent(frame);
    build_auto_clean(frame);
    section_label(interp_, frame, t("settings_exclusions_label"));
    build_exclusions(frame);

    auto save_row = card_frame(interp_, frame, "save_row");
    save_row.pack({"-side", "bottom", "-fill", "x", "-pady", tk::list({px(12), 0})});
    // The command holds a copy of the callback instead of this, so it doesn't touch the dialog
    // object itself. An empty callback makes the button do nothing.
    widgets_.save = std::make_unique<RoundButton>(
        interp_, save_row.path(), t("settings_save"),
        [save = actions_.save] {
            if (save)
                save();
        },
        dialog_window::button_style(380, 36, 10, COLOR_ACCENT(), COLOR_ACCENT_HOVER(),
                                    COLOR_TEXT()));
    widgets_.save->widget().pack({"-fill", "x"});
    // Empty until a save is refused; its one line is the save row's margin meanwhile.
    widgets_.problem = dialog_window::label(interp_, frame, "", COLOR_RED(), font(9));
    widgets_.problem.configure(
        {"-wraplength", px(DIALOG_WIDTH - 2 * CONTENT_PADX), "-justify", "left", "-anchor", "w"});
    // Packed to the bottom after the save row, so it lands directly above that row.
    widgets_.problem.pack({"-side", "bottom", "-fill", "x"});
}

// Choice refers to a button slot in widgets_, so assigning through the const parameters fills the
// dialog's own members. A chosen value that matches neither side leaves both buttons
// unhighlighted.
void SettingsDialog::build_choice_row(const std::string& parent, const std::string& chosen,
                                      const Choice& first, const Choice& second,
                                      const std::function<void(const std::string&)>& choose) {
    auto row = card_frame(interp_, parent, "choices");
    row.pack({"-fill", "x"});
    // The lambda copies choose and the value, since both parameters end with this call while the
    // button lives on.
    first.button = std::make_unique<RoundButton>(
        interp_, row.path(), t(first.text_key), [choose, value = first.value] { choose(value); },
        choice_style(chosen == first.value));
    first.button->widget().pack({"-side", "left"});
    second.button = std::make_unique<RoundButton>(
        interp_, row.path(), t(second.text_key), [choose, value = second.value] { choose(value); },
        choice_style(chosen == second.value));
    second.button->widget().pack({"-side", "left", "-padx", tk::list({px(8), 0})});
}

// Label and entry pairs share one grid row, in columns 0 to 3. The wider gap after the yellow
// entry, 20 against 8, sets the two pairs apart.
void SettingsDialog::build_thresholds(const std::string& parent) {
    auto row = card_frame(interp_, parent, "thresholds");
    row.pack({"-fill", "x"});
    auto label = [this, &row](const char* key) {
        return dialog_window::label(interp_, row.path(), t(key), COLOR_SUBTEXT(), font(9));
    };
    label("settings_threshold_yellow").grid({"-row", 0, "-column", 0, "-sticky", "w"});
    widgets_.yellow_entry =
        threshold_entry(interp_, row.path(), "yellow", pending_.threshold_yellow_text);
    widgets_.yellow_entry.grid({"-row", 0, "-column", 1, "-padx", tk::list({px(8), px(20)})});
    label("settings_threshold_red").grid({"-row", 0, "-column", 2, "-sticky", "w"});
    widgets_.red_entry = threshold_entry(interp_, row.path(), "red", pending_.threshold_red_text);
    widgets_.red_entry.grid({"-row", 0, "-column", 3, "-padx", tk::list({px(8), 0})});
}

void SettingsDialog::build_keep_recent(const std::string& parent) {
    widgets_.keep_recent_entry =
        build_entry_sentence(parent, "keep_recent", "settings_keep_recent_before",
                             pending_.keep_recent_text, "settings_keep_recent_after");
}

void SettingsDialog::build_auto_clean(const std::string& parent) {
    section_label(interp_, parent, t("settings_auto_clean_label"));
    auto row = card_frame(interp_, parent, "auto_clean");
    row.pack({"-fill", "x"});
    for (std::string_view period : AUTO_CLEAN_PERIODS) {
        // The value is both the tail of the catalogue key and what select_auto_clean stores in the
        // draft, so a new period needs a text under settings_auto_clean_ plus its name.
        const std::string value(period);
        auto button = std::make_unique<RoundButton>(
            interp_, row.path(), t("settings_auto_clean_" + value),
            [this, value] { select_auto_clean(value); },
            choice_style(pending_.auto_clean == value, PERIOD_WIDTH, 9));
        // The vector is still empty for the first button, which therefore gets no left gap and
        // lines up with the margin. This relies on the push_back coming after the packing.
        button->widget().pack({"-side", "left", "-padx",
                               tk::list({widgets_.auto_clean.empty() ? 0 : px(PERIOD_GAP), 0})});
        widgets_.auto_clean.push_back(std::move(button));
    }
    widgets_.low_space_entry =
        build_entry_sentence(parent, "low_space", "settings_low_space_before",
                             pending_.low_space_text, "settings_low_space_after");
    // For an administrator the note's handle stays empty, so code that uses it has to allow for
    // that.
    if (administrator_)
        return;
    // A task set up without administrator rights runs without them.
    widgets_.standard_user_note = dialog_window::label(
        interp_, parent, t("schedule_without_elevation"), COLOR_SUBTEXT(), font(8));
    widgets_.standard_user_note.configure(
        {"-wraplength", px(DIALOG_WIDTH - 2 * CONTENT_PADX), "-justify", "left", "-anchor", "w"});
    widgets_.standard_user_note.pack({"-fill", "x", "-pady", tk::list({px(LINE_GAP), 0})});
}

// Creates all three widgets first, measures what they ask for, and only then picks one of two grid
// layouts. Returns the entry, which the caller must keep in order to read the text later.
tk::Widget SettingsDialog::build_entry_sentence(const std::string& parent, const char* hint,
                                                const char* before_key, const std::string& text,
                                                const char* after_key) {
    // One sentence with the entry in it, in the thresholds' look.
    auto row = card_frame(interp_, parent, hint);
    row.pack({"-fill", "x", "-pady", tk::list({px(KEEP_RECENT_GAP), 0})});
    auto label = [this, &row](const char* key) {
        return dialog_window::label(interp_, row.path(), t(key), COLOR_SUBTEXT(), font(9));
    };
    tk::Widget before = label(before_key);
    tk::Widget entry = threshold_entry(interp_, row.path(), hint, text);
    tk::Widget after = label(after_key);
    auto width = [this](const tk::Widget& widget) {
        return interp_.winfo("reqwidth", widget.path());
    };
    // At 96 DPI the limit is 420 - 40 = 380. Words of 120 and 170 around an entry of 60 need 120 +
    // 8 + 60 + 8 + 170 = 366 and stay on one line; with 200 after the entry it is 396, and the
    // sentence breaks.
    const int one_line =
        width(before) + px(ENTRY_GAP) + width(entry) + px(ENTRY_GAP) + width(after);
    if (one_line <= px(DIALOG_WIDTH) - 2 * px(CONTENT_PADX)) {
        before.grid({"-row", 0, "-column", 0, "-sticky", "w"});
        entry.grid({"-row", 0, "-column", 1, "-padx", px(ENTRY_GAP)});
        after.grid({"-row", 0, "-column", 2, "-sticky", "w"});
        return entry;
    }
    // A sentence longer than the dialog is wide (the German one) goes on
    // over a second line, which starts with the entry.
    before.grid({"-row", 0, "-column", 0, "-columnspan", 2, "-sticky", "w"});
    // The words above span both columns. In column 0 alone they would make it as wide as
    // themselves and push the words after the entry far to the right.
    entry.grid({"-row", 1, "-column", 0, "-sticky", "w", "-pady", tk::list({px(LINE_GAP), 0})});
    after.grid({"-row", 1, "-column", 1, "-sticky", "w", "-padx", tk::list({px(ENTRY_GAP), 0}),
                "-pady", tk::list({px(LINE_GAP), 0})});
    return entry;
}

void SettingsDialog::build_exclusions(const std::string& parent) {
    auto list_frame = card_frame(interp_, parent, "list_frame");
    list_frame.pack({"-fill", "both", "-expand", 1});
    widgets_.exclusion_list =
        tk::Widget::create(interp_, "listbox", list_frame.path(), "exclusions",
                           {"-bg", COLOR_SECONDARY_BG(), "-fg", COLOR_TEXT(), "-selectbackground",
                            COLOR_ACCENT(), "-selectforeground", COLOR_TEXT(), "-relief", "flat",
                            "-highlightthickness", 0, "-bd", 0, "-font", font(9), "-height", 6});
    auto scrollbar = tk::Widget::create(
        interp_, "ttk::scrollbar", list_frame.path(), "exclusions_sb",
        {"-orient", "vertical", "-command", tk::list({widgets_.exclusion_list.path(), "yview"})});
    // List and scrollbar each need the other's path, so this half of the link can only be set once
    // both exist. The list reports its view to the scrollbar, and the scrollbar moves the list
    // through yview.
    widgets_.exclusion_list.configure({"-yscrollcommand", tk::list({scrollbar.path(), "set"})});
    for (const std::string& entry : pending_.exclusions)
        widgets_.exclusion_list.call("insert", {"end", entry});
    widgets_.exclusion_list.pack({"-side", "left", "-fill", "both", "-expand", 1});
    scrollbar.pack({"-side", "right", "-fill", "y"});

    auto buttons = card_frame(interp_, parent, "exclusion_buttons");
    buttons.pack({"-fill", "x", "-pady", tk::list({px(6), 0})});
    auto style = [](std::string fg) {
        return dialog_window::button_style(100, 28, 9, COLOR_SECONDARY_BG(),
                                           COLOR_SECONDARY_HOVER(), std::move(fg));
    };
    widgets_.add_folder = std::make_unique<RoundButton>(
        interp_, buttons.path(), t("settings_add_folder"), [this] { add_exclusion_folder(); },
        style(COLOR_ACCENT_LIGHT()));
    widgets_.add_folder->widget().pack({"-side", "left"});
    widgets_.add_file = std::make_unique<RoundButton>(
        interp_, buttons.path(), t("settings_add_file"), [this] { add_exclusion_file(); },
        style(COLOR_ACCENT_LIGHT()));
    widgets_.add_file->widget().pack({"-side", "left", "-padx", tk::list({8, 0})});
    widgets_.remove = std::make_unique<RoundButton>(
        interp_, buttons.path(), t("settings_remove_selected"), [this] { remove_exclusion(); },
        style(COLOR_RED()));
    widgets_.remove->widget().pack({"-side", "left", "-padx", tk::list({8, 0})});
}

// ------------------------------------------------------------------ session

void SettingsDialog::raise() {
    // Brings back a window that is iconified or behind others, and does nothing when none is open.
    // The grab comes after the deiconify, because Tk grants it only to a viewable window.
    if (!is_open())
        return;
    interp_.try_call({"wm", "deiconify", widgets_.window.path()});
    interp_.try_call({"raise", widgets_.window.path()});
    take_grab();
    interp_.try_call({"focus", "-force", widgets_.window.path()});
}

// The one way out for the window. Closing::asking stops at the confirmation if the draft differs
// from the settings in force, and closes straight away otherwise. Closing::at_once skips the
// question but doesn't discard the draft: the typed texts are still stored in pending_, which is
// what a rebuild relies on.
void SettingsDialog::close(Closing closing) {
    if (closing == Closing::asking && is_open() && widgets_.window.exists() &&
        has_unsaved_changes()) {
        show_unsaved_changes();
        return;
    }
    // The confirmation was created below this window, so it is taken down first, while its parent
    // is still there.
    confirmation_.reset();
    if (!is_open())
        return;
    // Closing the main window takes this one down with it, before the session
    // ends: then there is nothing left to read or destroy.
    if (!widgets_.window.exists()) {
        widgets_ = Widgets{};
        return;
    }
    // The texts the entries held go into the draft, which outlives the window.
    pending_ = pending();
    // The widgets' objects go with the window: a button may be running the
    // command that closes it, which is why it works on a copy of it.
    Widgets going = std::exchange(widgets_, Widgets{});
    // By now widgets_ is empty, so a handler that runs during the destruction can't reach the old
    // widgets through it. The button objects in going last until the function returns.
    dialog_window::destroy(interp_, going.window);
}

void SettingsDialog::take_grab() {
    if (is_open())
        interp_.try_call({"grab", "set", widgets_.window.path()});
}

// Lays the entries' current texts over a copy of the draft. With "10" in pending_ and "12" typed,
// the result has "12" while pending_ keeps "10" until the window closes. Choices and exclusions
// need no reading, being in pending_ already. Without a window the draft is returned as it stands.
// The texts are not validated here.
SettingsDraft SettingsDialog::pending() const {
    SettingsDraft draft = pending_;
    if (is_open() && widgets_.window.exists()) {
        draft.threshold_yellow_text = widgets_.yellow_entry.call("get");
        draft.threshold_red_text = widgets_.red_entry.call("get");
        draft.keep_recent_text = widgets_.keep_recent_entry.call("get");
        draft.low_space_text = widgets_.low_space_entry.call("get");
    }
    return draft;
}

bool SettingsDialog::has_unsaved_changes() const {
    SettingsDraft draft = pending();
    // The qualification is needed because this method hides the free function of the same name. It
    // is given the result of pending(), since pending_ alone would miss what has been typed since
    // the window opened.
    return tidora::has_unsaved_changes(in_force_, draft, draft.threshold_yellow_text,
                                       draft.threshold_red_text, draft.keep_recent_text);
}

// ------------------------------------------------------------------ choices

void SettingsDialog::select_language(const std::string& language) {
    // The draft must change before the rebuild, which sets up the new buttons from it; the other
    // way round, the old choice would stay highlighted.
    pending_.language = language;
    reopen_preserving_entries();
}

void SettingsDialog::select_theme(const std::string& theme) {
    pending_.theme = theme;
    reopen_preserving_entries();
}

void SettingsDialog::select_auto_clean(const std::string& period) {
    pending_.auto_clean = period;
    reopen_preserving_entries();
}

void SettingsDialog::show_problem(const std::string& message) {
    if (!is_open() || !widgets_.window.exists())
        return;
    widgets_.problem.configure({"-text", message});
    // A message over several lines makes the dialog taller rather than
    // squeezing the rows above it.
    interp_.update_idletasks();
    const std::string& window = widgets_.window.path();
    // centre_over gave the window an explicit size, after which Tk no longer fits it to its
    // content, so the growth is done by hand. A window 600 high that now asks for 630 becomes 630;
    // a shorter message never shrinks it. The geometry text names no position, so the window stays
    // where it is.
    const int wanted = interp_.winfo("reqheight", window);
    if (wanted > interp_.winfo("height", window))
        interp_.call(
            {"wm", "geometry", window,
             std::to_string(interp_.winfo("width", window)) + "x" + std::to_string(wanted)});
}

void SettingsDialog::reopen_preserving_entries() {
    // A choice made from the keyboard keeps the focus on its place in the
    // new dialog, so that Tab goes on from there.
    const std::string focused = interp_.try_call({"focus"});
    // Taken before the closing, as focus_order needs the live buttons. Afterwards only the
    // position found in it is used.
    const std::vector<tk::Widget> before = is_open() ? focus_order() : std::vector<tk::Widget>{};
    const auto at = std::find_if(before.begin(), before.end(), [&](const tk::Widget& widget) {
        return widget.path() == focused;
    });
    // Closing keeps the entries' texts in the draft; the new dialog shows them.
    close(Closing::at_once);
    open_settings_dialog();
    // With the focus on the red threshold, index 5, the new window's entry at index 5 gets it. If
    // none of the listed widgets had the focus, it stays where showing the dialog put it.
    if (at != before.end())
        interp_.try_call({"focus", focus_order().at(at - before.begin()).path()});
}

// ------------------------------------------------------------------ exclusions

void SettingsDialog::add_exclusion_folder() {
    add_exclusion("tk_chooseDirectory");
}

void SettingsDialog::add_exclusion_file() {
    add_exclusion("tk_getOpenFile");
}

void SettingsDialog::add_exclusion(const char* chooser) {
    std::string path = interp_.call({chooser, "-parent", widgets_.window.path()});
    // Tk's choosers return an empty string when the user cancels.
    if (path.empty())
        return;
    // An entry that could never match would keep nothing while looking as
    // if it did: it is refused with a warning, as a bad threshold is.
    if (!usable_exclusion(path)) {
        if (actions_.log)
            actions_.log(t("settings_exclusion_refused", {{"path", path}}), "warn");
        return;
    }
    // Only the exact same text counts as present: another case or other
    // separators make a second entry, which the exclusion rule treats alike.
    if (std::find(pending_.exclusions.begin(), pending_.exclusions.end(), path) !=
        pending_.exclusions.end())
        return;
    // Draft and list box are changed together: the draft is what gets compared and kept, the list
    // box only shows it.
    pending_.exclusions.push_back(path);
    widgets_.exclusion_list.call("insert", {"end", path});
}

void SettingsDialog::remove_exclusion() {
    // Gives row numbers in ascending order, and nothing when no row is selected, in which case the
    // loop doesn't run.
    std::vector<std::string> selected =
        interp_.call_list({widgets_.exclusion_list.path(), "curselection"});
    // From the last to the first, so the indices still to come stay valid.
    for (auto index = selected.rbegin(); index != selected.rend(); ++index) {
        std::string text = widgets_.exclusion_list.call("get", {*index});
        // The draft's entry is found by its text rather than by the row number, so the two lists
        // needn't agree on positions. The text has to be read before the row is deleted below.
        auto found = std::find(pending_.exclusions.begin(), pending_.exclusions.end(), text);
        if (found != pending_.exclusions.end())
            pending_.exclusions.erase(found);
        widgets_.exclusion_list.call("delete", {*index});
    }
}

// ------------------------------------------------------------------ the confirmation

void SettingsDialog::show_unsaved_changes() {
    // A second request to close, such as another click on the close button, leaves the open
    // question in place.
    if (confirmation_)
        return;
    // Each outcome ends the confirmation first, then does its part.
    auto after_closing_confirmation = [this](std::function<void()> then) {
        return [this, then = std::move(then)] {
            close_confirmation();
            if (then)
                then();
        };
    };
    // The outcomes in order: save, close without saving, and return to the dialog. The first
    // leaves closing the dialog to the save callback, so a refused save can keep it open. The
    // second uses Closing::at_once, because Closing::asking would find the same changes and put
    // the question again.
    confirmation_ = std::make_unique<UnsavedChangesPopup>(
        interp_, widgets_.window.path(),
        UnsavedChangesActions{
            after_closing_confirmation([this] {
                if (actions_.save)
                    actions_.save();
            }),
            after_closing_confirmation([this] { close(Closing::at_once); }),
            after_closing_confirmation(nullptr),
        });
}

void SettingsDialog::close_confirmation() {
    confirmation_.reset();
    // Back to the dialog, with the grab, so the main window stays out of
    // reach while a draft is open.
    take_grab();
}

} // namespace tidora
