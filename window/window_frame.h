// The main window's frame: its size and place at start, and on Windows the
// frameless window with its own title bar, dragging, maximizing to the work
// area, minimizing to the taskbar and the rounded corners.
//
// Elsewhere the window keeps the system's frame: the title bar operations are
// never reached and nothing here calls the system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/window_geometry.h"
#include "platform/system_kind.h"
#include "platform/window.h"
#include "toolkit/tk.h"
#include "widgets/round_button.h"

namespace tidora {

// In pixels of a 96-DPI screen, as every size of the layout (display_scale.h).
inline constexpr int WINDOW_WIDTH = 500;
inline constexpr int WINDOW_DESIRED_HEIGHT = 900;
// The first build of Windows whose window manager rounds corners on request.
inline constexpr std::uint32_t FIRST_ROUNDING_BUILD = 22000;

struct WindowPlacement {
    int width, height, left, top; // the geometry to apply
    int min_width, min_height;
    WindowGeometry last_normal; // what last_normal_geometry_ becomes
};

// The saved geometry, its missing members filled in, when it is plausible;
// else the default: centred on the primary screen of screen_width x
// screen_height. Everything is in the screen's pixels, `saved` too; the
// window's sizes and the rules' distances are those of a 96-DPI screen times
// `scale`.
//
// Without `monitors` (other systems, or Windows when it cannot list them) a
// plausible geometry fits that screen and leaves enough of the window on it.
// With them, it is one whose title bar the user can reach: some monitor's work
// area holds a piece of the bar TITLE_BAR_REACH wide and the bar's full
// height, and the window fits on that monitor. A window left on a second
// screen, left of or above the primary one, so reopens where it was.
WindowPlacement compute_window_placement(int screen_width, int screen_height,
                                         const std::optional<WindowGeometry>& saved,
                                         const std::vector<platform::DisplayMonitor>& monitors = {},
                                         double scale = 1);

// How much of the title bar's width must lie on a work area.
inline constexpr int TITLE_BAR_REACH = 100;

// What the frame asks of the system. The defaults ask the real one; a test
// replaces what wine cannot vary (the build number, the monitors) or watches
// the calls.
struct FrameSystem {
    // Whether the window draws its own frame; the system's elsewhere.
    bool own_frame = platform::IS_WINDOWS;
    std::function<platform::NativeWindow(platform::NativeWindow)> outer_window =
        platform::outer_window;
    std::function<std::uint32_t()> windows_build_number = platform::windows_build_number;
    // The taskbar button.
    std::function<std::optional<std::uint32_t>(platform::NativeWindow)> extended_style =
        platform::extended_window_style;
    std::function<bool(platform::NativeWindow, std::uint32_t)> set_extended_style =
        platform::set_extended_window_style;
    std::function<bool(platform::NativeWindow)> is_visible = platform::is_window_visible;
    std::function<void(platform::NativeWindow)> hide = platform::hide_window;
    std::function<void(platform::NativeWindow)> show = platform::show_window;
    // Where the window may be placed and maximized.
    std::function<std::optional<platform::ScreenRect>(platform::NativeWindow)> work_area_of =
        platform::monitor_work_area;
    std::function<std::vector<platform::DisplayMonitor>()> monitors = platform::display_monitors;
    // The corners.
    std::function<bool(platform::NativeWindow)> request_rounded_corners =
        platform::request_rounded_corners;
    std::function<void(platform::NativeWindow, int width, int height, int radius)>
        set_rounded_region = platform::set_rounded_region;
    std::function<void(platform::NativeWindow)> clear_window_region = platform::clear_window_region;
};

// What the frame hands back to the controller.
struct FrameActions {
    // The title bar's close button.
    std::function<void()> close;
    // A new last normal geometry, which the settings keep as window_geometry:
    // in pixels of a 96-DPI screen (geometry_to_save).
    std::function<void(const WindowGeometry& geometry)> normal_geometry_changed;
};

// Size and place of the work area, the space a maximized window fills.
struct WorkArea {
    int width, height, left, top;
    bool operator==(const WorkArea&) const = default;
};

class WindowFrame {
public:
    // The title bar's widgets of the last layout build (Windows only).
    struct TitleBar {
        tk::Widget bar, left, title;
        std::unique_ptr<TitleBarButton> close_button, maximize_button, minimize_button;
    };

