// Windows side of the window-frame and elevation calls. Every call falls back
// to a neutral answer; dwmapi and the ntdll version call are looked up at run
// time, so a system without them still starts.
#include "platform/elevation.h"
#include "platform/window.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <shellapi.h>

namespace tidora::platform {

using windows::narrow;
using windows::widen;

namespace {

// A null window turns into a null handle. The calls here test for 0 themselves first, except
// start_elevated, where a null owner just means a prompt without an owner window.
HWND as_handle(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

// GetProcAddress returns a generic function pointer; the cast to the real
// signature goes through void* as the documentation of the function asks.
template <typename Function> Function* library_function(const wchar_t* library, const char* name) {
    // A library already in the process is used as it is. One loaded here is never freed, so the
    // returned function pointer stays valid for later calls.
    HMODULE module = GetModuleHandleW(library);
    if (module == nullptr)
        module = LoadLibraryW(library);
    if (module == nullptr)
        return nullptr;
    // A missing export gives null just as a missing library does, so callers need only one test.
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

NativeWindow outer_window(NativeWindow inner) {
    if (inner == 0)
        return 0;
    // Goes up one level only: GetParent gives the parent of a child window or the owner of a
    // popup, and null for a window with neither, which is then its own outer window.
    const auto parent = reinterpret_cast<NativeWindow>(GetParent(as_handle(inner)));
    return parent != 0 ? parent : inner;
}

std::uint32_t windows_build_number() {
    // The documented kernel-mode structure; user mode reaches the same call in ntdll.
    using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOW*);
    // RtlGetVersion reports the real system version, while GetVersionEx gives an answer that
    // depends on the application's manifest.
    auto* rtl_get_version = library_function<RtlGetVersionFunction>(L"ntdll.dll", "RtlGetVersion");
    if (rtl_get_version == nullptr)
        return 0;
    OSVERSIONINFOW info{};
    // The size must be filled in before the call, as it tells the system which form of the
    // structure it was handed.
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtl_get_version(&info) != 0) // STATUS_SUCCESS
        return 0;
    return info.dwBuildNumber;
}

std::optional<std::uint32_t> extended_window_style(NativeWindow window) {
    if (window == 0)
        return std::nullopt;
    // 0 is also a valid style: only the error code tells a failure.
    SetLastError(ERROR_SUCCESS);
    const LONG style = GetWindowLongW(as_handle(window), GWL_EXSTYLE);
    // A window without extended styles gives 0 with the error code still clear, and the caller
    // gets 0, not nullopt.
    if (style == 0 && GetLastError() != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(style);
}

bool set_extended_window_style(NativeWindow window, std::uint32_t style) {
    if (window == 0)
        return false;
    SetLastError(ERROR_SUCCESS);
    // Replaces the whole style, so to change one bit the caller must start from the value
    // extended_window_style gives. The return value is the previous style, and a previous style of
    // 0 counts as success as long as the error code stayed clear.
    const LONG previous = SetWindowLongW(as_handle(window), GWL_EXSTYLE, static_cast<LONG>(style));
    return previous != 0 || GetLastError() == ERROR_SUCCESS;
}

bool is_window_visible(NativeWindow window) {
    return window != 0 && IsWindowVisible(as_handle(window)) != FALSE;
}

void hide_window(NativeWindow window) {
    // ShowWindow returns whether the window was visible before, not whether the call worked, so
    // the result is dropped.
    if (window != 0)
        ShowWindow(as_handle(window), SW_HIDE);
}

void show_window(NativeWindow window) {
    if (window != 0)
        ShowWindow(as_handle(window), SW_SHOW);
}

namespace {

// Right and bottom lie just outside the rectangle, so the width is right minus left. Left and top
// can be negative on a monitor placed left of or above the primary one.
ScreenRect screen_rect(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

std::optional<MONITORINFO> monitor_info(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || GetMonitorInfoW(monitor, &info) == FALSE)
        return std::nullopt;
    return info;
}

// The last parameter carries the address of the vector in display_monitors. A monitor that cannot
// be queried is left out and the enumeration goes on; returning FALSE would end it and make
// display_monitors drop the whole list.
BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM collected) {
    if (const std::optional<MONITORINFO> info = monitor_info(monitor))
        reinterpret_cast<std::vector<DisplayMonitor>*>(collected)->push_back(
            {screen_rect(info->rcMonitor), screen_rect(info->rcWork),
             (info->dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

} // namespace

std::optional<ScreenRect> monitor_work_area(NativeWindow window) {
    if (window == 0)
        return std::nullopt;
    // With the nearest-monitor flag, a window lying wholly off screen still gets a monitor.
    const std::optional<MONITORINFO> info =
        monitor_info(MonitorFromWindow(as_handle(window), MONITOR_DEFAULTTONEAREST));
    if (!info)
        return std::nullopt;
    return screen_rect(info->rcWork);
}

std::vector<DisplayMonitor> display_monitors() {
    std::vector<DisplayMonitor> monitors;
    // The two nulls ask for all monitors of the desktop. The callback runs before this call
    // returns, so handing it the address of a local is fine.
    if (EnumDisplayMonitors(nullptr, nullptr, collect_monitor,
                            reinterpret_cast<LPARAM>(&monitors)) == FALSE)
        return {};
    return monitors;
}

std::optional<double> system_dpi() {
    using GetDpiFunction = UINT WINAPI();
    if (auto* get_dpi = library_function<GetDpiFunction>(L"user32.dll", "GetDpiForSystem")) {
        // A result of 0 is no answer and goes on to the device context below, as does a user32
        // without the function.
        if (const UINT dpi = get_dpi(); dpi > 0)
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return std::nullopt;
    // The horizontal value stands for both directions. 96 is 100 % scaling, so 144 means 150 %.
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    if (dpi <= 0)
        return std::nullopt;
    return dpi;
}

bool request_rounded_corners(NativeWindow window) {
    if (window == 0)
        return false;
    using SetAttributeFunction = HRESULT WINAPI(HWND, DWORD, LPCVOID, DWORD);
    auto* set_attribute =
        library_function<SetAttributeFunction>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (set_attribute == nullptr)
        return false;
    constexpr DWORD WINDOW_CORNER_PREFERENCE = 33; // DWMWA_WINDOW_CORNER_PREFERENCE
    const std::int32_t round = 2;                  // DWMWCP_ROUND
    // The value is passed by address with its size. A system that does not know the attribute
    // returns an error code, so false covers that case, a missing library and a null window alike.
    return set_attribute(as_handle(window), WINDOW_CORNER_PREFERENCE, &round, sizeof(round)) ==
           S_OK;
}

// The region leaves out its right and bottom edges, hence the added 1: for 800 by 600 it is made
// with 801 and 601, as otherwise the last column and row of pixels would be cut off.
void set_rounded_region(NativeWindow window, int width, int height, int radius) {
    if (window == 0)
        return;
    // A region that cannot be made is handed over as none, so the window is
    // left without one rather than with a stale shape.
    HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, radius, radius);
    if (SetWindowRgn(as_handle(window), region, TRUE) == 0 && region != nullptr)
        DeleteObject(region); // the system took it only on success
}

void clear_window_region(NativeWindow window) {
    if (window == 0)
        return;
    // A null region takes the shape away, and the window is drawn as its full rectangle again.
    SetWindowRgn(as_handle(window), nullptr, TRUE);
}

std::optional<ScreenRect> window_region_box(NativeWindow window) {
    if (window == 0)
        return std::nullopt;
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first. It
    // stays ours and is deleted on both paths below.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (region == nullptr)
        return std::nullopt;
    std::optional<ScreenRect> box;
    const int kind = GetWindowRgn(as_handle(window), region);
    // A window without a region reports an error here and an empty region has its own kind; both
    // leave the box unset.
    if (kind == SIMPLEREGION || kind == COMPLEXREGION) {
        RECT rect{};
        // Only the bounding rectangle, relative to the window's own corner; rounded corners do not
        // show in it.
        GetRgnBox(region, &rect);
        box = ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
    }
    DeleteObject(region);
    return box;
}

// ---------------------------------------------------------------- elevation

std::optional<std::vector<std::string>>
split_windows_command_line(const std::string& command_line) {
    int count = 0;
    const std::wstring wide = widen(command_line);
    // Splits by the Windows quoting rules: "C:\a b\x.exe" /S gives C:\a b\x.exe and /S. An empty
    // line does not give an empty list but the path of the running program.
    LPWSTR* arguments = CommandLineToArgvW(wide.c_str(), &count);
    if (arguments == nullptr)
        return std::nullopt;
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back(narrow(arguments[i]));
    // One block holds the array and its strings, so a single free is enough, and only after every
    // argument has been copied.
    LocalFree(arguments);
    return result;
}

std::intptr_t shell_execute(const std::string& verb, const std::string& file,
                            const std::string& parameters) {
    const std::wstring wide_verb = widen(verb);
    const std::wstring wide_file = widen(file);
    const std::wstring wide_parameters = widen(parameters);
    HINSTANCE result = ShellExecuteW(nullptr, wide_verb.c_str(), wide_file.c_str(),
                                     wide_parameters.c_str(), nullptr, SW_SHOWNORMAL);
    // Not a real handle: a value above 32 means success, anything lower is an error code. It is
    // passed on unjudged.
    return reinterpret_cast<std::intptr_t>(result);
}

AdminToken admin_token() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return AdminToken::standard_user;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
    CloseHandle(token);
    // Whenever the rights cannot be determined, here or below, the answer is the lesser one.
    if (!read)
        return AdminToken::standard_user;
    // An administrator's account running with the filtered half of a split token: the rights are
    // there but need elevation.
    if (type == TokenElevationTypeLimited)
        return AdminToken::limited_administrator;
    if (type == TokenElevationTypeFull)
        return AdminToken::full_administrator;
    // An unsplit token: with the user account control off, or the built-in
    // Administrator, an administrator's token is already the full one.
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // The group is named by its identifier, as its display name differs between system languages.
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return AdminToken::standard_user;
    BOOL member = FALSE;
    // The null token stands for the caller's own. Only an enabled group counts, so one marked for
    // denial alone does not.
    const bool checked = CheckTokenMembership(nullptr, administrators, &member);
    FreeSid(administrators);
    return checked && member ? AdminToken::full_administrator : AdminToken::standard_user;
}

ElevatedStart start_elevated(const std::string& file, const std::string& parameters,
                             NativeWindow owner) {
    const std::wstring wide_file = widen(file);
    const std::wstring wide_parameters = widen(parameters);
    // Zeroed, so fields not set below mean none. The structure keeps bare pointers into the two
    // wide strings, which must therefore live until the call returns.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC: the call returns only once the prompt has been answered, and
    // FLAG_NO_UI: a failure is told in the log, never in a box of the shell.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = as_handle(owner);
    // This verb is what brings up the elevation prompt.
    info.lpVerb = L"runas";
    info.lpFile = wide_file.c_str();
    info.lpParameters = wide_parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    // Started means launched, not finished: no process handle is asked for, so there is nothing to
    // wait on or close.
    if (ShellExecuteExW(&info))
        return ElevatedStart::started;
    // Refusing the prompt arrives as ERROR_CANCELLED, which keeps a user's no apart from a real
    // failure such as a missing file.
    return GetLastError() == ERROR_CANCELLED ? ElevatedStart::declined : ElevatedStart::failed;
}

} // namespace tidora::platform
