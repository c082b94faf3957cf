// Other systems than Windows run no Windows Update and no Outlook.
#include "platform/system_activity.h"

namespace tidora::platform {

ServiceState windows_update_service_state() {
    return ServiceState::absent;
}

std::optional<bool> update_restart_pending() {
    return false;
}

std::vector<std::string> outlook_secure_temp_folders() {
    return {};
}

} // namespace tidora::platform
