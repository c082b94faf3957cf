// Program-wide constants that the files, the window title and the thresholds need.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/version.h"
#include "platform/system_kind.h"

namespace tidora {

inline constexpr bool IS_WINDOWS = platform::IS_WINDOWS;
inline constexpr std::string_view APP_VERSION = TIDORA_VERSION;
inline constexpr std::string_view ICON_FILENAME = "icon.ico";

inline constexpr std::int64_t BYTES_PER_MB = 1048576;
inline constexpr std::int64_t THRESHOLD_YELLOW = 100 * BYTES_PER_MB; // 104857600
inline constexpr std::int64_t THRESHOLD_RED = 500 * BYTES_PER_MB;    // 524288000
// The largest threshold in MB whose byte count still fits in 64 bits.
inline constexpr std::int64_t MAX_THRESHOLD_MB = INT64_MAX / BYTES_PER_MB;

} // namespace tidora
