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
};

// The standard output and error of this process (platform::write_text).
Console system_console();

// Runs the command line `arguments` (without the program's name) and returns
// the exit status (cli/arguments.h). `administrator` chooses the catalogue and
// the rules of an elevated process, as the window's start does.
int run(const std::vector<std::string>& arguments, const Console& console, bool administrator);

} // namespace tidora::cli
