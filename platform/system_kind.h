// The system the program is built for, as constants that need no header of the
// system itself, so that any file may ask without seeing the platform calls.
#pragma once

namespace tidora::platform {

#ifdef _WIN32
inline constexpr bool IS_WINDOWS = true;
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr bool IS_WINDOWS = false;
inline constexpr char PATH_SEPARATOR = '/';
#endif

// Whether `c` separates a path's components here: '/' everywhere, '\\' on
// Windows too.
constexpr bool is_path_separator(char c) {
    return c == '/' || (IS_WINDOWS && c == '\\');
}

} // namespace tidora::platform
