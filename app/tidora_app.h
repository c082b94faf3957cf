// The application controller: owns the window, the settings in memory and
// every handler, and starts the scan and clean workers.
//
// It lives on the interface thread. What workers share with it sits in
// `state` (a SharedState kept alive by shared ownership); the workers
// themselves are static functions of this class that see only that state, so
// none of them can reach a widget or a field of a controller that is gone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "toolkit/tk.h"
#include "window/main_window.h"

namespace tidora {

// Traffic-light level, ranked 0, 1, 2.
enum class Level { green = 0, yellow = 1, red = 2 };

class TidoraApp {
public:
    // Runs the whole start-up: settings, language, theme, categories, flags,
    // window, layout and the three start timers.
    explicit TidoraApp(tk::Interp& root);
    ~TidoraApp();
    TidoraApp(const TidoraApp&) = delete;
    TidoraApp& operator=(const TidoraApp&) = delete;

    // ---- start-up and controller
    void _on_selection_changed();
    void _save_settings();
    void _update_lifetime_label();
    void _rebuild_ui();
    void set_all_selected(bool selected);
    void _on_close_clicked();

    // ---- update queue
    void log(const std::string& message, const std::string& tag = "info");
    void _poll_queue();
    void apply(const UiMessage& message);

    // ---- status scan
    void scan_status(bool manual = false);
    void on_rescan_clicked();
    static Level _classify(const SharedState& state, std::uint64_t size);
    static void _scan_worker(const std::shared_ptr<SharedState>& state, bool manual = false);

    // ---- clean run
    void on_clean_clicked();
    static void _clean_worker(const std::shared_ptr<SharedState>& state);

    // ---- window
    void _setup_window();
    void _on_root_configure(const std::string& widget);
    void _on_root_map(const std::string& widget);
    void _maybe_show_admin_popup();
    void _open_settings_dialog();

    tk::Interp& root;
    std::shared_ptr<SharedState> state;
    // Selection flags: the Tcl variable behind each check button owns the
    // value; a write trace mirrors it into `state` for the workers.
    std::map<std::string, std::string> category_vars; // key -> Tcl variable name
    std::unique_ptr<MainWindow> window;

    std::uint64_t _log_flash_counter = 0;
    // The open settings dialog, if any.
    std::optional<tk::Widget> _settings_popup;
    // The frameless window's native handle and corner method (Windows only).
    std::uintptr_t _hwnd = 0;
    bool _uses_dwm_rounding = false;
    bool _is_maximized = false;
    std::string _pre_max_geometry;
    int _drag_offset_x = 0;
    int _drag_offset_y = 0;
    tk::TimerId _resize_after_id;
    tk::TimerId _poll_timer;
    std::vector<tk::TimerId> _start_timers;

private:
    void build_window();
};

// Whether the process has administrator rights.
bool is_admin();

// Reads a start-up value from the settings object with the conversions the
// controller applies: whole numbers cut toward zero, wrong types ignored.
std::optional<std::int64_t> settings_whole_number(const Settings& settings, const char* key);

} // namespace tidora
