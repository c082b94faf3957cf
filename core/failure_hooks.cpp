/*
 * Sends failures that nothing else caught to the crash log and to stderr, and starts counted
 * background threads whose exceptions end up there too.
 */
#include "core/failure_hooks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "core/log_files.h"

namespace tidora {

namespace {

std::atomic<int> workers_running{0};

void report(const std::string& kind, const std::string& message, const std::string& trace) {
    // Logged first, so the record exists even if writing to stderr fails.
    std::string block = log_crash(kind, message, trace);
    std::fputs(block.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

[[noreturn]] void on_terminate() {
    // Null when std::terminate was called with no exception in flight; the current stack is then
    // reported instead.
    if (std::exception_ptr failure = std::current_exception()) {
        FailureInfo info = describe_exception(failure);
        report(info.kind, info.message, info.trace);
    } else {
        report("std::terminate", "the program was terminated", current_stack_trace());
    }
    // A terminate handler must not return.
    std::abort();
}

} // namespace

void global_exception_handler(const std::string& kind, const std::string& message,
                              const std::string& trace) {
    report(kind, message, trace);
}

void thread_exception_handler(const FailureInfo& failure) {
    report(failure.kind, failure.message, failure.trace);
}

void install_failure_hooks() {
    std::set_terminate(&on_terminate);
}

void start_worker(std::function<void()> body) {
    // Counted before the thread exists, so `running_workers` includes it as soon as this function
    // returns.
    workers_running.fetch_add(1);
    std::thread([body = std::move(body)]() mutable {
        {
            // The work and what it holds (the shared state) go before the count.
            std::function<void()> work = std::move(body);
            try {
                work();
            } catch (...) {
                // An exception leaving a thread's function would end the whole program through
                // std::terminate.
                thread_exception_handler(describe_exception(std::current_exception()));
            }
        }
        workers_running.fetch_sub(1);
    }).detach();
}

int running_workers() {
    return workers_running.load();
}

} // namespace tidora
