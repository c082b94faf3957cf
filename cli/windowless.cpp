/*
 * Checks the arguments for the two runs that need no window and carries out the one asked for; any
 * other start gets nullopt.
 */
#include "cli/windowless.h"

#include <algorithm>
#include <exception>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "core/failure_hooks.h"

namespace tidora::cli {

std::optional<int> run_without_window(const std::vector<std::string>& arguments,
                                      bool administrator) {
    auto holds = [&arguments](const char* argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    };
    // Found at any position. If both arguments are given, the clean runs and the schedule stays.
    const bool scheduled_clean = holds(SCHEDULED_CLEAN_ARGUMENT);
    if (!scheduled_clean && !holds(REMOVE_SCHEDULE_ARGUMENT))
        return std::nullopt;
    try {
        return scheduled_clean ? run_scheduled_clean(administrator)
                               : run_schedule_removal(administrator);
    } catch (...) {
        // `current_exception` holds the failure only inside this handler, so it is described here.
        const FailureInfo failure = describe_exception(std::current_exception());
        global_exception_handler(failure.kind, failure.message, failure.trace);
        return EXIT_FAILED;
    }
}

} // namespace tidora::cli
