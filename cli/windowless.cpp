#include "cli/windowless.h"

#include <algorithm>
#include <exception>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "core/failure_hooks.h"

namespace tidora::cli {

std::optional<int> run_without_window(const std::vector<std::string>& arguments,
                                      bool administrator) {
    if (std::find(arguments.begin(), arguments.end(), SCHEDULED_CLEAN_ARGUMENT) == arguments.end())
        return std::nullopt;
    try {
        return run_scheduled_clean(administrator);
    } catch (...) {
        const FailureInfo failure = describe_exception(std::current_exception());
        global_exception_handler(failure.kind, failure.message, failure.trace);
        return EXIT_FAILED;
    }
}

} // namespace tidora::cli
