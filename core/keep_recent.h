// How long files count as recent: the one limit that the settings file, the
// settings dialog and the command line's --older-than all hold to, so that a
// span one of them takes is never one another refuses.
#pragma once

#include <cstdint>

namespace tidora {

// The longest span for keeping recent files: a year.
inline constexpr int MAX_KEEP_RECENT_HOURS = 8760;

// Whether `hours` is a span recent files may be kept for: 0 (none) up to
// MAX_KEEP_RECENT_HOURS.
constexpr bool is_keep_recent_hours(std::int64_t hours) {
    return hours >= 0 && hours <= MAX_KEEP_RECENT_HOURS;
}

} // namespace tidora
