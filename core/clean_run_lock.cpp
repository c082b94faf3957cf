/*
 * Turns one attempt on the state file into a held lock, a lock that holds nothing, or a reason for
 * having none.
 */
#include "core/clean_run_lock.h"

#include "core/messages.h"
#include "core/state_folder.h"
#include "platform/paths.h"

namespace tidora {

std::optional<CleanRunLock> try_lock_clean_run(CleanRunLockFailure& failure) {
    std::optional<platform::FileLockAttempt> attempt =
        try_lock_state_file(CLEAN_RUN_LOCK_FILE_NAME);
    // Set before the first return, so a reason left from an earlier call does not survive a
    // success.
    failure = CleanRunLockFailure::none;
    if (!attempt)
        return CleanRunLock(std::nullopt);
    if (attempt->lock)
        return CleanRunLock(std::move(attempt->lock));
    // Here the attempt was made but gave no lock.
    failure = attempt->busy ? CleanRunLockFailure::busy : CleanRunLockFailure::refused;
    return std::nullopt;
}

std::optional<CleanRunLock> try_lock_clean_run() {
    CleanRunLockFailure failure = CleanRunLockFailure::none;
    return try_lock_clean_run(failure);
}

std::string refused_clean_run_lock_warning() {
    return t("log_clean_lock_refused",
             {{"path", platform::path_to_utf8(state_file_path(CLEAN_RUN_LOCK_FILE_NAME))}});
}

} // namespace tidora