    WindowFrame(tk::Interp& interp, FrameActions actions, FrameSystem system = {});
    ~WindowFrame();
    WindowFrame(const WindowFrame&) = delete;
    WindowFrame& operator=(const WindowFrame&) = delete;

    // Title, colours, size and place from the saved geometry (in pixels of a
    // 96-DPI screen, as the settings keep it); on Windows the frameless mode
    // and the corners, 50 ms later. The root window is hidden.
    void setup_window(const std::optional<WindowGeometry>& saved);
    // Binds the root window's changes of size and its mapping to the frame,
    // and the system's close request to the close action, until the frame goes.
    void attach();
    // The first step of every layout build on Windows: a new title bar.
    void build_title_bar();

    // After a rebuild of the layout, as at start.
    void schedule_rounded_corners();

    // What the title bar's buttons do, for the window menu as well: the
    // close action, the window on the taskbar, maximized to the work area or
    // back to its size before. Restore and maximize change nothing where the
    // window is so already.
    void close();
    void minimize();
    void maximize();
    void restore();
    // Alt+Space: the window menu over the window's top left corner
    // (window_menu.h). The Windows system's own menu may take its place.
    void show_window_menu();
    // The window menu built for the window's state, not posted.
    void build_window_menu();

    // The window the system frames (see platform::outer_window); 0 off Windows.
    platform::NativeWindow native_window();

    bool is_maximized() const { return is_maximized_; }
    bool uses_dwm_rounding() const { return uses_dwm_rounding_; }
    platform::NativeWindow hwnd() const { return hwnd_; }
    // In the screen's pixels.
    const std::optional<WindowGeometry>& last_normal_geometry() const {
        return last_normal_geometry_;
    }
    // Empty widgets before the first build and off Windows.
    const TitleBar& title_bar() const { return title_bar_; }

private:
    // The frame tests act as the system would: a map of the root window, a
    // look at the work area.
    friend struct WindowFrameTestPeer;

    // Gives the outer window a taskbar button: a frameless window otherwise
    // counts as a tool window, which has none.
    void ensure_taskbar_presence();
    void start_drag(int pointer_x, int pointer_y);
    void drag_to(int pointer_x, int pointer_y);
    WorkArea work_area();
    void on_minimize_clicked();
    void on_maximize_clicked();
    void maximize_window();
    void restore_window();
    // `width` and `height` are the root window's size the event reports.
    void on_root_configure(const std::string& widget, int event_width, int event_height);
    void on_root_map(const std::string& widget);
    // Alt+F4 and Alt+Space on the root window, until the frame goes.
    void bind_window_keys();
    // The corners: the window manager's rounding from build 22000 on, else a
    // window region renewed at every change of size.
    void apply_native_rounded_corners();
    void update_window_region();

    using Operation = void (WindowFrame::*)();
    tk::TimerId schedule(int milliseconds, Operation operation);
    void set_last_normal_geometry(const WindowGeometry& geometry);

    tk::Interp& interp_;
    FrameActions actions_;
    FrameSystem system_;

    bool is_maximized_ = false;
    std::optional<std::string> geometry_before_maximize_;
    int drag_offset_x_ = 0, drag_offset_y_ = 0;
    tk::TimerId resize_timer_;
    std::optional<WindowGeometry> last_normal_geometry_;
    platform::NativeWindow hwnd_ = 0;
    bool uses_dwm_rounding_ = false;
    // Set while the taskbar style is being applied: hiding and showing the
    // window must not start the same again from the map handler.
    bool applying_taskbar_style_ = false;
    bool attached_ = false;
    // The window size the region in force was made for (or removed at).
    std::optional<std::pair<int, int>> region_size_;
    TitleBar title_bar_;
    // Every timer still pending, cancelled when the frame goes.
    std::vector<tk::TimerId> pending_;
};

} // namespace tidora
