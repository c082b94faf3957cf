// The tries of a replacing rename, the same on every system so that they are
// tested everywhere; the rename itself is the Windows side's.
#include "platform/file_rename.h"

namespace tidora::platform {

bool replace_by_rename(const std::function<RenameAttempt(bool posix)>& attempt,
                       const std::function<void(std::chrono::milliseconds)>& pause) {
    bool posix = true;
    std::chrono::milliseconds next_pause = RENAME_FIRST_PAUSE;
    for (int tries = 0; tries < RENAME_TRIES;) {
        const RenameAttempt answer = attempt(posix);
        if (answer == RenameAttempt::done)
            return true;
        if (answer == RenameAttempt::unsupported && posix) {
            // Not a try of its own: the plain rename follows at once.
            posix = false;
            continue;
        }
        if (answer != RenameAttempt::busy)
            return false;
        if (++tries < RENAME_TRIES) {
            pause(next_pause);
            next_pause *= 2;
        }
    }
    return false;
}

} // namespace tidora::platform
