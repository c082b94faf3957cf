// tidora-cli: the runs of the window, from a command line and without one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora::cli {

// Where the program writes; the system's console, or a test's buffers.
struct Console {
    std::function<void(std::string_view)> write_output;
    std::function<void(std::string_view)> write_error;
    // A progress line goes to the error stream only when it is a terminal.
    bool error_is_terminal = false;
    // Asked between two files of a clean or a preview: true stops it there.
    std::function<bool()> stop_requested;
    // Told once a stop that was asked for has been carried out.
    std::function<void()> stop_done;
};

// The standard output and error of this process (platform::write_text), with
// Ctrl+C and the console's close as the stop (platform::watch_interrupts,
// which the caller starts).
Console system_console();

// Runs the command line `arguments` (without the program's name) and returns
// the exit status (cli/arguments.h). `administrator` chooses the catalogue and
// the rules of an elevated process, as the window's start does.
int run(const std::vector<std::string>& arguments, const Console& console, bool administrator);

// `tidora-cli clean --scheduled` with nowhere to write: the scheduled clean
// that the system's daily task starts through the windowless program, which
// has no console. Returns the same exit status.
int run_scheduled_clean(bool administrator);

// `tidora-cli schedule off` with nowhere to write, for the windowless
// program: what the installer runs when the program is removed. A refusal is
// in the activity log.
int run_schedule_removal(bool administrator);

} // namespace tidora::cli
