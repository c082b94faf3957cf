// The activity log cleaner_log.txt and the crash log crash_log.txt.
#pragma once

#include <string>
#include <string_view>

namespace tidora {

// Appends `line` and a line break to LOG_FILE; failures are ignored.
void append_log_file(std::string_view line);

// Appends one crash block to CRASH_LOG_FILE: an empty line, the header
// "===== dd.mm.yyyy HH:MM:SS =====", the failure's kind and message, and the
// chain of calls. Blocks from several threads never interleave. Failures while
// writing are ignored. Returns the block's text (without the leading empty
// line), so a hook can print the same report.
std::string log_crash(std::string_view kind, std::string_view message, std::string_view trace);

// Local time formatted with strftime-style `format` (%d.%m.%Y %H:%M:%S ...).
std::string local_time_text(const char* format);

} // namespace tidora
