#include "window/window_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/app_constants.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "platform/paths.h"
#include "widgets/look.h"
#include "window/window_menu.h"

namespace tidora {
namespace {

constexpr int MINIMUM_HEIGHT_CAP = 820;
// Screen height the window leaves free for the taskbar and the like.
constexpr int SCREEN_MARGIN = 80;
// A saved position may hang this far off the left or top edge ...
constexpr int OFF_SCREEN_ALLOWANCE = 50;
// ... and must leave this much of the screen to its right and below.
constexpr int ON_SCREEN_MINIMUM = 100;
constexpr int CENTRED_TOP_MINIMUM = 20;

// From set-up or a rebuild to the first corner update; from making the window
// frameless again to its corner update; from a change of size to the region's.
constexpr int CORNERS_AFTER_SETUP_MS = 50;
constexpr int CORNERS_AFTER_MAP_MS = 30;
constexpr int REGION_AFTER_RESIZE_MS = 60;

long long floor_div(long long numerator, long long denominator) {
    long long quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0)))
        --quotient;
    return quotient;
}

bool within(double value, double low, double high) {
    return value >= low && value <= high;
}

// Whether the user can reach the title bar of a window of `width` at `left`,
// `top` on this monitor, and the window fits on it; the bar's sizes at `scale`.
bool reachable_on(const platform::DisplayMonitor& monitor, double width, double height, double left,
                  double top, double scale) {
    const platform::ScreenRect& area = monitor.work_area;
    const double bar_left = std::max<double>(left, area.left);
    const double bar_right = std::min<double>(left + width, area.right);
    return bar_right - bar_left >= tk::scaled_pixels(TITLE_BAR_REACH, scale) && top >= area.top &&
           top + tk::scaled_pixels(TITLEBAR_HEIGHT, scale) <= area.bottom &&
           width <= monitor.bounds.width() && height <= monitor.bounds.height();
}

} // namespace

WindowPlacement compute_window_placement(int screen_width, int screen_height,
                                         const std::optional<WindowGeometry>& saved,
                                         const std::vector<platform::DisplayMonitor>& monitors,
                                         double scale) {
    // Every length of the rules is in 96-DPI pixels; the screen's are `scale`
    // times as many.
    auto px = [scale](int design_pixels) { return tk::scaled_pixels(design_pixels, scale); };
    const int width = px(WINDOW_WIDTH);
    // On a screen barely taller than the margin the formula would ask Tk for a
    // window of no height at all, which it refuses.
    const int height =
        std::max(1, std::min(px(WINDOW_DESIRED_HEIGHT), screen_height - px(SCREEN_MARGIN)));
    const int min_height = std::min(px(MINIMUM_HEIGHT_CAP), height);

    if (saved) {
        double w = saved->w.value_or(width);
        double h = saved->h.value_or(height);
        double x = saved->x.value_or(0);
        double y = saved->y.value_or(0);
        const bool plausible =
            monitors.empty()
                ? within(w, width, screen_width) && within(h, min_height, screen_height) &&
                      within(x, -px(OFF_SCREEN_ALLOWANCE), screen_width - px(ON_SCREEN_MINIMUM)) &&
                      within(y, -px(OFF_SCREEN_ALLOWANCE), screen_height - px(ON_SCREEN_MINIMUM))
                : w >= width && h >= min_height &&
                      std::any_of(monitors.begin(), monitors.end(),
                                  [&](const platform::DisplayMonitor& monitor) {
                                      return reachable_on(monitor, w, h, x, y, scale);
                                  });
        if (plausible) {
            return {static_cast<int>(std::trunc(w)),
                    static_cast<int>(std::trunc(h)),
                    static_cast<int>(std::trunc(x)),
                    static_cast<int>(std::trunc(y)),
                    width,
                    min_height,
                    WindowGeometry{w, h, x, y}};
        }
    }

    const int left = static_cast<int>(floor_div(screen_width - width, 2));
    const int top = static_cast<int>(
        std::max<long long>(px(CENTRED_TOP_MINIMUM), floor_div(screen_height - height, 3)));
    return {width,
            height,
            left,
            top,
            width,
            min_height,
            WindowGeometry{double(width), double(height), double(left), double(top)}};
}

// ------------------------------------------------------------------ WindowFrame

WindowFrame::WindowFrame(tk::Interp& interp, FrameActions actions, FrameSystem system)
    : interp_(interp), actions_(std::move(actions)), system_(std::move(system)) {}

