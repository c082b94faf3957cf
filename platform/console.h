// What a program without a window needs of its console (console_windows.cpp;
// console_posix.cpp elsewhere).
#pragma once

#include <string_view>

namespace tidora::platform {

enum class StandardStream { output, error };

// Whether the stream is a terminal (a console on Windows) rather than a file
// or a pipe.
bool is_terminal(StandardStream stream);

// Writes UTF-8 text to the stream as it stands. A Windows console gets it
// through its wide calls, so every language shows right whatever its code
// page; a file or pipe gets the UTF-8 bytes.
void write_text(StandardStream stream, std::string_view text);

// From the first call on, Ctrl+C, a terminal's hang-up or termination request
// (POSIX) and Ctrl+C, Ctrl+Break, the console's close or the end of the
// session by logoff or shutdown (Windows) only set a flag, which the program
// polls to stop at a safe point; a second Ctrl+C ends the program at once.
void watch_interrupts();
bool interrupted();
// Said when the program has finished what an interruption asked of it. On
// Windows the console's close and the end of the session wait for this (a
// few seconds at most), as the system ends the process once they return.
void interrupt_handled();

} // namespace tidora::platform
