#include "core/settings_store.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "core/state_folder.h"
#include "platform/directory.h"

namespace tidora {
namespace {

// The lock of settings.json.lock, held from the read to the end of the write.
// Within one process SharedState's own lock is taken first, so the wait here
// is for other processes. Where there is no file to lock (the state lives in
// memory only) nothing is waited for, and SharedState's lock alone keeps the
// saves apart.
//
// A refused lock file (a link, a pipe, another user's file) is not waited
// for either, and the save goes ahead without it, unlike a clean: the file
// is written through a new temporary file that is renamed over it, never
// through what stands at its name, so the lock guards only against losing
// another process's counters in a save at the same moment. Not saving would
// lose the user's changes every time, and the lock file could only be
// planted by someone who may write into the owner-only folder.
class SettingsFileLock {
public:
    SettingsFileLock() {
        const auto deadline = std::chrono::steady_clock::now() + SETTINGS_LOCK_WAIT;
        for (;;) {
            std::optional<platform::FileLockAttempt> attempt =
                try_lock_state_file(SETTINGS_LOCK_FILE_NAME);
            if (!attempt)
                return;
            if (attempt->lock || !attempt->busy || std::chrono::steady_clock::now() >= deadline) {
                lock_ = std::move(attempt->lock);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    std::optional<platform::FileLock> lock_;
};

} // namespace

namespace {

// The counters as the file holds them, plus what this process's cleans have
// not yet written there.
void take_file_counters(const Settings& saved, SettingsModel& model) {
    read_counters(saved, model);
    if (model.unsaved_freed != 0 || !model.unsaved_cleaned.empty())
        model.record_clean(model.unsaved_freed, model.unsaved_cleaned);
}

SettingsSave saved_if(bool written, SettingsModel model) {
    if (written) {
        model.unsaved_freed = 0;
        model.unsaved_cleaned.clear();
    }
    return {std::move(model), !written};
}

} // namespace

SettingsSave save_settings_keeping_counters(SettingsModel model) {
    SettingsFileLock lock;
    if (std::optional<Settings> saved = read_usable_settings())
        take_file_counters(*saved, model);
    const bool written = save_settings(write_settings(model));
    return saved_if(written, std::move(model));
}

SettingsSave
save_clean_counters(SettingsModel model, std::uint64_t freed, const std::string& when,
                    std::optional<std::chrono::system_clock::time_point> scheduled_at) {
    SettingsFileLock lock;
    std::optional<Settings> saved = read_usable_settings();
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - model.unsaved_freed;
    model.unsaved_freed += std::min(freed, room);
    model.unsaved_cleaned = when;
    if (!saved) {
        // The model's own counters already hold its earlier unsaved cleans.
        model.record_clean(freed, when);
        if (scheduled_at)
            model.last_auto_clean = scheduled_at;
        const bool written = save_settings(write_settings(model));
        return saved_if(written, std::move(model));
    }
    take_file_counters(*saved, model);
    (*saved)["lifetime_freed"] = model.lifetime_freed;
    (*saved)["last_cleaned"] = model.last_cleaned;
    if (scheduled_at) {
        model.last_auto_clean = scheduled_at;
        (*saved)["last_auto_clean"] = utc_time_text(*scheduled_at);
    }
    const bool written = save_settings(*saved);
    return saved_if(written, std::move(model));
}

} // namespace tidora