WindowFrame::~WindowFrame() {
    // The timers and bindings call back into this object.
    for (tk::TimerId timer : pending_)
        interp_.after_cancel(timer);
    if (attached_) {
        interp_.try_call({"bind", ".", "<Configure>", ""});
        interp_.try_call({"bind", ".", "<Map>", ""});
        interp_.try_call({"wm", "protocol", ".", "WM_DELETE_WINDOW", ""});
        interp_.try_call({"bind", ".", "<Alt-F4>", ""});
        interp_.try_call({"bind", ".", "<Alt-Key-space>", ""});
        interp_.try_call({"destroy", WINDOW_MENU_PATH});
    }
}

void WindowFrame::attach() {
    interp_.bind(".", "<Configure>",
                 [this](const tk::Args& args) {
                     on_root_configure(args.at(0), std::stoi(args.at(1)), std::stoi(args.at(2)));
                 },
                 {"%W", "%w", "%h"});
    interp_.bind(".", "<Map>", [this](const tk::Args& args) { on_root_map(args.at(0)); }, {"%W"});
    interp_.call(
        {"wm", "protocol", ".", "WM_DELETE_WINDOW", interp_.make_command([this](const tk::Args&) {
             if (actions_.close)
                 actions_.close();
         })});
    bind_window_keys();
    attached_ = true;
}

void WindowFrame::bind_window_keys() {
    // Both go no further: on Windows Tk's own Alt bindings would look for a
    // menu bar the window does not have.
    interp_.bind_and_break(".", "<Alt-F4>", [this](const tk::Args&) { close(); });
    interp_.bind_and_break(".", "<Alt-Key-space>", [this](const tk::Args&) { show_window_menu(); });
}

void WindowFrame::close() {
    if (actions_.close)
        actions_.close();
}

void WindowFrame::minimize() {
    on_minimize_clicked();
}

void WindowFrame::maximize() {
    if (!is_maximized_)
        maximize_window();
}

void WindowFrame::restore() {
    if (is_maximized_)
        restore_window();
}

void WindowFrame::show_window_menu() {
    build_window_menu();
    post_window_menu(interp_);
}

void WindowFrame::build_window_menu() {
    tidora::build_window_menu(interp_, {.maximized = is_maximized_,
                                        .restore = [this] { restore(); },
                                        .minimize = [this] { minimize(); },
                                        .maximize = [this] { maximize(); },
                                        .close = [this] { close(); }});
}

platform::NativeWindow WindowFrame::native_window() {
    // Tk reports the id as hexadecimal text ("0x1a2b").
    const std::string id_text = interp_.try_call({"winfo", "id", "."});
    unsigned long long id = 0;
    if (std::sscanf(id_text.c_str(), "%llx", &id) != 1 || id == 0)
        return 0;
    return system_.outer_window(static_cast<platform::NativeWindow>(id));
}

tk::TimerId WindowFrame::schedule(int milliseconds, Operation operation) {
    auto id = std::make_shared<tk::TimerId>();
    *id = interp_.after(milliseconds, [this, id, operation] {
        std::erase_if(pending_, [&](tk::TimerId timer) { return timer.value == id->value; });
        (this->*operation)();
    });
    pending_.push_back(*id);
    return *id;
}

void WindowFrame::set_last_normal_geometry(const WindowGeometry& geometry) {
    last_normal_geometry_ = geometry;
    if (actions_.normal_geometry_changed)
        actions_.normal_geometry_changed(geometry_to_save(geometry, interp_.display_scale()));
}

void WindowFrame::setup_window(const std::optional<WindowGeometry>& saved) {
    interp_.call({"wm", "title", ".", "Tidora v" + std::string(APP_VERSION)});
    interp_.call({".", "configure", "-background", COLOR_BG()});
    if (system_.own_frame)
        set_window_icon(interp_, ".");
    interp_.update_idletasks();
    const int screen_width = interp_.winfo("screenwidth");
    const int screen_height = interp_.winfo("screenheight");
    const double scale = interp_.display_scale();
    const WindowPlacement placement = compute_window_placement(
        screen_width, screen_height,
        saved ? std::optional(geometry_on_screen(*saved, scale)) : std::nullopt,
        system_.own_frame ? system_.monitors() : std::vector<platform::DisplayMonitor>{}, scale);
    interp_.call({"wm", "minsize", ".", placement.min_width, placement.min_height});
    interp_.call({"wm", "geometry", ".",
                  geometry_text(placement.width, placement.height, placement.left, placement.top)});
    set_last_normal_geometry(placement.last_normal);
    if (system_.own_frame) {
        interp_.call({"wm", "overrideredirect", ".", 1});
        ensure_taskbar_presence();
    }
    schedule(CORNERS_AFTER_SETUP_MS, &WindowFrame::apply_native_rounded_corners);
}

