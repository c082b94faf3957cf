// When Windows Update's download folder may be emptied. Windows Update keeps
// the updates it is fetching there, and those staged for the next restart: a
// clean while it works, or before that restart, can break an update. So the
// folder is cleaned only while the service is stopped and no restart waits,
// and otherwise only measured. The service is never stopped for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_activity.h"

namespace tidora {

// The key of the category whose folder Windows Update uses.
inline constexpr std::string_view WINDOWS_UPDATE_CATEGORY = "win_update";

// What the system says of Windows Update.
struct WindowsUpdateActivity {
    platform::ServiceState service = platform::ServiceState::unknown;
    std::optional<bool> restart_pending; // nullopt: cannot be told
};

// The message key of the line that says why the folder is not cleaned now
// ({label} names the category), or empty when it may be: the service stopped
// or absent, and no restart pending. What cannot be told holds the folder
// back, as an update it breaks costs more than leftovers kept one run
// longer: an unknown service state, or a pending restart that cannot be read.
std::string windows_update_hold_key(const WindowsUpdateActivity& activity);

// What the system says now, or what a test set.
WindowsUpdateActivity windows_update_activity();

// The hold for the category `category_key` as it stands now: empty for every
// category but Windows Update's, which alone asks the system.
std::string category_hold_key(std::string_view category_key);

// For tests: the activity windows_update_activity gives from now on; nullopt
// asks the system again.
void set_windows_update_activity(std::optional<WindowsUpdateActivity> activity);

} // namespace tidora
