// tidora-cli's stop at the end of the session: the hidden window takes the
// system's messages, says the program may end, and holds the end back until
// the program has saved. A program of its own, as the interruption it sets
// lasts for the rest of the process.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/console.h"

namespace tidora::platform {
namespace {

// This process's hidden window, once its thread has made it; nullptr after
// ten seconds.
HWND session_window() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        HWND window = nullptr;
        while ((window = FindWindowExW(nullptr, window, L"TidoraSessionEnd", nullptr)) != nullptr) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId())
                return window;
        }
        std::this_thread::yield();
    }
    return nullptr;
}

TEST(SessionEnd, StopsTheProgramAndWaitsForItUntilItHasSaved) {
    watch_interrupts();
    HWND window = session_window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(interrupted());

    // Logoff asks first: the program may end, and stops at its next safe point.
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_TRUE(interrupted());

    // The end itself returns only once the program has done what the stop
    // asked of it, so the system does not end the process before the save.
    std::atomic<bool> handled{false};
    std::atomic<bool> returned_after_handled{false};
    std::thread session([&] {
        SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        returned_after_handled = handled.load();
    });
    handled = true;
    interrupt_handled();
    session.join();
    EXPECT_TRUE(returned_after_handled);
}

} // namespace
} // namespace tidora::platform
