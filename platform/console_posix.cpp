// The console calls on POSIX systems.
#include "platform/console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace tidora::platform {

namespace {

std::FILE* file_of(StandardStream stream) {
    return stream == StandardStream::output ? stdout : stderr;
}

// Lock-free, so that a signal handler may set it.
std::atomic<bool> interrupt_seen{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void note_interrupt(int) {
    interrupt_seen.store(true);
}

} // namespace

bool is_terminal(StandardStream stream) {
    return isatty(fileno(file_of(stream))) == 1;
}

void write_text(StandardStream stream, std::string_view text) {
    std::FILE* file = file_of(stream);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

void watch_interrupts() {
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    // The first signal is noted; the handler then reverts to the default, so
    // a second Ctrl+C ends the program at once.
    action.sa_flags = SA_RESETHAND;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

bool interrupted() {
    return interrupt_seen.load();
}

void interrupt_handled() {}

} // namespace tidora::platform
