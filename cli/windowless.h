// The program's runs without a window: what the system's scheduled task
// starts. tidora.exe is a GUI program on Windows, so a task that starts it
// flashes no console window, as one starting tidora-cli.exe would at every run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tidora::cli {

// The argument that makes the program run the scheduled clean instead of
// opening its window.
inline constexpr const char* SCHEDULED_CLEAN_ARGUMENT = "--scheduled-clean";

// The argument that makes the program remove this user's scheduled task and
// save the automatic clean as off, as `tidora-cli schedule off` does: what
// the installer runs when the program is removed, without a console window.
inline constexpr const char* REMOVE_SCHEDULE_ARGUMENT = "--remove-schedule";

// With `arguments` (without the program's name) holding
// SCHEDULED_CLEAN_ARGUMENT: runs the scheduled clean exactly as
// `tidora-cli clean --scheduled` does, showing nothing and creating no
// window, and returns its exit status; REMOVE_SCHEDULE_ARGUMENT likewise runs
// `tidora-cli schedule off`. A failure that escapes either goes to the crash
// log and gives 1. nullopt for any other start, which opens the window.
// `administrator` chooses the catalogue and rules of an elevated process, as
// for cli::run.
std::optional<int> run_without_window(const std::vector<std::string>& arguments,
                                      bool administrator);

} // namespace tidora::cli
