// The recommendation to restart as administrator, shown once after start on
// Windows without administrator rights, and the restart itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolkit/tk.h"

namespace tidora {

// Whether the process has administrator rights (shell32 IsUserAnAdmin);
// false off Windows and when the call fails.
bool is_admin();

// How the relaunch asks the shell to start a program: verb, file and
// parameters in, ShellExecuteW's result out (above 32: started).
using ShellExecute = std::function<std::intptr_t(const std::string& verb, const std::string& file,
                                                 const std::string& parameters)>;

// The relaunch parameters: every argument of the running process, argument 0
// included, each quoted so that the elevated copy reads it back unchanged.
std::string relaunch_parameters(const std::vector<std::string>& arguments);

// Starts the running executable anew through the shell's elevation prompt
// ("runas") with the relaunch parameters. True when the elevated copy was
// started; false off Windows, without calling anything.
bool relaunch_as_admin(const ShellExecute& shell_execute = platform::shell_execute);

// Builds and shows the modal recommendation over the main window "." and
// returns its path; the controller keeps no reference to it. `relaunch` runs
// when the user picks the restart, after the window has gone.
std::string _show_admin_recommendation_popup(tk::Interp& interp, std::function<void()> relaunch);

} // namespace tidora
