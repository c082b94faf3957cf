#include "window/main_window.h"

#include <charconv>

#include "core/app_constants.h"
#include "core/messages.h"
#include "core/theme.h"

namespace tidora {
namespace {

constexpr const char* PROGRESS_VAR = "tidora_progress";
constexpr const char* STATUS_VAR = "tidora_status";
constexpr const char* PROGRESS_STYLE = "Cleaner.Horizontal.TProgressbar";
constexpr int LIST_HEIGHT = 252;
constexpr int WHEEL_NOTCH = 120;

tk::Word font(int size, bool bold = false) {
    if (bold)
        return tk::list({FONT_FAMILY, size, "bold"});
    return tk::list({FONT_FAMILY, size});
}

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

RoundedCardStyle card_style(int radius, bool auto_height, bool bordered = true) {
    RoundedCardStyle style;
    style.outer_bg = COLOR_BG();
    if (bordered)
        style.border_color = COLOR_BORDER();
    style.radius = radius;
    style.auto_height = auto_height;
    return style;
}

// One step of the overall dot's fade; the next step is a timer owned by the
// canvas, so a fade still running when the window is rebuilt simply ends.
void fade_dot_step(const tk::Widget& canvas, const std::string& item, const std::string& from,
                   const std::string& to, int steps, int delay, int step) {
    canvas.call("itemconfigure",
                {item, "-fill", _lerp_color(from, to, static_cast<double>(step) / steps)});
    if (step >= steps)
        return;
    canvas.after(delay, [canvas, item, from, to, steps, delay, step] {
        fade_dot_step(canvas, item, from, to, steps, delay, step + 1);
    });
}

} // namespace

MainWindow::MainWindow(tk::Interp& interp, MainWindowActions actions,
                       std::uint64_t& log_flash_counter)
    : tk_(interp), actions_(std::move(actions)), log_flash_counter_(log_flash_counter) {}

MainWindow::~MainWindow() {
    // Timers and bindings of the layout call back into this object: take the
    // widgets down with it.
    if (outer)
        outer.destroy();
}

void MainWindow::_setup_styles() {
    // Without "clam" the styles go onto whatever theme is in force.
    tk_.try_call({"ttk::style", "theme", "use", "clam"});

    auto configure = [this](const char* style, std::initializer_list<tk::Word> options) {
        tk::Words words{"ttk::style", "configure", style};
        words.insert(words.end(), options.begin(), options.end());
        tk_.call(words);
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
               COLOR_CARD(), "-arrowcolor", COLOR_SUBTEXT(), "-relief", "flat"});
    tk_.call({"ttk::style", "map", "Vertical.TScrollbar", "-background",
              tk::list({"active", COLOR_SECONDARY_HOVER()})});
}

