// One clean run at a time, across processes: the window and tidora-cli clean
// the same folders and add to the same counters of settings.json.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/directory.h"

namespace tidora {

// Why try_lock_clean_run gave no lock.
enum class CleanRunLockFailure {
    none,
    busy,    // another clean run holds it
    refused, // clean_run.lock is no file of the user's own, or cannot be opened
};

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
    friend std::optional<CleanRunLock> try_lock_clean_run(CleanRunLockFailure& failure);
    explicit CleanRunLock(std::optional<platform::FileLock> lock) : lock_(std::move(lock)) {}
    std::optional<platform::FileLock> lock_;
};

// Tries once, without waiting, for the clean run's lock. nullopt when
// another clean run holds it, in another process or through another lock of
// this one (busy: that run goes on, and the caller starts none), or when the
// lock file is refused (refused_clean_run_lock_warning): a link, a pipe, a
// file with another hard link, another user's file or one that cannot be
// opened or created. A run never goes ahead without the lock it could not
// take: someone who made the file unusable would otherwise clean beside it.
//
// Where there is no file to lock, the state folder having been refused or
// not opened (the settings then live in memory only), a lock that holds
// nothing is given: then only the run mark of each process keeps its own
// runs apart, and nothing keeps two processes from cleaning at once.
std::optional<CleanRunLock> try_lock_clean_run(CleanRunLockFailure& failure);
std::optional<CleanRunLock> try_lock_clean_run();

// The line that refuses a clean when clean_run.lock is refused, naming it.
std::string refused_clean_run_lock_warning();

} // namespace tidora
