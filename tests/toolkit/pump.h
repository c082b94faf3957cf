// The one way an interface test waits: it runs the event loop until the state
// it checks holds, and gives up at a deadline so that a state that never
// comes fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <thread>

#include "toolkit/tk.h"

namespace tidora::test {

// Generous: wine on a busy machine takes seconds for what Xvfb does at once.
// A test that passes never waits this long.
inline constexpr std::chrono::milliseconds PUMP_DEADLINE = std::chrono::seconds(20);

// Runs the event loop in short slices until `done` holds or `deadline` has
// passed; returns whether `done` held.
template <typename Done>
bool pump_until(tk::Interp& interp, Done&& done,
                std::chrono::milliseconds deadline = PUMP_DEADLINE) {
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        interp.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace tidora::test
