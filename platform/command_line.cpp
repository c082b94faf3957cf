// Command lines for Windows programs, built on every system so that the rules
// are tested everywhere; only reading one back needs Windows.
#include "platform/elevation.h"

namespace tidora::platform {

std::string quote_windows_argument(const std::string& argument) {
    // CommandLineToArgvW reads 2n backslashes before a quote as n backslashes
    // and the quote as a delimiter, 2n+1 as n backslashes and a literal
    // quote, and backslashes before anything else literally. So each run of
    // backslashes is doubled where a quote (ours at the end included) follows
    // it, and every quote gets one backslash of its own.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            quoted.append(2 * backslashes + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string windows_command_line(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += quote_windows_argument(argument);
    }
    return line;
}

} // namespace tidora::platform