void WindowFrame::ensure_taskbar_presence() {
    const platform::NativeWindow window = native_window();
    if (window == 0 || applying_taskbar_style_)
        return;
    const std::optional<std::uint32_t> style = system_.extended_style(window);
    if (!style)
        return;
    const std::uint32_t wanted =
        (*style | platform::EXTENDED_STYLE_APP_WINDOW) & ~platform::EXTENDED_STYLE_TOOL_WINDOW;
    // Once the style is right, a new map changes nothing: the hide and show
    // below cannot start another round.
    if (wanted == *style)
        return;
    // The taskbar reads the style when the window is shown: a shown window is
    // hidden for the change and shown again, once.
    const bool shown = system_.is_visible(window);
    applying_taskbar_style_ = true;
    if (shown)
        system_.hide(window);
    system_.set_extended_style(window, wanted);
    if (shown)
        system_.show(window);
    applying_taskbar_style_ = false;
}

void WindowFrame::build_title_bar() {
    const std::string bar_color = COLOR_TITLEBAR();
    title_bar_.bar = tk::Widget::create(interp_, "frame", ".", "titlebar",
                                        {"-bg", bar_color, "-height", interp_.px(TITLEBAR_HEIGHT)});
    title_bar_.bar.pack({"-side", "top", "-fill", "x"});
    // The bar keeps exactly its height whatever its children ask for.
    interp_.call({"pack", "propagate", title_bar_.bar.path(), 0});

    title_bar_.left =
        tk::Widget::create(interp_, "frame", title_bar_.bar.path(), "left", {"-bg", bar_color});
    title_bar_.left.pack({"-side", "left", "-fill", "y", "-padx", tk::list({interp_.px(14), 0})});
    title_bar_.title = tk::Widget::create(interp_, "label", title_bar_.left.path(), "title",
                                          {"-text", "Tidora v" + std::string(APP_VERSION), "-bg",
                                           bar_color, "-fg", COLOR_SUBTEXT(), "-font", font(9)});
    title_bar_.title.pack({"-side", "left"});

    auto buttons =
        tk::Widget::create(interp_, "frame", title_bar_.bar.path(), "buttons", {"-bg", bar_color});
    buttons.pack({"-side", "right", "-fill", "y"});
    // Packed from the right: close ends up at the window's right edge.
    title_bar_.close_button = std::make_unique<TitleBarButton>(
        interp_, buttons.path(), "close",
        [this] {
            if (actions_.close)
                actions_.close();
        },
        COLOR_TITLEBAR_CLOSE_HOVER());
    title_bar_.maximize_button = std::make_unique<TitleBarButton>(
        interp_, buttons.path(), is_maximized_ ? "restore" : "maximize",
        [this] { on_maximize_clicked(); });
    title_bar_.minimize_button = std::make_unique<TitleBarButton>(
        interp_, buttons.path(), "minimize", [this] { on_minimize_clicked(); });
    for (const auto* button :
         {&title_bar_.close_button, &title_bar_.maximize_button, &title_bar_.minimize_button})
        (*button)->widget().pack({"-side", "right", "-fill", "y"});

    // The bar drags the window; its buttons do not.
    for (const tk::Widget* part : {&title_bar_.bar, &title_bar_.left, &title_bar_.title}) {
        part->bind(
            "<ButtonPress-1>",
            [this](const tk::Args& args) { start_drag(std::stoi(args[0]), std::stoi(args[1])); },
            {"%X", "%Y"});
        part->bind(
            "<B1-Motion>",
            [this](const tk::Args& args) { drag_to(std::stoi(args[0]), std::stoi(args[1])); },
            {"%X", "%Y"});
        part->bind("<Double-Button-1>", [this](const tk::Args&) { on_maximize_clicked(); });
    }
}

void WindowFrame::start_drag(int pointer_x, int pointer_y) {
    if (is_maximized_)
        return;
    drag_offset_x_ = pointer_x - interp_.winfo("x");
    drag_offset_y_ = pointer_y - interp_.winfo("y");
}

void WindowFrame::drag_to(int pointer_x, int pointer_y) {
    if (is_maximized_)
        return;
    // Not held to the screen: the user may park the window partly off it.
    interp_.call({"wm", "geometry", ".",
                  "+" + std::to_string(pointer_x - drag_offset_x_) + "+" +
                      std::to_string(pointer_y - drag_offset_y_)});
}

WorkArea WindowFrame::work_area() {
    // The monitor the window is on: maximized on a second screen, it stays there.
    if (system_.own_frame) {
        if (const std::optional<platform::ScreenRect> area = system_.work_area_of(native_window());
            area && area->width() > 0 && area->height() > 0)
            return {area->width(), area->height(), area->left, area->top};
    }
    return {interp_.winfo("screenwidth"), interp_.winfo("screenheight"), 0, 0};
}

void WindowFrame::on_minimize_clicked() {
    // An iconified window needs the system's frame to come back from the taskbar.
    if (system_.own_frame)
        interp_.call({"wm", "overrideredirect", ".", 0});
    interp_.call({"wm", "iconify", "."});
}

