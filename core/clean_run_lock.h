// One clean run at a time, across processes: the window and tidora-cli clean
// the same folders and add to the same counters of settings.json.
#pragma once

#include <optional>
#include <utility>

#include "platform/platform.h"

namespace tidora {

// Held by a clean run from its start until its counters are saved. The lock
// lies on the open file clean_run.lock in the state folder, so the system
// drops it when the process ends, a crash included; nothing is left to clear
// by hand.
class CleanRunLock {
public:
    // A lock that holds nothing, for a run that needs none.
    CleanRunLock() = default;

    // Whether a file holds the lock; false where the state lives in memory only.
    bool holds_file() const { return lock_.has_value(); }
    // Lets the lock go before the object ends; nothing when it holds none.
    void release() { lock_.reset(); }

private:
    friend std::optional<CleanRunLock> try_lock_clean_run();
    explicit CleanRunLock(std::optional<platform::FileLock> lock) : lock_(std::move(lock)) {}
    std::optional<platform::FileLock> lock_;
};

// Tries once, without waiting, for the clean run's lock. nullopt when
// another clean run holds it, in another process or through another lock of
// this one: that run goes on, and the caller starts none.
//
// Where there is no file to lock, the state folder having been refused (the
// settings then live in memory only) or its lock file refused, a lock that
// holds nothing is given: then only the run mark of each process keeps its
// own runs apart, and nothing keeps two processes from cleaning at once.
std::optional<CleanRunLock> try_lock_clean_run();

} // namespace tidora
