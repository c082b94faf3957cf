// The native window under Tk's top-level window: its frame, its style, its
// region and the monitors it lies on (window_windows.cpp; window_posix.cpp
// elsewhere, where each call gives its neutral answer and calls nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tidora::platform {

// A native window handle as a number; 0 stands for none.
using NativeWindow = std::uintptr_t;

// The window the system frames and the taskbar shows for Tk's top-level
// window `inner`: Tk draws a top-level window into a child of a wrapper
// window (user32 GetParent), or `inner` itself without one. 0 off Windows.
NativeWindow outer_window(NativeWindow inner);

// The running system's build number from ntdll RtlGetVersion, which, unlike
// GetVersionExW, does not report an older system to a program without a
// compatibility manifest. 0 when it cannot be read.
std::uint32_t windows_build_number();

// user32 GetWindowLongW / SetWindowLongW with GWL_EXSTYLE.
inline constexpr std::uint32_t EXTENDED_STYLE_TOOL_WINDOW = 0x80;   // WS_EX_TOOLWINDOW
inline constexpr std::uint32_t EXTENDED_STYLE_APP_WINDOW = 0x40000; // WS_EX_APPWINDOW
std::optional<std::uint32_t> extended_window_style(NativeWindow window);
bool set_extended_window_style(NativeWindow window, std::uint32_t style);

// user32 IsWindowVisible, and ShowWindow with SW_HIDE and SW_SHOW. The
// taskbar looks at a window's extended style when it is shown, so a change of
// style on a shown window takes effect only once it is hidden and shown again.
bool is_window_visible(NativeWindow window);
void hide_window(NativeWindow window);
void show_window(NativeWindow window);

// A rectangle in screen pixels, as the Windows RECT holds it. Screen pixels
// span every monitor: one left of or above the primary has negative ones.
struct ScreenRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// One monitor: all of it, and its work area (without the taskbar and docked
// bars), the space a maximized window fills.
struct DisplayMonitor {
    ScreenRect bounds, work_area;
    bool primary = false;
    bool operator==(const DisplayMonitor&) const = default;
};

// The work area of the monitor that holds the larger part of the window, or
// the nearest one (user32 MonitorFromWindow, GetMonitorInfoW). nullopt when it
// cannot be read, and off Windows.
std::optional<ScreenRect> monitor_work_area(NativeWindow window);

// Every monitor of the desktop (user32 EnumDisplayMonitors, GetMonitorInfoW).
// Empty when they cannot be read, and off Windows.
std::vector<DisplayMonitor> display_monitors();

// The dots per inch the system draws at (user32 GetDpiForSystem, or the
// screen's LOGPIXELSX before Windows 10 1607): 96 at 100 % scaling, 144 at
// 150 %. A program the manifest declares aware of DPI gets the real value, one
// that is not gets 96. nullopt when it cannot be read, and off Windows.
std::optional<double> system_dpi();

// dwmapi DwmSetWindowAttribute with DWMWA_WINDOW_CORNER_PREFERENCE set to
// DWMWCP_ROUND; true when it reports S_OK.
bool request_rounded_corners(NativeWindow window);

// gdi32 CreateRoundRectRgn(0, 0, width + 1, height + 1, radius, radius) handed
// to user32 SetWindowRgn, which owns it from then on. Nothing without a handle.
void set_rounded_region(NativeWindow window, int width, int height, int radius);
// user32 SetWindowRgn with no region: the window is a plain rectangle again.
void clear_window_region(NativeWindow window);
// The bounding box of the window's region (user32 GetWindowRgn); nullopt when
// it has none.
std::optional<ScreenRect> window_region_box(NativeWindow window);

} // namespace tidora::platform