void MainWindow::_build_ui(const std::vector<Category>& categories,
                           const std::map<std::string, std::string>& selection_vars, bool admin) {
    if (actions_.build_titlebar)
        actions_.build_titlebar();

    outer = tk::Widget::create(tk_, "ttk::frame", ".", "outer",
                               {"-style", "TFrame", "-padding", tk::list({18, 16, 18, 12})});
    outer.pack({"-fill", "both", "-expand", 1});

    // Header: name, version badge and settings button; subtitle; lifetime total.
    auto header =
        tk::Widget::create(tk_, "ttk::frame", outer.path(), "header", {"-style", "TFrame"});
    header.pack({"-fill", "x"});
    auto title_row =
        tk::Widget::create(tk_, "ttk::frame", header.path(), "title_row", {"-style", "TFrame"});
    title_row.pack({"-fill", "x", "-anchor", "w"});
    auto title = tk::Widget::create(tk_, "ttk::label", title_row.path(), "title",
                                    {"-text", t("app_title"), "-style", "Header.TLabel"});
    title.pack({"-side", "left"});

    RoundedCardStyle badge_style = card_style(8, false, false);
    version_badge =
        std::make_unique<RoundedCard>(tk_, title_row.path(), COLOR_SECONDARY_BG(), badge_style);
    version_badge->canvas.configure({"-height", 22, "-width", 52});
    version_badge->widget().pack(
        {"-side", "left", "-padx", tk::list({10, 0}), "-pady", tk::list({6, 0})});
    auto version =
        tk::Widget::create(tk_, "label", version_badge->inner.path(), "version",
                           {"-text", "v" + std::string(APP_VERSION), "-bg", COLOR_SECONDARY_BG(),
                            "-fg", COLOR_ACCENT_LIGHT(), "-font", font(9, true)});
    version.pack({"-padx", 6, "-pady", 1});

    settings_btn = std::make_unique<RoundButton>(
        tk_, title_row.path(), "⚙",
        [this] {
            if (actions_.open_settings)
                actions_.open_settings();
        },
        secondary_button(32, 28, 12));
    settings_btn->widget().pack({"-side", "right", "-padx", tk::list({0, 2})});

    auto subtitle = tk::Widget::create(
        tk_, "ttk::label", header.path(), "subtitle",
        {"-text", t("subtitle", {{"mode", t(admin ? "mode_admin" : "mode_standard")}}), "-style",
         "SubHeader.TLabel"});
    subtitle.pack({"-anchor", "w", "-pady", tk::list({2, 0})});
    lifetime_label = tk::Widget::create(tk_, "ttk::label", header.path(), "lifetime",
                                        {"-text", "", "-style", "SubHeader.TLabel"});
    lifetime_label.pack({"-anchor", "w", "-pady", tk::list({2, 0})});
    if (actions_.update_lifetime_label)
        actions_.update_lifetime_label();

    // Overall status card.
    overall_card =
        std::make_unique<RoundedCard>(tk_, outer.path(), COLOR_CARD(), card_style(16, true));
    overall_card->widget().pack({"-fill", "x", "-pady", tk::list({14, 10})});
    auto overall_body = tk::Widget::create(tk_, "frame", overall_card->inner.path(), "overall",
                                           {"-bg", COLOR_CARD()});
    overall_body.pack({"-fill", "x", "-padx", 16, "-pady", 14});
    tk_.call({"grid", "columnconfigure", overall_body.path(), 1, "-weight", 1});
    overall_canvas = tk::Widget::create(
        tk_, "canvas", overall_body.path(), "dot",
        {"-width", 22, "-height", 22, "-bg", COLOR_CARD(), "-highlightthickness", 0, "-bd", 0});
    overall_canvas.grid({"-row", 0, "-column", 0, "-rowspan", 2, "-padx", tk::list({0, 12})});
    overall_dot = overall_canvas.call(
        "create", {"oval", 1, 1, 21, 21, "-fill", COLOR_GREY(), "-outline", ""});
    overall_title =
        tk::Widget::create(tk_, "ttk::label", overall_body.path(), "verdict",
                           {"-text", t("overall_checking"), "-style", "Overall.TLabel"});
    overall_title.grid({"-row", 0, "-column", 1, "-sticky", "w"});
    overall_sub = tk::Widget::create(tk_, "ttk::label", overall_body.path(), "verdict_sub",
                                     {"-text", "", "-style", "CardSub.TLabel"});
    overall_sub.grid({"-row", 1, "-column", 1, "-sticky", "w"});

    // Details heading with the select buttons; select-none is packed first so
    // it closes the row at the right.
    auto details_header =
        tk::Widget::create(tk_, "ttk::frame", outer.path(), "details_header", {"-style", "TFrame"});
    details_header.pack({"-fill", "x", "-pady", tk::list({4, 6})});
    auto details_label =
        tk::Widget::create(tk_, "ttk::label", details_header.path(), "details",
                           {"-text", t("details_label"), "-style", "SectionTitle.TLabel"});
    details_label.pack({"-side", "left"});
    select_none_btn = std::make_unique<RoundButton>(
        tk_, details_header.path(), t("select_none"),
        [this] {
            if (actions_.set_all_selected)
                actions_.set_all_selected(false);
        },
        secondary_button(110, 26, 9));
    select_none_btn->widget().pack({"-side", "right", "-padx", tk::list({6, 0})});
    select_all_btn = std::make_unique<RoundButton>(
        tk_, details_header.path(), t("select_all"),
        [this] {
            if (actions_.set_all_selected)
                actions_.set_all_selected(true);
        },
        secondary_button(110, 26, 9));
    select_all_btn->widget().pack({"-side", "right"});

    // The category list: a fixed-height card whose canvas scrolls the rows.
    detail_card =
        std::make_unique<RoundedCard>(tk_, outer.path(), COLOR_CARD(), card_style(16, false));
    detail_card->widget().pack({"-fill", "x"});
    detail_card->canvas.configure({"-height", LIST_HEIGHT});
    list_canvas = tk::Widget::create(
        tk_, "canvas", detail_card->inner.path(), "list",
        {"-bg", COLOR_CARD(), "-highlightthickness", 0, "-bd", 0, "-height", LIST_HEIGHT});
    list_scrollbar = tk::Widget::create(
        tk_, "ttk::scrollbar", detail_card->inner.path(), "list_sb",
        {"-orient", "vertical", "-command", tk::list({list_canvas.path(), "yview"})});
    detail_inner =
        tk::Widget::create(tk_, "frame", list_canvas.path(), "rows", {"-bg", COLOR_CARD()});
    detail_window = list_canvas.call(
        "create", {"window", 0, 0, "-window", detail_inner.path(), "-anchor", "nw"});
    _wire_scrollable_list();
    list_canvas.pack(
        {"-side", "left", "-fill", "both", "-expand", 1, "-padx", tk::list({6, 0}), "-pady", 4});
    list_scrollbar.pack({"-side", "right", "-fill", "y", "-pady", 4, "-padx", tk::list({0, 4})});

    for (const Category& category : categories) {
        std::optional<std::string> note;
        if (category.note_key && !category.note_key->empty())
            note = t(*category.note_key);
        auto row = std::make_unique<CategoryRow>(tk_, detail_inner.path(), t(category.label_key),
                                                 selection_vars.at(category.key), note,
                                                 category.note_color);
        row->widget().pack({"-fill", "x", "-padx", 4, "-pady", 1});
        category_rows[category.key] = std::move(row);
    }

    // Action buttons.
    auto actions_row =
        tk::Widget::create(tk_, "ttk::frame", outer.path(), "actions", {"-style", "TFrame"});
    actions_row.pack({"-fill", "x", "-pady", tk::list({8, 6})});
    RoundButtonStyle clean_style;
    clean_style.width = 220;
    clean_style.height = 46;
    clean_style.font_size = 12;
    clean_btn = std::make_unique<RoundButton>(
        tk_, actions_row.path(), t("btn_clean"),
        [this] {
            if (actions_.clean)
                actions_.clean();
        },
        clean_style);
    clean_btn->widget().pack({"-side", "left"});
    rescan_btn = std::make_unique<RoundButton>(
        tk_, actions_row.path(), t("btn_rescan"),
        [this] {
            if (actions_.rescan)
                actions_.rescan();
        },
        secondary_button(130, 46, 10));
    rescan_btn->widget().pack({"-side", "left", "-padx", tk::list({10, 0})});

    // Progress bar, always on screen; the update queue moves its value and maximum.
    tk_.call({"ttk::style", "configure", PROGRESS_STYLE, "-background", COLOR_ACCENT(),
              "-troughcolor", COLOR_CARD(), "-bordercolor", COLOR_CARD(), "-lightcolor",
              COLOR_ACCENT(), "-darkcolor", COLOR_ACCENT()});
    progress_var = PROGRESS_VAR;
    tk_.set_var(progress_var, 0.0);
    progress_bar = tk::Widget::create(tk_, "ttk::progressbar", outer.path(), "progress",
                                      {"-style", PROGRESS_STYLE, "-orient", "horizontal", "-mode",
                                       "determinate", "-variable", progress_var, "-maximum", 100});
    progress_bar.pack({"-fill", "x", "-pady", tk::list({0, 8})});

    // The footer claims the bottom edge before the log is packed, so the log
    // card ends above it and takes whatever height is left.
    footer = tk::Widget::create(tk_, "ttk::frame", outer.path(), "footer", {"-style", "TFrame"});
    footer.pack({"-side", "bottom", "-fill", "x", "-pady", tk::list({8, 0})});
    status_var = STATUS_VAR;
    tk_.set_var(status_var, t("status_ready"));
    auto status_label =
        tk::Widget::create(tk_, "ttk::label", footer.path(), "status",
                           {"-textvariable", status_var, "-style", "Footer.TLabel"});
    status_label.pack({"-side", "left"});
    auto notice = tk::Widget::create(tk_, "ttk::label", footer.path(), "notice",
                                     {"-text", COPYRIGHT_TEXT, "-style", "Footer.TLabel"});
    notice.pack({"-side", "right"});

    auto log_title = tk::Widget::create(tk_, "ttk::label", outer.path(), "log_title",
                                        {"-text", t("log_title"), "-style", "SectionTitle.TLabel"});
    log_title.pack({"-anchor", "w", "-pady", tk::list({10, 4})});
    log_frame =
        std::make_unique<RoundedCard>(tk_, outer.path(), COLOR_LOG_BG(), card_style(14, false));
    log_frame->widget().pack({"-fill", "both", "-expand", 1});
    _build_log_pane(log_frame->inner.path());

    if (actions_.log)
        actions_.log(t(admin ? "log_started_admin" : "log_started_std"), "info");
}

