// Tidora as a user without administrator rights sees it, whose shell refuses
// the relaunch: wine always runs programs as an administrator, so this is how
// the screenshots show the recommendation.
#include <cstdio>
#include <cstdlib>

#include "app/tidora_app.h"
#include "core/failure_hooks.h"
#include "window/display_scale.h"

int main() {
    using namespace tidora;
    install_failure_hooks();
    tk::Interp root;
    root.set_failure_hook([](const FailureInfo& failure) {
        _global_exception_handler(failure.kind, failure.message, failure.trace);
    });
    // Before anything is built: every size and font follows the factor.
    apply_display_scale(root, measure_display_scale(root));
    SystemAnswers system;
    system.is_admin = [] { return false; };
    system.shell_execute = [](const std::string&, const std::string&, const std::string&) {
        return std::intptr_t{5}; // access denied: the prompt was declined
    };
    TidoraApp app(root, system);
    root.run_event_loop();
    std::fflush(nullptr);
    std::_Exit(0);
}
