/*
 * Reduces the service state and the restart flag to one message key, the service being judged
 * first. Nothing is cached: each category check reads the test override under the mutex, or else
 * asks the platform again.
 */
#include "engine/windows_update.h"

#include <mutex>

namespace tidora {
namespace {

// Never destroyed: detached workers may still ask while the process ends.
std::mutex& activity_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Touched only with activity_mutex held; empty means no override is set.
std::optional<WindowsUpdateActivity>& test_activity() {
    static auto* activity = new std::optional<WindowsUpdateActivity>;
    return *activity;
}

} // namespace

std::string windows_update_hold_key(const WindowsUpdateActivity& activity) {
    using platform::ServiceState;
    switch (activity.service) {
    case ServiceState::running:
        return "log_skipped_update_running";
    case ServiceState::unknown:
        return "log_skipped_update_unknown";
    case ServiceState::stopped:
    case ServiceState::absent:
        break;
    }
    // Tests whether the optional holds a value, not the value itself: nullopt stops here, while a
    // known false goes on to the empty key.
    if (!activity.restart_pending)
        return "log_skipped_update_unknown";
    return *activity.restart_pending ? "log_skipped_update_restart" : "";
}

WindowsUpdateActivity windows_update_activity() {
    {
        // The lock ends with this block, so the system queries below run without holding up other
        // callers.
        std::lock_guard lock(activity_mutex());
        if (test_activity())
            return *test_activity();
    }
    return {platform::windows_update_service_state(), platform::update_restart_pending()};
}

std::string category_hold_key(std::string_view category_key) {
    if (category_key != WINDOWS_UPDATE_CATEGORY)
        return {};
    return windows_update_hold_key(windows_update_activity());
}

void set_windows_update_activity(std::optional<WindowsUpdateActivity> activity) {
    std::lock_guard lock(activity_mutex());
    test_activity() = activity;
}

} // namespace tidora
