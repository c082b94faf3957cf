/*
 * Builds the main window's widget tree through Tcl/Tk calls and then updates it as the controller
 * reports results. The constructor sets the ttk styles, then build_layout creates each section in
 * packing order under a single outer frame, storing in widgets_ the handles that later calls need.
 * Clicks travel outward through the callbacks in actions_, while results come back in through the
 * show_, step_ and hide_ methods, which change widgets already on screen. The destructor removes
 * the outer frame and everything in it, so that a window can be torn down and built anew in the
 * same interpreter.
 */
#include "window/main_window.h"

#include <algorithm>
#include <charconv>

#include "core/app_constants.h"
#include "core/messages.h"
#include "core/theme.h"
#include "widgets/look.h"

namespace tidora {
namespace {

// Fixed Tcl variable names: a rebuilt window sets the same variables again, and two windows in one
// interpreter would share them.
constexpr const char* PROGRESS_VAR = "tidora_progress";
constexpr const char* STATUS_VAR = "tidora_status";
// ttk drops the part before the first dot to find what is not set here, so this style still gets
// its layout from Horizontal.TProgressbar. It has to go with a horizontal bar.
constexpr const char* PROGRESS_STYLE = "Cleaner.Horizontal.TProgressbar";
// Sizes here are in pixels of a 96-DPI screen: each goes through px().
constexpr int LIST_HEIGHT = CATEGORY_LIST_HEIGHT;
// clam's scroll bars are this wide, and its progress bar this plus 4 tall.
constexpr int BAR_ARROW_SIZE = 14;
// The delta <MouseWheel> reports for one notch. It is also the delta passed on for the X11 wheel
// buttons, so that both routes share on_list_wheel.
constexpr int WHEEL_NOTCH = 120;

// The colours are read at each call, so a button built after a theme switch takes the new theme's.
// Width and height are handed over unscaled, as 96-DPI numbers.
RoundButtonStyle secondary_button(int width, int height, int font_size) {
    RoundButtonStyle style;
    style.bg = COLOR_SECONDARY_BG();
    style.hover = COLOR_SECONDARY_HOVER();
    style.fg = COLOR_ACCENT_LIGHT();
    style.width = width;
    style.height = height;
    style.font_size = font_size;
    return style;
}

// outer_bg is the page colour the card sits on. With auto_height off the caller has to settle the
// height: the badge and the details list set it on the canvas, and the log card is stretched by
// the packer.
RoundedCardStyle card_style(int radius, bool auto_height, bool bordered = true) {
    RoundedCardStyle style;
    style.outer_bg = COLOR_BG();
    if (bordered)
        style.border_color = COLOR_BORDER();
    style.radius = radius;
    style.auto_height = auto_height;
    return style;
}

// Runs a window action where the controller gave one.
template <typename Action, typename... Args> void run(const Action& action, Args... args) {
    if (action)
        action(args...);
}

} // namespace

// The actions are stored before anything is built, because build_layout already calls two of them,
// build_title_bar and log, while the constructor is still running.
MainWindow::MainWindow(tk::Interp& interp, MainWindowActions actions,
                       const MainWindowContent& content, std::uint64_t& log_flash_counter)
    : interp_(interp), actions_(std::move(actions)), log_flash_counter_(log_flash_counter) {
    // Styles come before widgets, which refer to them by name.
    setup_styles();
    build_layout(content);
}

MainWindow::~MainWindow() {
    // Timers and bindings of the layout call back into this object: take the
    // widgets down with it.
    unwire_keyboard();
    // Destroying the outer frame destroys all its descendants in Tk, so one path is enough. The
    // title bar made by the controller's action is not covered unless it lives inside this frame.
    if (widgets_.outer)
        interp_.try_call({"destroy", widgets_.outer.path()});
}

// The theme has to be chosen first: ttk stores style settings in the theme current at the time, so
// anything configured earlier would stay behind in the old one.
void MainWindow::setup_styles() {
    // Without "clam" the styles go onto whatever theme is in force.
    interp_.try_call({"ttk::style", "theme", "use", "clam"});

    // Builds one command from a style name and its options, for example ttk::style configure
    // TFrame -background followed by the colour.
    auto configure = [this](const char* style, std::initializer_list<tk::Word> options) {
        tk::Words words{"ttk::style", "configure", style};
        words.insert(words.end(), options.begin(), options.end());
        interp_.call(words);
    };
    configure("TFrame", {"-background", COLOR_BG()});
    configure("Card.TFrame", {"-background", COLOR_CARD()});
    configure("Header.TLabel",
              {"-background", COLOR_BG(), "-foreground", COLOR_TEXT(), "-font", font(18, true)});
    configure("SubHeader.TLabel",
              {"-background", COLOR_BG(), "-foreground", COLOR_SUBTEXT(), "-font", font(10)});
    configure("SectionTitle.TLabel",
              {"-background", COLOR_BG(), "-foreground", COLOR_TEXT(), "-font", font(11, true)});
    configure("CardSub.TLabel",
              {"-background", COLOR_CARD(), "-foreground", COLOR_SUBTEXT(), "-font", font(9)});
    configure("Overall.TLabel",
              {"-background", COLOR_CARD(), "-foreground", COLOR_TEXT(), "-font", font(13, true)});
    configure("Footer.TLabel",
              {"-background", COLOR_BG(), "-foreground", COLOR_SUBTEXT(), "-font", font(8)});
    configure("Vertical.TScrollbar",
              {"-background", COLOR_SECONDARY_BG(), "-troughcolor", COLOR_CARD(), "-bordercolor",
               COLOR_CARD(), "-arrowcolor", COLOR_SUBTEXT(), "-relief", "flat", "-arrowsize",
               interp_.px(BAR_ARROW_SIZE)});
    // A map entry overrides the configured background only in the named state, here while the
    // pointer is over the bar; otherwise the colour set above applies.
    interp_.call({"ttk::style", "map", "Vertical.TScrollbar", "-background",
                  tk::list({"active", COLOR_SECONDARY_HOVER()})});
    // clam draws a bevel from the light and dark colours, so giving both the accent colour makes
    // the filled part look flat.
    configure(PROGRESS_STYLE,
              {"-background", COLOR_ACCENT(), "-troughcolor", COLOR_CARD(), "-bordercolor",
               COLOR_CARD(), "-lightcolor", COLOR_ACCENT(), "-darkcolor", COLOR_ACCENT(),
               "-arrowsize", interp_.px(BAR_ARROW_SIZE)});
}

// The order of the calls is the order on screen: sections are packed from the top down, except the
// footer. Moving a call moves its section and changes which one loses space first in a small
// window.
void MainWindow::build_layout(const MainWindowContent& content) {
    // Runs before the outer frame is packed, so anything it packs into the main window gets its
    // space first.
    if (actions_.build_title_bar)
        actions_.build_title_bar();

    // ttk reads the padding as left, top, right, bottom.
    widgets_.outer = tk::Widget::create(
        interp_, "ttk::frame", ".", "outer",
        {"-style", "TFrame", "-padding", tk::list({px(18), px(16), px(18), px(12)})});
    widgets_.outer.pack({"-fill", "both", "-expand", 1});
    const std::string& outer = widgets_.outer.path();
    build_header(outer, content.admin);
    build_overall_card(outer);
    build_details(outer, content);
    build_actions(outer);
    // The footer claims the bottom edge before the log is packed, so the log
    // card ends above it and takes whatever height is left.
    build_footer(outer);
    build_log_section(outer);
    // These calls come after every build step, so the widgets they may look up in widgets_ are all
    // in place.
    fit_labels();
    wire_height_fit();
    wire_keyboard(content);

    // The first log line waits until the log pane exists. It is still sent from inside the
    // constructor, so the action must not count on its owner already holding the finished window.
    if (actions_.log)
        actions_.log(t(content.admin ? "log_started_admin" : "log_started_std"), "info");
}

// Name, version badge and settings button; the mode; the lifetime total.
void MainWindow::build_header(const std::string& parent, bool admin) {
    auto header = tk::Widget::create(interp_, "ttk::frame", parent, "header", {"-style", "TFrame"});
    header.pack({"-fill", "x"});
    auto title_row =
        tk::Widget::create(interp_, "ttk::frame", header.path(), "title_row", {"-style", "TFrame"});
    title_row.pack({"-fill", "x", "-anchor", "w"});
    auto title = tk::Widget::create(interp_, "ttk::label", title_row.path(), "title",
                                    {"-text", t("app_title"), "-style", "Header.TLabel"});
    title.pack({"-side", "left"});

    RoundedCardStyle badge_style = card_style(8, false, false);
    widgets_.version_badge =
        std::make_unique<RoundedCard>(interp_, title_row.path(), COLOR_SECONDARY_BG(), badge_style);
    // With auto_height off the badge gets a fixed size here; a much longer version text would need
    // a larger width.
    widgets_.version_badge->canvas.configure({"-height", px(22), "-width", px(52)});
    widgets_.version_badge->widget().pack(
        {"-side", "left", "-padx", tk::list({px(10), 0}), "-pady", tk::list({px(6), 0})});
    auto version =
        tk::Widget::create(interp_, "label", widgets_.version_badge->inner.path(), "version",
                           {"-text", "v" + std::string(APP_VERSION), "-bg", COLOR_SECONDARY_BG(),
                            "-fg", COLOR_ACCENT_LIGHT(), "-font", font(9, true)});
    version.pack({"-padx", px(6), "-pady", px(1)});

    // The lambda reads actions_ when clicked, not when built, and an empty action makes the click
    // do nothing.
    widgets_.settings_button = std::make_unique<RoundButton>(
        interp_, title_row.path(), "⚙", [this] { run(actions_.open_settings); },
        secondary_button(32, 28, 12));
    widgets_.settings_button->widget().pack({"-side", "right", "-padx", tk::list({0, px(2)})});

    // The inner t() translates the mode name, which is then filled into the translated subtitle as
    // its "mode" value. The mode is written only here, so a change of it needs a rebuild.
    widgets_.subtitle = tk::Widget::create(
        interp_, "ttk::label", header.path(), "subtitle",
        {"-text", t("subtitle", {{"mode", t(admin ? "mode_admin" : "mode_standard")}}), "-style",
         "SubHeader.TLabel", "-anchor", "w"});
    widgets_.subtitle.pack({"-anchor", "w", "-fill", "x", "-pady", tk::list({px(2), 0})});
    // Empty until show_lifetime supplies the total.
    widgets_.lifetime_label =
        tk::Widget::create(interp_, "ttk::label", header.path(), "lifetime",
                           {"-text", "", "-style", "SubHeader.TLabel", "-anchor", "w"});
    widgets_.lifetime_label.pack({"-anchor", "w", "-fill", "x", "-pady", tk::list({px(2), 0})});
}

// The dot with the verdict and the line below it; "checking" until a scan reports.
void MainWindow::build_overall_card(const std::string& parent) {
    widgets_.overall_card =
        std::make_unique<RoundedCard>(interp_, parent, COLOR_CARD(), card_style(16, true));
    widgets_.overall_card->widget().pack({"-fill", "x", "-pady", tk::list({px(14), px(10)})});
    auto body = tk::Widget::create(interp_, "frame", widgets_.overall_card->inner.path(), "overall",
                                   {"-bg", COLOR_CARD()});
    body.pack({"-fill", "x", "-padx", px(16), "-pady", px(14)});
    // Column 1 takes all the spare width, which lets the two "we" labels stretch while the dot's
    // column keeps its size.
    interp_.call({"grid", "columnconfigure", body.path(), 1, "-weight", 1});
    widgets_.overall_canvas =
        tk::Widget::create(interp_, "canvas", body.path(), "dot",
                           {"-width", px(22), "-height", px(22), "-bg", COLOR_CARD(),
                            "-highlightthickness", 0, "-bd", 0});
    // Spanning both rows centres the dot beside the two lines of text.
    widgets_.overall_canvas.grid(
        {"-row", 0, "-column", 0, "-rowspan", 2, "-padx", tk::list({0, px(12)})});
    // "create" returns the canvas item's id, which animate_overall_dot needs to recolour the dot.
    // The oval runs from 1 to 21 in a canvas 22 wide, leaving a pixel at the edge before scaling.
    widgets_.overall_dot = widgets_.overall_canvas.call(
        "create", {"oval", px(1), px(1), px(21), px(21), "-fill", COLOR_GREY(), "-outline", ""});
    widgets_.overall_title = tk::Widget::create(
        interp_, "ttk::label", body.path(), "verdict",
        {"-text", t("overall_checking"), "-style", "Overall.TLabel", "-anchor", "w"});
    widgets_.overall_title.grid({"-row", 0, "-column", 1, "-sticky", "we"});
    widgets_.overall_sub =
        tk::Widget::create(interp_, "ttk::label", body.path(), "verdict_sub",
                           {"-text", "", "-style", "CardSub.TLabel", "-anchor", "w"});
    widgets_.overall_sub.grid({"-row", 1, "-column", 1, "-sticky", "we"});
}

// The "Details" heading with the select buttons, and the scrollable list of rows.
void MainWindow::build_details(const std::string& parent, const MainWindowContent& content) {
    // Select-none is packed first so it closes the row at the right.
    auto heading =
        tk::Widget::create(interp_, "ttk::frame", parent, "details_header", {"-style", "TFrame"});
    heading.pack({"-fill", "x", "-pady", tk::list({px(4), px(6)})});
    auto label = tk::Widget::create(interp_, "ttk::label", heading.path(), "details",
                                    {"-text", t("details_label"), "-style", "SectionTitle.TLabel"});
    label.pack({"-side", "left"});
    widgets_.select_none_button = std::make_unique<RoundButton>(
        interp_, heading.path(), t("select_none"),
        [this] { run(actions_.set_all_selected, false); }, secondary_button(110, 26, 9));
    widgets_.select_none_button->widget().pack({"-side", "right", "-padx", tk::list({px(6), 0})});
    widgets_.select_all_button = std::make_unique<RoundButton>(
        interp_, heading.path(), t("select_all"), [this] { run(actions_.set_all_selected, true); },
        secondary_button(110, 26, 9));
    widgets_.select_all_button->widget().pack({"-side", "right"});

    // A fixed-height card whose canvas scrolls the rows.
    widgets_.detail_card =
        std::make_unique<RoundedCard>(interp_, parent, COLOR_CARD(), card_style(16, false));
    // Filled sideways but not expanded, so extra window height goes to the log card and not to the
    // list.
    widgets_.detail_card->widget().pack({"-fill", "x"});
    widgets_.detail_card->canvas.configure({"-height", px(LIST_HEIGHT)});
    const std::string& card = widgets_.detail_card->inner.path();
    widgets_.list_canvas = tk::Widget::create(
        interp_, "canvas", card, "list",
        {"-bg", COLOR_CARD(), "-highlightthickness", 0, "-bd", 0, "-height", px(LIST_HEIGHT)});
    widgets_.list_scrollbar = tk::Widget::create(
        interp_, "ttk::scrollbar", card, "list_sb",
        {"-orient", "vertical", "-command", tk::list({widgets_.list_canvas.path(), "yview"})});
    // The rows live in a frame that is a child of the canvas and is shown as a canvas window item.
    // Packing it straight into the card would leave the canvas nothing to scroll.
    widgets_.detail_inner = tk::Widget::create(interp_, "frame", widgets_.list_canvas.path(),
                                               "rows", {"-bg", COLOR_CARD()});
    widgets_.detail_window = widgets_.list_canvas.call(
        "create", {"window", 0, 0, "-window", widgets_.detail_inner.path(), "-anchor", "nw"});
    // Has to follow the creation of the canvas, the scrollbar, the rows frame and its window item,
    // because the bindings copy the canvas handle and the item id as they are now.
    wire_scrollable_list();
    widgets_.list_canvas.pack({"-side", "left", "-fill", "both", "-expand", 1, "-padx",
                               tk::list({px(6), 0}), "-pady", px(LIST_MARGIN)});
    widgets_.list_scrollbar.pack(
        {"-side", "right", "-fill", "y", "-pady", px(LIST_MARGIN), "-padx", tk::list({0, px(4)})});

    for (const Category& category : content.categories) {
        std::optional<std::string> note;
        std::optional<std::string> note_color;
        // A note with an empty text key counts as no note. Text and colour are set together, so a
        // row gets both or neither.
        if (category.note && !category.note->text_key.empty()) {
            note = t(category.note->text_key);
            note_color = level_color(category.note->level);
        }
        // Every category needs an entry in selection_variables: at() on a standard map throws for
        // a missing key instead of adding one.
        auto row = std::make_unique<CategoryRow>(
            interp_, widgets_.detail_inner.path(), t(category.label_key),
            content.selection_variables.at(category.key), note, note_color);
        row->widget().pack({"-fill", "x", "-padx", px(4), "-pady", px(ROW_GAP)});
        // show_category finds rows by this key, so keys must be unique; a second row under the
        // same key would replace and free the first.
        widgets_.category_rows[category.key] = std::move(row);
    }
}

// "Clean now" and "Refresh", and the progress bar below them, always on screen.
void MainWindow::build_actions(const std::string& parent) {
    auto row = tk::Widget::create(interp_, "ttk::frame", parent, "actions", {"-style", "TFrame"});
    row.pack({"-fill", "x", "-pady", tk::list({px(8), px(6)})});
    RoundButtonStyle clean_style;
    clean_style.width = 220;
    clean_style.height = 46;
    clean_style.font_size = 12;
    widgets_.clean_button = std::make_unique<RoundButton>(
        interp_, row.path(), t("btn_clean"), [this] { run(actions_.clean); }, clean_style);
    widgets_.clean_button->widget().pack({"-side", "left"});
    widgets_.rescan_button = std::make_unique<RoundButton>(
        interp_, row.path(), t("btn_rescan"), [this] { run(actions_.rescan); },
        secondary_button(130, 46, 10));
    widgets_.rescan_button->widget().pack({"-side", "left", "-padx", tk::list({px(10), 0})});

    widgets_.progress_var = PROGRESS_VAR;
    // Set before the bar is linked to the variable, so that a value left by an earlier window does
    // not show.
    interp_.set_var(widgets_.progress_var, 0.0);
    // The maximum of 100 only holds until show_progress puts the number of steps in its place.
    widgets_.progress_bar =
        tk::Widget::create(interp_, "ttk::progressbar", parent, "progress",
                           {"-style", PROGRESS_STYLE, "-orient", "horizontal", "-mode",
                            "determinate", "-variable", widgets_.progress_var, "-maximum", 100});
    widgets_.progress_bar.pack({"-fill", "x", "-pady", tk::list({0, px(8)})});
}

// The status line and our notice.
void MainWindow::build_footer(const std::string& parent) {
    widgets_.footer =
        tk::Widget::create(interp_, "ttk::frame", parent, "footer", {"-style", "TFrame"});
    widgets_.footer.pack({"-side", "bottom", "-fill", "x", "-pady", tk::list({px(8), 0})});
    widgets_.status_var = STATUS_VAR;
    interp_.set_var(widgets_.status_var, t("status_ready"));
    // The notice is packed first, so a long status line is what gives way.
    auto notice = tk::Widget::create(interp_, "ttk::label", widgets_.footer.path(), "notice",
                                     {"-text", COPYRIGHT_TEXT, "-style", "Footer.TLabel"});
    notice.pack({"-side", "right"});
    // The label has its own -text and is not linked to status_var, so show_status has to update
    // both.
    widgets_.status_label =
        tk::Widget::create(interp_, "ttk::label", widgets_.footer.path(), "status",
                           {"-text", t("status_ready"), "-style", "Footer.TLabel", "-anchor", "w"});
    widgets_.status_label.pack({"-side", "left", "-fill", "x", "-expand", 1});
}

// The "Log" title and the card holding the log pane, taking the height left.
void MainWindow::build_log_section(const std::string& parent) {
    auto title = tk::Widget::create(interp_, "ttk::label", parent, "log_title",
                                    {"-text", t("log_title"), "-style", "SectionTitle.TLabel"});
    title.pack({"-anchor", "w", "-pady", tk::list({px(10), px(4)})});
    widgets_.log_frame =
        std::make_unique<RoundedCard>(interp_, parent, COLOR_LOG_BG(), card_style(14, false));
    // The only child of the outer frame packed with -expand, which is why all the leftover height
    // ends up here.
    widgets_.log_frame->widget().pack({"-fill", "both", "-expand", 1});
    build_log_pane(widgets_.log_frame->inner.path());
}

// Sizes flow both ways: the canvas's width sets the width of the rows frame, and the resulting
// height of the rows sets the canvas's scroll region. Each has its own <Configure> binding, so
// neither follows if one is removed.
void MainWindow::wire_scrollable_list() {
    tk::Widget canvas = widgets_.list_canvas;
    std::string item = widgets_.detail_window;

    // Fires whenever the rows frame changes size, for instance as rows are packed into it. The
    // bounding box of all items then becomes the scrollable area; without this the list could not
    // reach rows below the visible part.
    widgets_.detail_inner.bind("<Configure>", [canvas](const tk::Args&) {
        canvas.configure(
            {"-scrollregion", tk::Word(canvas.interp().call_list({canvas.path(), "bbox", "all"}))});
    });
    // The canvas tells the scrollbar where the view is, while the scrollbar's own -command moves
    // the canvas. Both links are needed for the two to agree.
    widgets_.list_canvas.configure(
        {"-yscrollcommand", tk::list({widgets_.list_scrollbar.path(), "set"})});
    // A canvas does not stretch its window items, so the new width, which Tk puts in for %w, is
    // passed on to the item by hand. Rows packed with -fill x then span the list.
    widgets_.list_canvas.bind("<Configure>",
                              [canvas, item](const tk::Args& args) {
                                  if (!args.empty())
                                      canvas.call("itemconfigure", {item, "-width", args[0]});
                              },
                              {"%w"});

    // The wheel binding is application-wide only while the pointer is over the
    // list, so the wheel scrolls the list wherever the focus is.
    std::string on_wheel = widgets_.list_canvas.command([this](const tk::Args& args) {
        if (args.empty())
            return;
        int delta = 0;
        const std::string& text = args[0];
        // Text that is not a number, or does not fit an int, is ignored, so the list stays where
        // it is.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), delta);
        if (error != std::errc())
            return;
        on_list_wheel(delta);
    });
    // X11 reports the wheel as buttons 4 and 5 rather than <MouseWheel>.
    const std::vector<std::pair<const char*, tk::Word>> bindings{
        {"<MouseWheel>", tk::list({on_wheel, "%D"})},
        {"<Button-4>", tk::list({on_wheel, WHEEL_NOTCH})},
        {"<Button-5>", tk::list({on_wheel, -WHEEL_NOTCH})},
    };
    // The three handlers below capture the interpreter and copies of the scripts rather than this
    // window; only the wheel command itself reaches back into the object.
    tk::Interp& interp = interp_;
    widgets_.list_canvas.bind("<Enter>", [&interp, bindings](const tk::Args&) {
        for (const auto& [sequence, script] : bindings)
            interp.call({"bind", "all", sequence, script});
    });
    // Tk does not run this binding when the pointer merely moves onto a row, since rows are
    // descendants of the canvas. Moving to the scrollbar, a sibling, does end wheel scrolling.
    widgets_.list_canvas.bind("<Leave>", [&interp, bindings](const tk::Args&) {
        for (const auto& [sequence, script] : bindings)
            interp.call({"bind", "all", sequence, ""});
    });
    // A rebuild may destroy the list under the pointer, with no <Leave>; the
    // bindings would then call a command that is gone.
    widgets_.list_canvas.bind("<Destroy>", [&interp, bindings, on_wheel](const tk::Args&) {
        for (const auto& [sequence, script] : bindings) {
            // Clears a binding only if its script contains this list's command, so bindings a
            // newer list has already put in place are left alone.
            if (interp.try_call({"bind", "all", sequence}).find(on_wheel) != std::string::npos)
                interp.try_call({"bind", "all", sequence, ""});
        }
    });
}

// The sign is turned round because a positive delta means rolling away from the user, which moves
// the view up. So 120 gives -1 unit, -240 gives 2, and 60 gives 0 and is dropped; the remainder is
// not carried over to the next event.
void MainWindow::on_list_wheel(int delta) {
    // Whole notches only, truncated toward zero: a fine-grained touchpad
    // report below one notch does not move the list.
    int units = -delta / WHEEL_NOTCH;
    if (units == 0 || !widgets_.list_canvas)
        return;
    widgets_.list_canvas.call("yview", {"scroll", units, "units"});
}

// ------------------------------------------------------------------ operations

void MainWindow::show_category(const std::string& key, Level level, const std::string& size_text) {
    // Uses find() so that a key with no row is ignored; operator[] would add an empty pointer, and
    // the call below would then go through it.
    auto row = widgets_.category_rows.find(key);
    if (row == widgets_.category_rows.end())
        return;
    row->second->set_status(level_color(level), size_text);
}

// The texts change at once, while the dot fades to the level's colour over several timer steps.
void MainWindow::show_overall(Level level, const std::string& title, const std::string& sub) {
    animate_overall_dot(level_color(level));
    show_fitted(widgets_.overall_title, title);
    show_fitted(widgets_.overall_sub, sub);
}

// The variable keeps the text as given, while the label is set through show_fitted. Setting only
// the variable would leave the old text on screen.
void MainWindow::show_status(const std::string& text) {
    interp_.set_var(widgets_.status_var, text);
    show_fitted(widgets_.status_label, text);
}

void MainWindow::show_lifetime(const std::string& text) {
    show_fitted(widgets_.lifetime_label, text);
}

// Covers the clean and rescan buttons only; the settings and select buttons stay usable.
void MainWindow::set_buttons_enabled(bool enabled) {
    widgets_.clean_button->set_enabled(enabled);
    widgets_.rescan_button->set_enabled(enabled);
}

// Starts a run of count steps. The value goes back to 0 before the maximum changes, so the old
// value is never measured against the new scale. A count of 0 or less becomes a maximum of 1,
// which keeps the range above zero.
void MainWindow::show_progress(std::int64_t count) {
    interp_.set_var(widgets_.progress_var, 0);
    widgets_.progress_bar.configure(
        {"-maximum", static_cast<long long>(std::max<std::int64_t>(1, count))});
}

// Takes the position reached, not an increment: after show_progress(12), a value of 3 fills a
// quarter of the bar.
void MainWindow::step_progress(std::int64_t value) {
    interp_.set_var(widgets_.progress_var, static_cast<long long>(value));
}

// The bar stays in place, empty.
void MainWindow::hide_progress() {
    // Only the value is reset; the maximum stays at the last count until the next show_progress.
    interp_.set_var(widgets_.progress_var, 0);
}

// The new colour is reached in steps separated by delay, so the call returns before the dot has
// its final colour. With no canvas it does nothing.
void MainWindow::animate_overall_dot(const std::string& target_color, int steps, int delay) {
    // The fade's steps are owned by the canvas: a fade still running when the
    // window is rebuilt simply ends.
    if (widgets_.overall_canvas)
        fade_item_fill(widgets_.overall_canvas, widgets_.overall_dot, target_color, steps, delay);
}

} // namespace tidora
