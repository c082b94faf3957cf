#include "dialogs/admin_notice.h"
#include "platform/environment.h"
#include "platform/system_kind.h"

namespace tidora {

bool is_admin() {
    return platform::is_user_an_admin();
}

AdminNotice admin_notice(bool admin, platform::AdminToken token) {
    if (admin)
        return AdminNotice::none;
    switch (token) {
    case platform::AdminToken::limited_administrator:
        return AdminNotice::recommend_relaunch;
    case platform::AdminToken::standard_user:
        return AdminNotice::categories_skipped;
    case platform::AdminToken::full_administrator:
        // Elevated already, although the shell says otherwise: a prompt
        // would bring nothing more.
        break;
    }
    return AdminNotice::none;
}

std::string relaunch_parameters(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return {};
    return platform::windows_command_line({arguments.begin() + 1, arguments.end()});
}

platform::ElevatedStart relaunch_as_admin(const ElevatedLaunch& launch,
                                          platform::NativeWindow owner) {
    if (!platform::IS_WINDOWS)
        return platform::ElevatedStart::failed;
    // The file is the executable as the system knows it, not argument 0 as
    // typed, which may be relative or lack the ".exe".
    const std::string executable = platform::executable_path();
    if (executable.empty())
        return platform::ElevatedStart::failed;
    return launch(executable, relaunch_parameters(platform::command_line_arguments()), owner);
}

} // namespace tidora
