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

} // namespace tidora::platform
