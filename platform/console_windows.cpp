// The console calls on Windows.
#include "platform/console.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <atomic>

namespace tidora::platform {

namespace {

HANDLE handle_of(StandardStream stream) {
    return GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

std::atomic<bool> interrupt_seen{false};
std::atomic<int> interrupts{0};
// Set once the program has done what the interruption asked of it.
HANDLE handled_event = nullptr;

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI note_interrupt(DWORD event) {
    interrupt_seen.store(true);
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The second one is left to the system, which ends the program.
        return interrupts.fetch_add(1) == 0 ? TRUE : FALSE;
    default:
        // The console is closing (or the user logging off): the process ends
        // when this returns, so it waits for the program to save first,
        // within the few seconds the system allows.
        if (handled_event != nullptr)
            WaitForSingleObject(handled_event, 4000);
        return TRUE;
    }
}

// The end of the session reaches a program that has loaded user32 not as a
// console event but only as WM_QUERYENDSESSION and WM_ENDSESSION, sent to its
// top-level windows. A hidden one on a thread of its own takes them. A
// message-only window would not do: the system sends these to top-level
// windows alone.
LRESULT CALLBACK session_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_QUERYENDSESSION:
        // The program may end; it stops at its next safe point from now on.
        interrupt_seen.store(true);
        return TRUE;
    case WM_ENDSESSION:
        if (wparam != FALSE) {
            // The process ends when this returns: as at the console's close,
            // the program saves its counters and logs its stop line first.
            interrupt_seen.store(true);
            if (handled_event != nullptr)
                WaitForSingleObject(handled_event, 4000);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

DWORD WINAPI watch_session_end(LPVOID /*unused*/) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = session_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TidoraSessionEnd";
    if (RegisterClassW(&window_class) == 0)
        return 0;
    // Never shown: no WS_VISIBLE, and a tool window keeps it off the taskbar.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, window_class.lpszClassName, L"", WS_POPUP, 0, 0,
                                  0, 0, nullptr, nullptr, window_class.hInstance, nullptr);
    if (window == nullptr)
        return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

} // namespace

bool is_terminal(StandardStream stream) {
    return is_console(handle_of(stream));
}

void write_text(StandardStream stream, std::string_view text) {
    const HANDLE handle = handle_of(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    if (is_console(handle)) {
        const std::wstring wide = windows::widen(std::string(text));
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void watch_interrupts() {
    if (handled_event == nullptr)
        handled_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note_interrupt, TRUE);
    static const bool session_watched = [] {
        HANDLE thread = CreateThread(nullptr, 0, watch_session_end, nullptr, 0, nullptr);
        if (thread == nullptr)
            return false;
        CloseHandle(thread);
        return true;
    }();
    (void)session_watched;
}

bool interrupted() {
    return interrupt_seen.load();
}

void interrupt_handled() {
    if (handled_event != nullptr)
        SetEvent(handled_event);
}

} // namespace tidora::platform
