// Replacing a file by rename while other programs read it (file_rename.cpp).
#pragma once

#include <chrono>
#include <functional>

namespace tidora::platform {

//
// On Windows the rename that puts a new settings file over the old one is
// refused while another handle has the old one open (the other Tidora
// process, a virus scanner, a backup or an indexer reading it). The rename
// with POSIX semantics replaces a file that is open with delete sharing; a
// few short tries again outlast a reader that shares less.

// How one attempt at the rename ended.
enum class RenameAttempt {
    done,
    busy,        // a sharing violation or access denied: another handle holds the old file
    unsupported, // the system or file system lacks the rename with POSIX semantics
    failed,      // anything else: trying again would not help
};

// The tries of replace_by_rename, the first included, and the pause before
// each further one: 10, 20, 40 and 80 ms, 150 ms in all at the most.
inline constexpr int RENAME_TRIES = 5;
inline constexpr std::chrono::milliseconds RENAME_FIRST_PAUSE{10};

// Replaces a file through `attempt`: with POSIX semantics (`posix` true)
// while the system has them, the plain rename for good once an attempt
// answers unsupported; a busy answer is tried again after `pause`, up to
// RENAME_TRIES tries in all. True when an attempt was done.
bool replace_by_rename(const std::function<RenameAttempt(bool posix)>& attempt,
                       const std::function<void(std::chrono::milliseconds)>& pause);

} // namespace tidora::platform
