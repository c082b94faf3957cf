#include "core/clean_run_lock.h"

#include "core/state_folder.h"

namespace tidora {

std::optional<CleanRunLock> try_lock_clean_run() {
    platform::FileLockAttempt attempt = try_lock_state_file(CLEAN_RUN_LOCK_FILE_NAME);
    if (attempt.busy)
        return std::nullopt;
    return CleanRunLock(std::move(attempt.lock));
}

} // namespace tidora
