// Where failures go that escape the program's own handling: the crash log and
// the standard error stream.
#pragma once

#include <functional>
#include <string>

#include "core/stack_trace.h"

namespace tidora {

// The main thread's and the toolkit callbacks' hook.
void global_exception_handler(const std::string& kind, const std::string& message,
                              const std::string& trace);

// The worker threads' hook.
void thread_exception_handler(const FailureInfo& failure);

// Installs the process-wide last resort (std::terminate) that reports a
// failure escaping everything else before the process ends.
void install_failure_hooks();

// Starts a detached worker thread running `body`. A failure escaping it goes
// to thread_exception_handler and ends the thread; the rest goes on.
void start_worker(std::function<void()> body);

// How many workers started by start_worker have not yet ended. Tests wait for
// none before they end: a process that exits under a running thread may
// hang on Windows, where the thread is cut off holding what the exit needs.
int running_workers();

} // namespace tidora