void MainWindow::_wire_scrollable_list() {
    tk::Widget canvas = list_canvas;
    std::string item = detail_window;

    detail_inner.bind("<Configure>", [canvas](const tk::Args&) {
        canvas.configure(
            {"-scrollregion", tk::Word(canvas.interp().call_list({canvas.path(), "bbox", "all"}))});
    });
    list_canvas.configure({"-yscrollcommand", tk::list({list_scrollbar.path(), "set"})});
    list_canvas.bind("<Configure>",
                     [canvas, item](const tk::Args& args) {
                         if (!args.empty())
                             canvas.call("itemconfigure", {item, "-width", args[0]});
                     },
                     {"%w"});

    // The wheel binding is application-wide only while the pointer is over the
    // list, so the wheel scrolls the list wherever the focus is.
    std::string on_wheel = list_canvas.command([this](const tk::Args& args) {
        if (args.empty())
            return;
        int delta = 0;
        const std::string& text = args[0];
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), delta);
        if (error != std::errc())
            return;
        _on_list_wheel(delta);
    });
    // X11 reports the wheel as buttons 4 and 5 rather than <MouseWheel>.
    const std::vector<std::pair<const char*, tk::Word>> bindings{
        {"<MouseWheel>", tk::list({on_wheel, "%D"})},
        {"<Button-4>", tk::list({on_wheel, WHEEL_NOTCH})},
        {"<Button-5>", tk::list({on_wheel, -WHEEL_NOTCH})},
    };
    tk::Interp& interp = tk_;
    list_canvas.bind("<Enter>", [&interp, bindings](const tk::Args&) {
        for (const auto& [sequence, script] : bindings)
            interp.call({"bind", "all", sequence, script});
    });
    list_canvas.bind("<Leave>", [&interp, bindings](const tk::Args&) {
        for (const auto& [sequence, script] : bindings)
            interp.call({"bind", "all", sequence, ""});
    });
    // A rebuild may destroy the list under the pointer, with no <Leave>; the
    // bindings would then call a command that is gone.
    list_canvas.bind("<Destroy>", [&interp, bindings, on_wheel](const tk::Args&) {
        for (const auto& [sequence, script] : bindings) {
            if (interp.try_call({"bind", "all", sequence}).find(on_wheel) != std::string::npos)
                interp.try_call({"bind", "all", sequence, ""});
        }
    });
}

