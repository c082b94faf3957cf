// "Now" for the engine, and the age rule that keeps recent files.
//
// Every walk that asks how old a file is reads the time here, once, when it
// begins, so that tests can age a tree by moving now forward: a file's
// change time (ctime) cannot be set back on Linux, so back-dating alone
// would never make a file old.
#pragma once

#include <chrono>
#include <functional>

namespace tidora {

using EngineClock = std::function<std::chrono::system_clock::time_point()>;

// The system's clock, or the one a test set.
std::chrono::system_clock::time_point engine_now();

// For tests only: the clock engine_now reads from now on; an empty one
// gives the system's clock back. Safe while walks run on other threads.
void set_engine_clock(EngineClock clock);

// The age rule of one walk: with `keep_recent` above zero, a file whose
// newest time stamp lies at most that long before now is kept, and so is one
// stamped after now. Now is read once, when the rule is made; with zero (or
// less) it is not read at all and nothing is kept.
class RecentFiles {
public:
    explicit RecentFiles(std::chrono::hours keep_recent);

    bool active() const { return active_; }
    bool keeps(std::chrono::system_clock::time_point newest_time) const {
        return active_ && newest_time >= cutoff_;
    }

private:
    bool active_ = false;
    std::chrono::system_clock::time_point cutoff_{};
};

} // namespace tidora
