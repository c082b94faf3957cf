// Reading the kernel's list of mounts, apart so that every system's tests can
// try the reader on texts of their own.
#include "platform/paths.h"

namespace tidora::platform {

// Goes through the text once and keeps the kernel's order; a mount point listed twice is returned
// twice, and a line without a usable fifth field is skipped.
std::vector<std::string> mount_points_in(std::string_view mountinfo) {
    // Each line: id, parent id, major:minor, root, mount point, ...
    std::vector<std::string> points;
    std::size_t line_start = 0;
    while (line_start < mountinfo.size()) {
        std::size_t line_end = mountinfo.find('\n', line_start);
        // A last line without a newline still counts; line_start then passes the end and stops the
        // loop.
        if (line_end == std::string_view::npos)
            line_end = mountinfo.size();
        const std::string_view line = mountinfo.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        std::size_t field_start = 0;
        // Four spaces passed lead to the fifth field: in "36 35 98:0 / /mnt rw" field_start goes
        // 3, 6, 11, 13.
        for (int field = 0; field < 4 && field_start != std::string_view::npos; ++field) {
            field_start = line.find(' ', field_start);
            if (field_start != std::string_view::npos)
                ++field_start;
        }
        if (field_start == std::string_view::npos || field_start >= line.size())
            continue;
        std::size_t field_end = line.find(' ', field_start);
        if (field_end == std::string_view::npos)
            field_end = line.size();
        // Cut out before unescaping, since a decoded space would otherwise end the field early.
        const std::string_view escaped = line.substr(field_start, field_end - field_start);
        std::string point;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            const auto is_octal = [&](std::size_t at) {
                return at < escaped.size() && escaped[at] >= '0' && escaped[at] <= '7';
            };
            if (escaped[i] == '\\' && is_octal(i + 1) && is_octal(i + 2) && is_octal(i + 3)) {
                // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a space.
                point += static_cast<char>((escaped[i + 1] - '0') * 64 +
                                           (escaped[i + 2] - '0') * 8 + (escaped[i + 3] - '0'));
                // Skips the digits, so decoded text is never decoded again: \134040 becomes the
                // literal \040.
                i += 3;
                continue;
            }
            point += escaped[i];
        }
        if (!point.empty() && point[0] == '/')
            points.push_back(std::move(point));
    }
    return points;
}

} // namespace tidora::platform
