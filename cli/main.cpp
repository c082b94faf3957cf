// tidora-cli: measures, previews and cleans from a command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "core/stack_trace.h"
#include "platform/console.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/shell.h"

int main() {
    using namespace tidora;
    // Junctions a standard user made are not followed by this process, where
    // the system offers that; the engine checks every start folder besides.
    platform::enforce_redirection_trust();
    // Cloud files are listed as the placeholders they are, so that walks
    // leave them alone instead of taking them for plain files.
    platform::expose_placeholders();
    // The arguments as the system holds them: UTF-8 on every system.
    std::vector<std::string> arguments = platform::command_line_arguments();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    // Ctrl+C and the console's close stop a clean between two files, so that
    // what was done is logged and counted.
    platform::watch_interrupts();
    int status = cli::EXIT_FAILED;
    try {
        status = cli::run(arguments, cli::system_console(), platform::is_user_an_admin());
    } catch (...) {
        const FailureInfo failure = describe_exception(std::current_exception());
        platform::write_text(platform::StandardStream::error,
                             "tidora-cli: " + failure.kind + ": " + failure.message + "\n");
    }
    // Workers of a run that was stopped may still hold the engine's objects:
    // end here, as the window does, without the static destructors.
    std::fflush(nullptr);
    std::_Exit(status);
}
