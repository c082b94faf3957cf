// The main window: its layout and styles, the overall status dot and the log
// pane.
//
// A MainWindow builds its widgets when it is constructed and takes them down
// when it is destroyed; a language or theme switch replaces the whole object.
// Everything else changes the window through its operations, which pick the
// texts' places and the theme's colours; the widgets themselves stay private.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/level.h"
#include "engine/categories.h"
#include "toolkit/tk.h"
#include "widgets/fitted_label.h"
#include "widgets/round_button.h"
#include "widgets/rounded_card.h"

namespace tidora {

// What the window's buttons do, and how it logs its start line.
struct MainWindowActions {
    std::function<void()> open_settings;
    std::function<void(bool selected)> set_all_selected;
    std::function<void()> clean;
    std::function<void()> rescan;
    std::function<void(const std::string& message, const std::string& tag)> log;
    // Windows only: builds the own title bar at the top of the root window,
    // before anything else of the layout. Unset elsewhere.
    std::function<void()> build_title_bar;
};

// What the window shows a row for, and where each row's check button keeps
// its flag: the Tcl variable named for the category's key.
struct MainWindowContent {
    std::vector<Category> categories;
    std::map<std::string, std::string> selection_variables;
    bool admin = false;
};

// The category list's height when the window has room for it, in pixels of a
// 96-DPI screen; a smaller window takes height from it first.
inline constexpr int CATEGORY_LIST_HEIGHT = 252;
// The lines of text the log pane keeps however small the window.
inline constexpr int LOG_MINIMUM_LINES = 4;
// What the height sharing counts besides the rows and the log's lines: the
// list's margin inside its card and the gap above and below each row; the
// log's margin inside its card and the padding around its text, above and
// below.
inline constexpr int LIST_MARGIN = 4;
inline constexpr int ROW_GAP = 1;
inline constexpr int LOG_MARGIN = 4;
inline constexpr int LOG_TEXT_PADDING = 6;

// The footer's notice.
inline constexpr std::string_view COPYRIGHT_TEXT = "© 2026 Tidora · frees space, keeps your files";

class MainWindow {
public:
    // The widgets of one build. Changes go through the operations below; this
    // is for reading back what is on screen (tests, screenshots).
    struct Widgets {
        tk::Widget outer;
        tk::Widget lifetime_label;
        std::unique_ptr<RoundButton> settings_button;
        std::unique_ptr<RoundedCard> version_badge;
        std::unique_ptr<RoundedCard> overall_card;
        tk::Widget overall_canvas;
        std::string overall_dot; // canvas item
        tk::Widget overall_title;
        tk::Widget overall_sub;
        std::unique_ptr<RoundButton> select_all_button;
        std::unique_ptr<RoundButton> select_none_button;
        std::unique_ptr<RoundedCard> detail_card;
        tk::Widget list_canvas;
        tk::Widget list_scrollbar;
        tk::Widget detail_inner;
        std::string detail_window; // canvas item of detail_inner on list_canvas
        std::map<std::string, std::unique_ptr<CategoryRow>> category_rows;
        std::unique_ptr<RoundButton> clean_button;
        std::unique_ptr<RoundButton> rescan_button;
        std::string progress_var; // Tcl variable name
        tk::Widget progress_bar;
        tk::Widget footer;
        std::string status_var; // Tcl variable name
        std::unique_ptr<RoundedCard> log_frame;
        tk::Widget log_text;
        tk::Widget log_scrollbar;
        tk::Widget subtitle;
        tk::Widget status_label;
        // The labels whose texts grow with the language or the font, by
        // their paths: each fits its text to its width (fitted_label.h).
        std::map<std::string, std::unique_ptr<FittedLabel>> fitted_labels;
    };

    // Sets up the styles and builds the whole layout below the root window;
    // logs the start line through `actions.log`. `log_flash_counter` numbers
    // the log lines' flash tags; it belongs to the controller, so the
    // numbering goes on across rebuilds.
    MainWindow(tk::Interp& interp, MainWindowActions actions, const MainWindowContent& content,
               std::uint64_t& log_flash_counter);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // ---- operations
    // The row of `key` shows the level's colour and the size text; a key
    // without a row changes nothing.
    void show_category(const std::string& key, Level level, const std::string& size_text);
    void show_overall(Level level, const std::string& title, const std::string& sub);
    void show_status(const std::string& text);
    void show_lifetime(const std::string& text);
    void set_buttons_enabled(bool enabled);
    // The bar at 0 with `count` steps (at least 1), at `value`, and empty.
    void show_progress(std::int64_t count);
    void step_progress(std::int64_t value);
    void hide_progress();
    // A line in the log pane with the time of day, coloured by its tag.
    void append_log(const std::string& message, const std::string& tag);

    // Scrolls the category list so the row of `key` is wholly in view; a row
    // already in view, or a key without a row, leaves the list as it is.
    void scroll_row_into_view(const std::string& key);

    const Widgets& widgets() const { return widgets_; }

private:
    // The tests start a fade of the overall dot and a resize of the log pane
    // themselves, to watch them step by step.
    friend struct MainWindowTestPeer;

    void animate_overall_dot(const std::string& target_color, int steps = 6, int delay = 20);
    void scroll_log_to_bottom();
    void on_log_resize();

    void setup_styles();
    void build_layout(const MainWindowContent& content);
    void build_header(const std::string& parent, bool admin);
    void build_overall_card(const std::string& parent);
    void build_details(const std::string& parent, const MainWindowContent& content);
    void build_actions(const std::string& parent);
    void build_footer(const std::string& parent);
    void build_log_section(const std::string& parent);
    void build_log_pane(const std::string& parent);
    void wire_scrollable_list();
    // The list's height from the window's: what the other parts and the
    // log's few lines leave, at most CATEGORY_LIST_HEIGHT, at least one row.
    void wire_height_fit();
    // Hands the labels that can outgrow their space to FittedLabels.
    void fit_labels();
    void show_fitted(const tk::Widget& label, const std::string& text);
    void fit_list_to_height();
    int log_minimum_height() const;
    int list_minimum_height() const;
    void on_list_wheel(int delta);
    // The keyboard (main_window_keyboard.cpp): the order Tab follows, the
    // keys of the rows and the log pane, and F5.
    void wire_keyboard(const MainWindowContent& content);
    void unwire_keyboard();
    // The new line's highlight under `tag`, faded into the log's background.
    void fade_log_flash(const std::string& tag);
    // A size of the layout, in pixels of a 96-DPI screen, on this screen.
    int px(int design_pixels) const { return interp_.px(design_pixels); }

    tk::Interp& interp_;
    MainWindowActions actions_;
    std::uint64_t& log_flash_counter_;
    Widgets widgets_;
    // The gaps above and below each part of the layout but the list and the
    // log, as built, in the screen's pixels; a short window narrows them.
    struct PackedGap {
        std::string path;
        int top = 0, bottom = 0;
        bool narrowed = false;
    };
    std::vector<PackedGap> normal_gaps_;
    // Bottom of the log view as last drawn, reported through its yscrollcommand.
    double shown_log_bottom_ = 0;
};

} // namespace tidora
