// Tidora's entry point: failure hooks, the Tk root window, the controller and
// the event loop; or, started by the system's scheduled task, the scheduled
// clean without any window.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/tidora_app.h"
#include "cli/windowless.h"
#include "core/failure_hooks.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/shell.h"
#include "toolkit/tk.h"
#include "window/display_scale.h"

int main() {
    using namespace tidora;
    install_failure_hooks();
    // Junctions a standard user made are not followed by this process, where
    // the system offers that; the engine checks every start folder besides.
    platform::enforce_redirection_trust();
    // Cloud files are listed as the placeholders they are, so that walks
    // leave them alone instead of taking them for plain files.
    platform::expose_placeholders();
    // Before Tk is touched: the scheduled clean must open no window, and
    // finds no display when it runs where nobody is logged in to one.
    std::vector<std::string> arguments = platform::command_line_arguments();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    if (const std::optional<int> status =
            cli::run_without_window(arguments, platform::is_user_an_admin())) {
        std::fflush(nullptr);
        std::_Exit(*status);
    }
    try {
        tk::Interp interp;
        interp.set_failure_hook([](const FailureInfo& failure) {
            global_exception_handler(failure.kind, failure.message, failure.trace);
        });
        // Before anything is built: every size and font follows the factor.
        apply_display_scale(interp, measure_display_scale(interp));
        TidoraApp app(interp);
        interp.run_event_loop();
    } catch (...) {
        FailureInfo failure = describe_exception(std::current_exception());
        global_exception_handler(failure.kind, failure.message, failure.trace);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // Scan and clean workers may still be running: end the process here,
    // without running the destructors of static objects under their feet.
    // Everything the program writes is complete by now (the settings file is
    // replaced in one step), so nothing is lost.
    std::fflush(nullptr);
    std::_Exit(0);
}
