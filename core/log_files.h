// The activity log cleaner_log.txt and the crash log crash_log.txt.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tidora {

// Appends `line` and a line break to LOG_FILE; failures are ignored.
void append_log_file(std::string_view line);

// Appends one line of a run's log to LOG_FILE, after the local time as
// "[dd.mm.yyyy HH:MM:SS] ": the window and tidora-cli write the same lines.
void append_log_entry(std::string_view message);

// Appends one crash block to CRASH_LOG_FILE: an empty line, the header
// "===== dd.mm.yyyy HH:MM:SS =====", the failure's kind and message, and the
// chain of calls. Blocks from several threads never interleave. Failures while
// writing are ignored. Returns the block's text (without the leading empty
// line), so a hook can print the same report.
std::string log_crash(std::string_view kind, std::string_view message, std::string_view trace);

// Local time formatted with strftime-style `format` (%d.%m.%Y %H:%M:%S ...):
// now's, or `when`'s; empty where the system cannot place the time.
std::string local_time_text(const char* format);
std::string local_time_text(const char* format, std::time_t when);

} // namespace tidora
