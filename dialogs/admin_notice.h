// What a process without administrator rights is told, and the restart as
// administrator itself: decisions without a window, tested on every system.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/elevation.h"
#include "platform/window.h"

namespace tidora {

// Whether the process has administrator rights (shell32 IsUserAnAdmin);
// false off Windows and when the call fails.
bool is_admin();

// What the window tells a user without administrator rights shortly after
// the start.
enum class AdminNotice {
    none,               // nothing: administrator rights are there, or cannot be had
    recommend_relaunch, // the restart as administrator, for an administrator's limited token
    categories_skipped, // that the administrator categories are skipped, without an offer
};

// The notice for a process with `admin` rights (is_admin) and `token`: only
// an administrator running with the limited token is offered the restart. A
// standard user's prompt would ask for another account's password, and the
// new copy would clean that account's folders with that account's settings.
AdminNotice admin_notice(bool admin, platform::AdminToken token);

// How the relaunch asks the shell for the elevated copy: the file, its
// parameters and the window that owns the prompt in, the prompt's end out.
using ElevatedLaunch = std::function<platform::ElevatedStart(
    const std::string& file, const std::string& parameters, platform::NativeWindow owner)>;

// The relaunch parameters: the arguments of the running process after
// argument 0 (the shell names the program itself), each quoted so that the
// elevated copy reads it back unchanged.
std::string relaunch_parameters(const std::vector<std::string>& arguments);

// Starts the running executable anew through the shell's elevation prompt
// ("runas") with the relaunch parameters, the prompt owned by `owner`. failed
// off Windows, without calling anything.
platform::ElevatedStart relaunch_as_admin(const ElevatedLaunch& launch = platform::start_elevated,
                                          platform::NativeWindow owner = 0);

} // namespace tidora
