// Tidora as an administrator without elevation sees it, who declines the
// prompt: wine always runs programs as an administrator, and other systems
// never recommend the restart, so this is how the screenshots show the
// recommendation.
#include <cstdio>
#include <cstdlib>

#include "app/tidora_app.h"
#include "core/failure_hooks.h"
#include "platform/elevation.h"
#include "platform/window.h"
#include "window/display_scale.h"

int main() {
    using namespace tidora;
    install_failure_hooks();
    tk::Interp interp;
    interp.set_failure_hook([](const FailureInfo& failure) {
        global_exception_handler(failure.kind, failure.message, failure.trace);
    });
    // Before anything is built: every size and font follows the factor.
    apply_display_scale(interp, measure_display_scale(interp));
    SystemAnswers system;
    system.is_admin = [] { return false; };
    system.admin_token = [] { return platform::AdminToken::limited_administrator; };
    system.relaunch = [](platform::NativeWindow) { return platform::ElevatedStart::declined; };
    system.recommends_relaunch = true;
    TidoraApp app(interp, system);
    interp.run_event_loop();
    std::fflush(nullptr);
    std::_Exit(0);
}
