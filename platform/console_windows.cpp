// The console calls on Windows.
#include "platform/platform.h"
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
}

bool interrupted() {
    return interrupt_seen.load();
}

void interrupt_handled() {
    if (handled_event != nullptr)
        SetEvent(handled_event);
}

} // namespace tidora::platform