void MainWindow::_on_list_wheel(int delta) {
    // Whole notches only, truncated toward zero: a fine-grained touchpad
    // report below one notch does not move the list.
    int units = -delta / WHEEL_NOTCH;
    if (units == 0 || !list_canvas)
        return;
    list_canvas.call("yview", {"scroll", units, "units"});
}

void MainWindow::clear() {
    category_rows.clear();
    clean_btn.reset();
    rescan_btn.reset();
    settings_btn.reset();
    select_all_btn.reset();
    select_none_btn.reset();
    version_badge.reset();
    overall_card.reset();
    detail_card.reset();
    log_frame.reset();
    lifetime_label = {};
    overall_canvas = {};
    overall_dot.clear();
    overall_title = {};
    overall_sub = {};
    progress_bar = {};
    log_text = {};
    log_scrollbar = {};
    outer = {};
    footer = {};
    list_canvas = {};
    list_scrollbar = {};
    detail_inner = {};
    detail_window.clear();
}

void MainWindow::_animate_overall_dot(const std::string& target_color, int steps, int delay) {
    if (!overall_canvas)
        return;
    std::string current;
    try {
        current = overall_canvas.call("itemcget", {overall_dot, "-fill"});
    } catch (const tk::TclError&) {
        current.clear();
    }
    if (current.empty())
        current = target_color;
    if (current == target_color || current.front() != '#' || steps < 1) {
        tk_.try_call({overall_canvas.path(), "itemconfigure", overall_dot, "-fill", target_color});
        return;
    }
    fade_dot_step(overall_canvas, overall_dot, current, target_color, steps, delay, 1);
}

} // namespace tidora