void WindowFrame::on_maximize_clicked() {
    if (is_maximized_) {
        restore_window();
        return;
    }
    maximize_window();
}

void WindowFrame::maximize_window() {
    interp_.update_idletasks();
    geometry_before_maximize_ = interp_.call({"wm", "geometry", "."});
    const WorkArea area = work_area();
    // Set first, so the configure events of the new size are not taken for a
    // normal geometry.
    is_maximized_ = true;
    interp_.call(
        {"wm", "geometry", ".", geometry_text(area.width, area.height, area.left, area.top)});
    if (title_bar_.maximize_button && title_bar_.maximize_button->widget().exists())
        title_bar_.maximize_button->set_symbol("restore");
    schedule(REGION_AFTER_RESIZE_MS, &WindowFrame::update_window_region);
}

void WindowFrame::restore_window() {
    is_maximized_ = false;
    if (geometry_before_maximize_)
        interp_.call({"wm", "geometry", ".", *geometry_before_maximize_});
    if (title_bar_.maximize_button && title_bar_.maximize_button->widget().exists())
        title_bar_.maximize_button->set_symbol("maximize");
    schedule(REGION_AFTER_RESIZE_MS, &WindowFrame::update_window_region);
}

void WindowFrame::on_root_configure(const std::string& widget, int event_width, int event_height) {
    // The root's binding also sees the configure events of every widget inside it.
    if (widget != ".")
        return;
    // A burst of size changes leads to one region update, after the last. A
    // size the region already has needs none: setting a region makes Tk report
    // a configure event of the same size, which would otherwise renew the
    // region again and again, 60 ms apart, for as long as the window is open.
    if (region_size_ != std::pair{event_width, event_height}) {
        interp_.after_cancel(resize_timer_);
        std::erase_if(pending_,
                      [&](tk::TimerId timer) { return timer.value == resize_timer_.value; });
        resize_timer_ = schedule(REGION_AFTER_RESIZE_MS, &WindowFrame::update_window_region);
    }
    if (is_maximized_)
        return;
    // "WxH+X+Y" as the window manager reports it, the form setup_window applies.
    const std::string geometry = interp_.try_call({"wm", "geometry", "."});
    long long width = 0, height = 0, left = 0, top = 0;
    if (std::sscanf(geometry.c_str(), "%lldx%lld+%lld+%lld", &width, &height, &left, &top) != 4)
        return;
    if (width <= 1 || height <= 1)
        return;
    const WindowGeometry normal{static_cast<double>(width), static_cast<double>(height),
                                static_cast<double>(left), static_cast<double>(top)};
    if (last_normal_geometry_ == normal)
        return;
    set_last_normal_geometry(normal);
}

void WindowFrame::on_root_map(const std::string& widget) {
    if (widget != "." || !system_.own_frame)
        return;
    if (interp_.try_call({"wm", "state", "."}) != "normal")
        return;
    if (interp_.try_call({"wm", "overrideredirect", "."}) == "0") {
        // Back from the taskbar, where it needed the system's frame.
        interp_.call({"wm", "overrideredirect", ".", 1});
        schedule(CORNERS_AFTER_MAP_MS, &WindowFrame::apply_native_rounded_corners);
    }
    // Tk makes a new wrapper window, styled as a tool window, whenever a
    // frameless window is first shown or made frameless again: the style set
    // while the window was hidden belonged to no wrapper yet.
    ensure_taskbar_presence();
}

void WindowFrame::schedule_rounded_corners() {
    schedule(CORNERS_AFTER_SETUP_MS, &WindowFrame::apply_native_rounded_corners);
}

void WindowFrame::apply_native_rounded_corners() {
    if (!system_.own_frame)
        return;
    hwnd_ = native_window();
    if (hwnd_ == 0)
        return;
    if (system_.windows_build_number() >= FIRST_ROUNDING_BUILD)
        uses_dwm_rounding_ = system_.request_rounded_corners(hwnd_);
    else
        uses_dwm_rounding_ = false;
    if (!uses_dwm_rounding_)
        update_window_region();
}

void WindowFrame::update_window_region() {
    if (!system_.own_frame || uses_dwm_rounding_ || hwnd_ == 0)
        return;
    interp_.update_idletasks();
    const int width = interp_.winfo("width");
    const int height = interp_.winfo("height");
    if (width <= 1 || height <= 1)
        return;
    region_size_ = std::pair{width, height};
    // A maximized window meets the screen's edges with square corners.
    if (is_maximized_) {
        system_.clear_window_region(hwnd_);
        return;
    }
    system_.set_rounded_region(hwnd_, width, height, interp_.px(WINDOW_RADIUS));
}

} // namespace tidora
