// The frameless window with its own title bar, on the real Tk. The frame is
// switched on here on every system, so its behaviour is tested on Linux as
// well; what needs the Windows API (regions, window styles) runs on Windows
// only.
#include <memory>

#include "platform/system_kind.h"
#include "platform/window.h"
#include "tests/window/window_fixture.h"
#include "window/display_scale.h"
#include "window/window_frame.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tidora {

// The frame tests play the system: they map the root window by hand and read
// the work area the frame would maximize to.
struct WindowFrameTestPeer {
    static void on_root_map(WindowFrame& frame) { frame.on_root_map("."); }
    static WorkArea work_area(WindowFrame& frame) { return frame.work_area(); }
};

namespace {

#ifdef _WIN32
// The taskbar of this desktop, if it shows one: wine's shows one in a virtual
// desktop named "shell".
HWND shown_taskbar() {
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    return tray != nullptr && IsWindowVisible(tray) ? tray : nullptr;
}

// Whether the taskbar shows a button for `window`. wine's taskbar keeps one
// button per window, a child of the tray window whose control id is the
// window's handle.
bool has_taskbar_button(platform::NativeWindow window) {
    struct Search {
        platform::NativeWindow window;
        bool found = false;
    } search{window};
    EnumChildWindows(
        shown_taskbar(),
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (IsWindowVisible(child) &&
                static_cast<platform::NativeWindow>(GetWindowLongPtrW(child, GWLP_ID)) == s->window)
                s->found = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
#endif

using platform::IS_WINDOWS;

struct RegionCall {
    int width, height, radius;
    bool operator==(const RegionCall&) const = default;
};

// A stand-in for the outer window's taskbar style and visibility, which
// records every call the frame makes on them.
struct FakeOuterWindow {
    static constexpr platform::NativeWindow HANDLE = 0x7a11;
    std::uint32_t style = platform::EXTENDED_STYLE_TOOL_WINDOW | 0x8; // and WS_EX_TOPMOST
    bool visible = false;
    std::vector<std::string> calls;
    // Run inside `show`, as a map event the showing delivers.
    std::function<void()> on_show;

    void install(FrameSystem& system) {
        system.outer_window = [](platform::NativeWindow) { return HANDLE; };
        system.extended_style = [this](platform::NativeWindow window) {
            calls.push_back("read style");
            return window == HANDLE ? std::optional(style) : std::nullopt;
        };
        system.set_extended_style = [this](platform::NativeWindow, std::uint32_t new_style) {
            calls.push_back(new_style == ((style | platform::EXTENDED_STYLE_APP_WINDOW) &
                                          ~platform::EXTENDED_STYLE_TOOL_WINDOW)
                                ? "set app window"
                                : "set other style");
            style = new_style;
            return true;
        };
        system.is_visible = [this](platform::NativeWindow) { return visible; };
        system.hide = [this](platform::NativeWindow) {
            calls.push_back("hide");
            visible = false;
        };
        system.show = [this](platform::NativeWindow) {
            calls.push_back("show");
            visible = true;
            if (on_show)
                on_show();
        };
    }
};

class FrameTest : public WindowFixture {
protected:
    // A frame on a hidden root, set up, laid out and shown as the controller
    // does it. `build_number` stands in for the system's; `adjust` may replace
    // more of the system.
    void start(std::uint32_t build_number = 7601,
               const std::function<void(FrameSystem&)>& adjust = {}) {
        FrameSystem system;
        system.own_frame = true;
        system.windows_build_number = [build_number] { return build_number; };
        system.set_rounded_region = [this](platform::NativeWindow window, int width, int height,
                                           int radius) {
            regions.push_back({width, height, radius});
            platform::set_rounded_region(window, width, height, radius);
        };
        system.clear_window_region = [this](platform::NativeWindow window) {
            ++cleared;
            platform::clear_window_region(window);
        };
        if (adjust)
            adjust(system);
        frame = std::make_unique<WindowFrame>(
            interp,
            FrameActions{[this] { ++closes; },
                         [this](const WindowGeometry& geometry) { normal = geometry; }},
            system);
        interp.call({"wm", "withdraw", "."});
        frame->setup_window(saved);
        actions.build_title_bar = [this] { frame->build_title_bar(); };
        build();
        frame->attach();
        interp.call({"wm", "deiconify", "."});
        // Laid out: the title bar's last button is on screen.
        ASSERT_TRUE(test::pump_until(interp, [&] {
            return interp.call({"winfo", "ismapped",
                                frame->title_bar().close_button->widget().path()}) == "1";
        }));
    }

    void TearDown() override {
        window.reset();
        frame.reset();
        WindowFixture::TearDown();
    }

    // Waits until every timer due within `milliseconds` has run.
    void let_timers_run(int milliseconds) {
        bool fired = false;
        interp.after(milliseconds, [&] { fired = true; });
        ASSERT_TRUE(test::pump_until(interp, [&] { return fired; }));
    }

    std::string geometry() { return interp.call({"wm", "geometry", "."}); }
    int winfo(const char* what, const std::string& path) {
        return std::stoi(interp.call({"winfo", what, path}));
    }
    void press(const tk::Widget& widget, const char* event, int x_root, int y_root, int time = 0) {
        interp.call({"event", "generate", widget.path(), event, "-rootx", x_root, "-rooty", y_root,
                     "-x", 5, "-y", 5, "-time", time});
    }
    void click(const TitleBarButton& button) {
        interp.call({"event", "generate", button.widget().path(), "<Button-1>"});
    }
    std::string symbol_of(const std::unique_ptr<TitleBarButton>& button) { return button->symbol; }

    std::unique_ptr<WindowFrame> frame;
    std::vector<RegionCall> regions;
    int cleared = 0;
    int closes = 0;
    std::optional<WindowGeometry> normal;
    // What the settings file held for the window, if anything.
    std::optional<WindowGeometry> saved;
};

TEST_F(FrameTest, IsFramelessWithItsOwnTitleBar) {
    start();
    EXPECT_EQ(interp.call({"wm", "overrideredirect", "."}), "1");
    EXPECT_EQ(geometry(), "500x900+710+60");
    const WindowFrame::TitleBar& bar = frame->title_bar();
    EXPECT_EQ(bar.title.cget("-text"), "Tidora v" + std::string(APP_VERSION));
    EXPECT_EQ(winfo("height", bar.bar.path()), TITLEBAR_HEIGHT);
    // The bar sits at the top, above the layout.
    EXPECT_EQ(winfo("y", bar.bar.path()), 0);
    // Left to right: minimize, maximize, close, with close at the right edge.
    EXPECT_EQ(symbol_of(bar.minimize_button), "minimize");
    EXPECT_EQ(symbol_of(bar.maximize_button), "maximize");
    EXPECT_EQ(symbol_of(bar.close_button), "close");
    int minimize_x = winfo("rootx", bar.minimize_button->widget().path());
    int maximize_x = winfo("rootx", bar.maximize_button->widget().path());
    int close_x = winfo("rootx", bar.close_button->widget().path());
    EXPECT_LT(minimize_x, maximize_x);
    EXPECT_LT(maximize_x, close_x);
    EXPECT_EQ(close_x + winfo("width", bar.close_button->widget().path()),
              winfo("rootx", ".") + winfo("width", "."));
    click(*bar.close_button);
    EXPECT_EQ(closes, 1);
}

// At 144 DPI: the frame and its title bar one and a half times the size, the
// saved geometry read and reported in 96-DPI pixels.
TEST_F(FrameTest, AtOneAndAHalfTheSizesGrowAndTheSavedGeometryStaysIn96DpiPixels) {
    apply_display_scale(interp, 1.5);
    saved = WindowGeometry{520, 700, 200, 100};
    start();
    EXPECT_EQ(geometry(), "780x1050+300+150");
    EXPECT_EQ(normal, saved);
    EXPECT_EQ(interp.call({"wm", "minsize", "."}), "750 960");
    const WindowFrame::TitleBar& bar = frame->title_bar();
    EXPECT_EQ(winfo("height", bar.bar.path()), 54);
    EXPECT_EQ(winfo("width", bar.close_button->widget().path()), 69);
    // A move is saved in 96-DPI pixels, rounded to whole ones.
    interp.call({"wm", "geometry", ".", "+301+151"});
    ASSERT_TRUE(test::pump_until(interp, [&] { return normal->x != 200.0; }));
    EXPECT_EQ(normal, (WindowGeometry{520, 700, 201, 101}));
    // Dragging still follows the pointer pixel for pixel.
    const int x = winfo("rootx", bar.title.path()), y = winfo("rooty", bar.title.path());
    press(bar.title, "<ButtonPress-1>", x + 5, y + 5);
    press(bar.title, "<B1-Motion>", x + 35, y + 25);
    EXPECT_EQ(geometry(), "780x1050+331+171");
}

TEST_F(FrameTest, DraggingTheTitleMovesTheWindowButNeverFromAButton) {
    start();
    const WindowFrame::TitleBar& bar = frame->title_bar();
    for (const tk::Widget* part : {&bar.title, &bar.bar}) {
        const int left = winfo("x", ".");
        const int top = winfo("y", ".");
        press(*part, "<ButtonPress-1>", left + 90, top + 10);
        press(*part, "<B1-Motion>", left + 140, top + 40);
        ASSERT_TRUE(test::pump_until(interp, [&] { return winfo("x", ".") == left + 50; }))
            << part->path();
        EXPECT_EQ(winfo("y", "."), top + 30);
        press(*part, "<ButtonRelease-1>", left + 140, top + 40);
    }
    // The minimize button's press and motion leave the window where it is.
    const std::string before = geometry();
    const tk::Widget& button = bar.maximize_button->widget();
    interp.call({"bind", button.path(), "<Button-1>", ""}); // no maximize, only the press
    press(button, "<ButtonPress-1>", 1000, 70);
    press(button, "<B1-Motion>", 1200, 300);
    interp.update();
    EXPECT_EQ(geometry(), before);
}

TEST_F(FrameTest, MaximizeFillsTheWorkAreaAndADoubleClickOnTheBarRestores) {
    start();
    const WorkArea area = WindowFrameTestPeer::work_area(*frame);
    if (IS_WINDOWS) {
        const std::optional<platform::ScreenRect> monitor =
            platform::monitor_work_area(frame->native_window());
        ASSERT_TRUE(monitor.has_value());
        EXPECT_EQ(area,
                  (WorkArea{monitor->width(), monitor->height(), monitor->left, monitor->top}));
    }
    EXPECT_GT(area.width, 0);
    const std::string before = geometry();
    click(*frame->title_bar().maximize_button);
    EXPECT_TRUE(frame->is_maximized());
    const std::string maximized = geometry_text(area.width, area.height, area.left, area.top);
    EXPECT_TRUE(test::pump_until(interp, [&] { return geometry() == maximized; })) << geometry();
    EXPECT_EQ(symbol_of(frame->title_bar().maximize_button), "restore");
    // Neither the move nor the normal geometry follows while maximized.
    press(frame->title_bar().title, "<ButtonPress-1>", 300, 10, 1000);
    press(frame->title_bar().title, "<B1-Motion>", 400, 200, 1005);
    press(frame->title_bar().title, "<ButtonRelease-1>", 400, 200, 1010);
    interp.update();
    EXPECT_EQ(geometry(), maximized);
    EXPECT_EQ(normal, (WindowGeometry{500, 900, 710, 60}));

    press(frame->title_bar().bar, "<ButtonPress-1>", 300, 10, 2000);
    press(frame->title_bar().bar, "<ButtonRelease-1>", 300, 10, 2010);
    press(frame->title_bar().bar, "<ButtonPress-1>", 300, 10, 2020);
    EXPECT_FALSE(frame->is_maximized());
    EXPECT_TRUE(test::pump_until(interp, [&] { return geometry() == before; })) << geometry();
    EXPECT_EQ(symbol_of(frame->title_bar().maximize_button), "maximize");
}

TEST_F(FrameTest, MinimizeTurnsTheSystemFrameOnAndMappingAgainMakesItFrameless) {
    start();
    click(*frame->title_bar().minimize_button);
    EXPECT_EQ(interp.call({"wm", "overrideredirect", "."}), "0");
    const std::size_t regions_before = regions.size();
    if (IS_WINDOWS) {
        EXPECT_EQ(interp.call({"wm", "state", "."}), "iconic");
        interp.call({"wm", "deiconify", "."});
    } else {
        // Under Xvfb no window manager iconifies it, and Tk on X11 does not
        // survive hiding a window whose frame was switched under it in one
        // process with later interpreters: the map the taskbar would cause is
        // handed to the handler directly.
        WindowFrameTestPeer::on_root_map(*frame);
    }
    ASSERT_TRUE(test::pump_until(interp, [&] {
        return interp.call({"wm", "overrideredirect", "."}) == "1";
    }));
    EXPECT_EQ(interp.call({"wm", "state", "."}), "normal");
    if (IS_WINDOWS) {
        // A new wrapper window: its corners and its taskbar button again.
        EXPECT_TRUE(test::pump_until(interp, [&] { return regions.size() > regions_before; }));
        std::optional<std::uint32_t> style =
            platform::extended_window_style(frame->native_window());
        ASSERT_TRUE(style.has_value());
        EXPECT_TRUE(*style & platform::EXTENDED_STYLE_APP_WINDOW);
        EXPECT_FALSE(*style & platform::EXTENDED_STYLE_TOOL_WINDOW);
    }
}

TEST_F(FrameTest, ShowsATaskbarButtonThroughItsExtendedStyle) {
    if (!IS_WINDOWS)
        GTEST_SKIP() << "window styles exist on Windows only";
    start();
    const platform::NativeWindow window = frame->native_window();
    ASSERT_NE(window, 0u);
    std::optional<std::uint32_t> style = platform::extended_window_style(window);
    ASSERT_TRUE(style.has_value());
    EXPECT_TRUE(*style & platform::EXTENDED_STYLE_APP_WINDOW) << std::hex << *style;
    EXPECT_FALSE(*style & platform::EXTENDED_STYLE_TOOL_WINDOW) << std::hex << *style;
}

std::vector<std::string> without_reads(std::vector<std::string> calls) {
    std::erase(calls, "read style");
    return calls;
}

TEST_F(FrameTest, TheTaskbarStyleGoesOnOnceAroundAHideAndShowAtStartAndAfterARestore) {
    FakeOuterWindow outer;
    start(7601, [&](FrameSystem& system) { outer.install(system); });
    // Set while the window is still hidden: the style alone. Shown, the map
    // finds it in place and changes nothing.
    EXPECT_EQ(outer.calls,
              (std::vector<std::string>{"read style", "set app window", "read style"}));
    EXPECT_EQ(outer.style & platform::EXTENDED_STYLE_TOOL_WINDOW, 0u);
    EXPECT_NE(outer.style & platform::EXTENDED_STYLE_APP_WINDOW, 0u);
    EXPECT_NE(outer.style & 0x8, 0u); // the other bits stay

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("restore " + std::to_string(round + 1));
        outer.calls.clear();
        click(*frame->title_bar().minimize_button);
        EXPECT_TRUE(without_reads(outer.calls).empty());
        // Made frameless again, Tk gives the window a new outer window styled
        // as a tool window, already shown.
        outer.style = platform::EXTENDED_STYLE_TOOL_WINDOW;
        outer.visible = true;
        if (IS_WINDOWS)
            interp.call({"wm", "deiconify", "."});
        else
            WindowFrameTestPeer::on_root_map(*frame); // see the minimize test
        ASSERT_TRUE(test::pump_until(interp, [&] {
            return interp.call({"wm", "overrideredirect", "."}) == "1";
        }));
        EXPECT_TRUE(test::pump_until(interp, [&] { return outer.calls.size() >= 4; }));
        EXPECT_EQ(outer.calls.front(), "read style");
        EXPECT_EQ(without_reads(outer.calls),
                  (std::vector<std::string>{"hide", "set app window", "show"}));
        EXPECT_TRUE(outer.visible);
    }
}

// Run by the Windows test script in a virtual desktop with a taskbar; skipped
// elsewhere.
TEST_F(FrameTest, TaskbarButtonAtStartAfterMinimizeAndAfterRestore) {
#ifdef _WIN32
    if (shown_taskbar() == nullptr)
        GTEST_SKIP() << "no taskbar on this desktop";
    start();
    EXPECT_TRUE(test::pump_until(interp, [&] {
        return has_taskbar_button(frame->native_window());
    })) << "at start";
    click(*frame->title_bar().minimize_button);
    EXPECT_TRUE(test::pump_until(interp, [&] {
        return has_taskbar_button(frame->native_window());
    })) << "minimized";
    interp.call({"wm", "deiconify", "."});
    ASSERT_TRUE(test::pump_until(interp, [&] {
        return interp.call({"wm", "overrideredirect", "."}) == "1";
    }));
    EXPECT_TRUE(test::pump_until(interp, [&] {
        return has_taskbar_button(frame->native_window());
    })) << "restored";
#else
    GTEST_SKIP() << "the taskbar exists on Windows only";
#endif
}

TEST_F(FrameTest, AMapWhileTheTaskbarStyleIsAppliedStartsNoSecondRound) {
    FakeOuterWindow outer;
    start(7601, [&](FrameSystem& system) {
        outer.install(system);
        // The hide and show may each deliver a map event of their own.
        system.hide = [&](platform::NativeWindow) {
            outer.calls.push_back("hide");
            outer.visible = false;
            WindowFrameTestPeer::on_root_map(*frame);
        };
    });
    outer.on_show = [&] { WindowFrameTestPeer::on_root_map(*frame); };
    outer.calls.clear();
    outer.style = platform::EXTENDED_STYLE_TOOL_WINDOW;
    outer.visible = true;
    WindowFrameTestPeer::on_root_map(*frame);
    EXPECT_EQ(outer.calls,
              (std::vector<std::string>{"read style", "hide", "set app window", "show"}));
}

struct MaximizeCase {
    const char* name;
    std::optional<platform::ScreenRect> monitor_work_area;
    const char* maximized; // the geometry it leads to; "" for the whole screen
};

class FrameMaximizeTest : public FrameTest, public testing::WithParamInterface<MaximizeCase> {};

TEST_P(FrameMaximizeTest, MaximizeFillsTheWorkAreaOfTheWindowsOwnMonitor) {
    const MaximizeCase& c = GetParam();
    std::vector<platform::NativeWindow> asked;
    start(7601, [&](FrameSystem& system) {
        system.work_area_of = [&](platform::NativeWindow window) {
            asked.push_back(window);
            return c.monitor_work_area;
        };
    });
    const std::string before = geometry();
    const std::string expected =
        *c.maximized ? c.maximized
                     : geometry_text(winfo("screenwidth", "."), winfo("screenheight", "."), 0, 0);
    click(*frame->title_bar().maximize_button);
    EXPECT_TRUE(test::pump_until(interp, [&] { return geometry() == expected; })) << geometry();
    EXPECT_EQ(asked, std::vector<platform::NativeWindow>{frame->native_window()});
    click(*frame->title_bar().maximize_button);
    EXPECT_TRUE(test::pump_until(interp, [&] { return geometry() == before; })) << geometry();
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, FrameMaximizeTest,
    testing::Values(MaximizeCase{"second_right", platform::ScreenRect{1920, 0, 3840, 1040},
                                 "1920x1040+1920+0"},
                    MaximizeCase{"second_left_and_higher",
                                 platform::ScreenRect{-1280, -200, 0, 824}, "1280x1024+-1280+-200"},
                    MaximizeCase{"unreadable", std::nullopt, ""},
                    MaximizeCase{"empty", platform::ScreenRect{100, 100, 100, 500}, ""}),
    [](const testing::TestParamInfo<MaximizeCase>& info) { return info.param.name; });

TEST_F(FrameTest, ASavedPlaceOnASecondMonitorIsWhereTheWindowOpens) {
    saved = WindowGeometry{520, 880, 2200, 100};
    start(7601, [](FrameSystem& system) {
        system.monitors = [] {
            return std::vector<platform::DisplayMonitor>{
                {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
                {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, false}};
        };
    });
    EXPECT_EQ(geometry(), "520x880+2200+100");
    EXPECT_EQ(normal, saved);
}

TEST_F(FrameTest, RegionIsSetRemovedWhileMaximizedAndRenewedOncePerBurst) {
    if (!IS_WINDOWS)
        GTEST_SKIP() << "window regions exist on Windows only";
    start(21999);
    ASSERT_TRUE(test::pump_until(interp, [&] { return !regions.empty(); }));
    EXPECT_FALSE(frame->uses_dwm_rounding());
    EXPECT_EQ(regions.back(), (RegionCall{500, 900, WINDOW_RADIUS}));
    const platform::NativeWindow window = frame->hwnd();
    EXPECT_EQ(window, frame->native_window());
    EXPECT_EQ(platform::window_region_box(window), (platform::ScreenRect{0, 0, 500, 900}));

    click(*frame->title_bar().maximize_button);
    ASSERT_TRUE(test::pump_until(interp, [&] { return cleared > 0; }));
    EXPECT_EQ(platform::window_region_box(window), std::nullopt);
    const std::size_t set_before_restore = regions.size();
    click(*frame->title_bar().maximize_button);
    ASSERT_TRUE(test::pump_until(interp, [&] { return regions.size() > set_before_restore; }));
    EXPECT_EQ(platform::window_region_box(window), (platform::ScreenRect{0, 0, 500, 900}));

    // Setting a region is not taken for a change of size: no update follows
    // while the window stays as it is.
    let_timers_run(100);
    regions.clear();
    let_timers_run(300);
    EXPECT_TRUE(regions.empty());

    // Ten size changes in a row lead to one update, after the last.
    for (int step = 0; step < 10; ++step)
        interp.call(
            {"event", "generate", ".", "<Configure>", "-width", 500 + step, "-height", 900});
    EXPECT_TRUE(regions.empty());
    ASSERT_TRUE(test::pump_until(interp, [&] { return !regions.empty(); }));
    let_timers_run(200);
    EXPECT_EQ(regions.size(), 1u);
    // An inner widget's configure event schedules nothing.
    interp.call({"event", "generate", frame->title_bar().title.path(), "<Configure>", "-width", 9});
    let_timers_run(200);
    EXPECT_EQ(regions.size(), 1u);
}

struct CornerCase {
    std::uint32_t build;
    bool window_manager;
};

class FrameCornerTest : public FrameTest, public testing::WithParamInterface<CornerCase> {};

TEST_P(FrameCornerTest, TheBuildNumberChoosesBetweenTheWindowManagerAndTheRegion) {
    if (!IS_WINDOWS)
        GTEST_SKIP() << "the corners exist on Windows only";
    const CornerCase c = GetParam();
    start(c.build);
    let_timers_run(100);
    EXPECT_EQ(frame->uses_dwm_rounding(), c.window_manager);
    EXPECT_EQ(regions.empty(), c.window_manager);
    // With the window manager's rounding, maximizing changes nothing.
    click(*frame->title_bar().maximize_button);
    let_timers_run(150);
    EXPECT_EQ(cleared > 0, !c.window_manager);
}

INSTANTIATE_TEST_SUITE_P(Builds, FrameCornerTest,
                         testing::Values(CornerCase{21999, false}, CornerCase{22000, true}),
                         [](const testing::TestParamInfo<CornerCase>& info) {
                             return "build_" + std::to_string(info.param.build);
                         });

} // namespace
} // namespace tidora
