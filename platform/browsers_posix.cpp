#include "platform/browsers.h"

namespace tidora::platform {

bool chromium_running(const std::string& user_data_folder) {
    (void)user_data_folder;
    return false;
}

bool firefox_running(const std::string& profile_folder) {
    (void)profile_folder;
    return false;
}

std::optional<std::string> browser_policy(std::string_view, std::string_view) {
    return std::nullopt;
}

} // namespace tidora::platform
