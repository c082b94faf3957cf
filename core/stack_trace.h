// The chain of calls for crash reports.
#pragma once

#include <exception>
#include <string>

namespace tidora {

// The calls leading to this point, one per line, with function names where the
// binary has symbols.
std::string current_stack_trace();

// The calls that led to the throw of the exception currently being handled, as
// recorded when it was thrown; the current chain when none was recorded.
std::string stack_trace_of_current_exception();

// Kind and message of an exception, for failure reports.
struct FailureInfo {
    std::string kind;
    std::string message;
    std::string trace;
};
FailureInfo describe_exception(std::exception_ptr failure);

} // namespace tidora
