// The main window's layout, its styles, the overall status dot and the log pane.
//
// The controller owns one MainWindow for its whole life. `_build_ui` fills the
// widget fields below; a rebuild destroys the root window's children and calls
// `_setup_styles` and `_build_ui` again, so the fields always name the widgets
// on screen. The update queue's handlers reach the window only through them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/categories.h"
#include "toolkit/tk.h"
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
    // Called right after lifetime_label is packed, to fill it.
    std::function<void()> update_lifetime_label;
    // Windows only: builds the own title bar at the top of the root window,
    // before anything else of the layout. Unset elsewhere.
    std::function<void()> build_titlebar;
};

// The footer's notice.
inline constexpr std::string_view COPYRIGHT_TEXT = "© 2026 Tidora · frees space, keeps your files";

class MainWindow {
public:
    // `log_flash_counter` numbers the log lines' flash tags; it belongs to the
    // controller, so the numbering goes on across rebuilds.
    MainWindow(tk::Interp& interp, MainWindowActions actions, std::uint64_t& log_flash_counter);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void _setup_styles();
    // `selection_vars` maps each category key to the Tcl variable of its flag.
    void _build_ui(const std::vector<Category>& categories,
                   const std::map<std::string, std::string>& selection_vars, bool admin);
    // Forgets the widgets of the previous build (after the root's children were destroyed).
    void clear();

    void _animate_overall_dot(const std::string& target_color, int steps = 6, int delay = 20);

    void _append_log(const std::string& message, const std::string& tag);
    void _fade_log_flash(const std::string& tag, int steps, int step = 1);
    void _scroll_log_to_bottom();
    void _on_log_resize();

    // Widgets the update queue acts on.
    tk::Widget lifetime_label;
    tk::Widget overall_canvas;
    std::string overall_dot;
    tk::Widget overall_title;
    tk::Widget overall_sub;
    std::map<std::string, std::unique_ptr<CategoryRow>> category_rows;
    std::unique_ptr<RoundButton> clean_btn;
    std::unique_ptr<RoundButton> rescan_btn;
    std::string progress_var; // Tcl variable name
    tk::Widget progress_bar;
    std::string status_var; // Tcl variable name
    tk::Widget log_text;

    // Other parts of the layout, kept so tests can read them back.
    tk::Widget outer;
    tk::Widget footer;
    tk::Widget list_canvas;
    tk::Widget detail_inner;
    std::unique_ptr<RoundButton> settings_btn;
    std::unique_ptr<RoundButton> select_all_btn;
    std::unique_ptr<RoundButton> select_none_btn;
    std::unique_ptr<RoundedCard> version_badge;
    std::unique_ptr<RoundedCard> overall_card;
    std::unique_ptr<RoundedCard> detail_card;
    std::unique_ptr<RoundedCard> log_frame;
    tk::Widget log_scrollbar;
    tk::Widget list_scrollbar;
    std::string detail_window; // canvas item of detail_inner on list_canvas

private:
    void _build_log_pane(const std::string& parent);
    void _wire_scrollable_list();
    void _on_list_wheel(int delta);

    tk::Interp& tk_;
    MainWindowActions actions_;
    std::uint64_t& log_flash_counter_;
    // Bottom of the log view as last drawn, reported through its yscrollcommand.
    double shown_log_bottom_ = 0;
};

} // namespace tidora
