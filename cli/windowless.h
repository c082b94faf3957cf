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

// With `arguments` (without the program's name) holding
// SCHEDULED_CLEAN_ARGUMENT: runs the scheduled clean exactly as
// `tidora-cli clean --scheduled` does, showing nothing and creating no
// window, and returns its exit status; a failure that escapes it goes to the
// crash log and gives 1. nullopt for any other start, which opens the window.
// `administrator` chooses the catalogue and rules of an elevated process, as
// for cli::run.
std::optional<int> run_without_window(const std::vector<std::string>& arguments,
                                      bool administrator);

} // namespace tidora::cli
