#include "engine/clock.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace tidora {
namespace {

// Never destroyed: detached workers may still read the clock while the
// process ends.
std::mutex& clock_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

EngineClock& test_clock() {
    static auto* clock = new EngineClock;
    return *clock;
}

} // namespace

std::chrono::system_clock::time_point engine_now() {
    EngineClock clock;
    {
        std::lock_guard lock(clock_mutex());
        clock = test_clock();
    }
    return clock ? clock() : std::chrono::system_clock::now();
}

void set_engine_clock(EngineClock clock) {
    std::lock_guard lock(clock_mutex());
    test_clock() = std::move(clock);
}

RecentFiles::RecentFiles(std::chrono::hours keep_recent) {
    if (keep_recent <= std::chrono::hours::zero()) {
        return;
    }
    // Two centuries keep every file there is, and stay far inside the
    // clock's range whatever a caller asks for.
    constexpr std::chrono::hours LONGEST{24 * 366 * 200};
    active_ = true;
    cutoff_ = engine_now() - std::min(keep_recent, LONGEST);
}

} // namespace tidora
