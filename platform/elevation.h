// Whether the user is an administrator, and the relaunch of the program as
// one: the token, the shell's elevation prompt and the command line it is
// given (window_*.cpp, command_line.cpp, platform_*.cpp). Off Windows each
// call gives its neutral answer and calls nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace tidora::platform {

// shell32 IsUserAnAdmin; false off Windows and on any failure.
bool is_user_an_admin();

// `argument` in double quotes, with backslashes and quotes escaped by the
// rules CommandLineToArgvW reads back, so it arrives unchanged: a quote
// becomes \", and backslashes are doubled where a quote follows them.
std::string quote_windows_argument(const std::string& argument);
// Every argument quoted, joined by single spaces.
std::string windows_command_line(const std::vector<std::string>& arguments);

// shell32 CommandLineToArgvW of `command_line`; nullopt off Windows.
std::optional<std::vector<std::string>> split_windows_command_line(const std::string& command_line);

// shell32 ShellExecuteW(NULL, verb, file, parameters, NULL, SW_SHOWNORMAL)
// and its result as a number: above 32 means the program was started. 0 when
// the call cannot be made.
std::intptr_t shell_execute(const std::string& verb, const std::string& file,
                            const std::string& parameters);

// What an elevation would bring the user (advapi32 GetTokenInformation with
// TokenElevationType; an unsplit token asks CheckTokenMembership about the
// administrators' group). Only an administrator running with the limited half
// of a split token gets their own rights from the prompt: a standard user
// would type another account's password and the new copy would run as that
// account, with its folders and settings.
enum class AdminToken {
    standard_user,         // not an administrator, or the token cannot be read
    limited_administrator, // an administrator without elevation (the filtered token)
    full_administrator,    // elevated, or an administrator without a split token
};
// standard_user off Windows, where no elevation exists.
AdminToken admin_token();

// How the shell's elevation prompt ended.
enum class ElevatedStart { started, declined, failed };

// shell32 ShellExecuteExW with the verb "runas", `file`, `parameters` and
// `owner` as the window the prompt belongs to (0: none), so that the prompt
// comes up in front of it. declined when the user refused the prompt
// (ERROR_CANCELLED); failed off Windows, without calling anything.
ElevatedStart start_elevated(const std::string& file, const std::string& parameters,
                             NativeWindow owner);

} // namespace tidora::platform
