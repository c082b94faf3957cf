// The application controller: wires the settings, the runs and the window,
// and owns every handler.
//
// It lives on the interface thread. What the workers share with it sits in
// `state` (a SharedState kept alive by shared ownership); the scan and clean
// runs see only that state, never the controller or a widget.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/admin_recommendation.h"
#include "dialogs/settings_dialog.h"
#include "platform/elevation.h"
#include "platform/system_kind.h"
#include "platform/window.h"
#include "runs/shared_state.h"
#include "toolkit/tk.h"
#include "window/main_window.h"
#include "window/window_frame.h"

namespace tidora {

// What the controller asks of the system. The defaults ask the real one; a
// test replaces what wine cannot vary: the administrator flag, the kind of
// token, the shell's answer to the relaunch, and (in `frame`) the build number.
struct SystemAnswers {
    std::function<bool()> is_admin = tidora::is_admin;
    std::function<platform::AdminToken()> admin_token = platform::admin_token;
    // Whether a process without administrator rights is told about them
    // shortly after the start (admin_notice): only Windows has them.
    bool recommends_relaunch = platform::IS_WINDOWS;
    // The restart through the shell's elevation prompt, owned by the window.
    std::function<platform::ElevatedStart(platform::NativeWindow owner)> relaunch =
        [](platform::NativeWindow owner) {
            return relaunch_as_admin(platform::start_elevated, owner);
        };
    FrameSystem frame;
};

class TidoraApp {
public:
    // Runs the whole start-up: settings, language, theme, categories, flags,
    // window, layout and the three start timers.
    explicit TidoraApp(tk::Interp& interp, SystemAnswers system = {});
    ~TidoraApp();
    TidoraApp(const TidoraApp&) = delete;
    TidoraApp& operator=(const TidoraApp&) = delete;

    // ---- what the window's buttons and the tests start
    void on_clean_clicked();
    void on_rescan_clicked();
    void set_all_selected(bool selected);
    // The gear: a new session with a new draft, or the open dialog brought
    // to the front; there is never a second dialog sharing a draft.
    void open_settings_dialog();
    void on_relaunch_admin();
    // A new window for a new language or theme, then a scan.
    void rebuild_window();
    void save_settings();
    // A line for the activity log, through the update queue like the workers'.
    void log(const std::string& message, const std::string& tag = "info");

    // ---- what the controller owns
    const std::shared_ptr<SharedState>& state() const { return state_; }
    MainWindow& window() { return *window_; }
    WindowFrame& frame() { return *frame_; }
    // The last settings session, or none; its window may be closed.
    SettingsDialog* settings_dialog() { return settings_dialog_.get(); }
    // Each category's key and the Tcl variable that mirrors its selection flag.
    const std::map<std::string, std::string>& category_variables() const {
        return category_variables_;
    }

private:
    // One Tcl variable for each category's check button, holding its saved
    // flag, each traced into the selection.
    void mirror_selection();
    void build_window();
    void update_lifetime_label();
    void on_selection_changed(const std::string& key);
    void on_close_clicked();
    // Ends the event loop without saving, for the elevated copy to take over.
    void close_for_relaunch();
    void maybe_show_admin_recommendation();
    void scan_status(bool manual);
    // Applies and saves the draft, closes the dialog, rebuilds the window
    // for a new language or theme and scans; or, with a threshold text that
    // cannot be read, logs a warning and leaves everything as it was.
    void commit_settings();

    // ---- update queue
    void poll_queue();
    // Applies everything queued, with no time limit.
    void drain_queue();
    void apply(const UiMessage& message);
    // The poll and the start timers: none of them runs after this.
    void cancel_timers();

    tk::Interp& interp_;
    SystemAnswers system_;
    std::shared_ptr<SharedState> state_;
    // The selection flag of each category is owned by the settings in
    // `state_`, which the workers and the settings file read. The Tcl variable
    // named here is its mirror for the check button: a write trace carries
    // each change made on screen into the settings.
    std::map<std::string, std::string> category_variables_; // key -> Tcl variable name
    // The frame outlives every layout build: it keeps the maximized state and
    // builds each new title bar.
    std::unique_ptr<WindowFrame> frame_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<SettingsDialog> settings_dialog_;
    std::uint64_t log_flash_counter_ = 0;
    // Set by the first close: Alt+F4 and the system's close request may
    // both come, and the window closes and saves once.
    bool closing_ = false;
    tk::TimerId poll_timer_;
    std::vector<tk::TimerId> start_timers_;
};

} // namespace tidora
