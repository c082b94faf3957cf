// The window-frame and elevation calls off Windows: the neutral answers.
#include "platform/elevation.h"
#include "platform/window.h"

namespace tidora::platform {

NativeWindow outer_window(NativeWindow /*inner*/) {
    return 0;
}

std::uint32_t windows_build_number() {
    return 0;
}

std::optional<std::uint32_t> extended_window_style(NativeWindow /*window*/) {
    return std::nullopt;
}

bool set_extended_window_style(NativeWindow /*window*/, std::uint32_t /*style*/) {
    return false;
}

bool is_window_visible(NativeWindow /*window*/) {
    return false;
}

void hide_window(NativeWindow /*window*/) {}

void show_window(NativeWindow /*window*/) {}

std::optional<ScreenRect> monitor_work_area(NativeWindow /*window*/) {
    return std::nullopt;
}

std::vector<DisplayMonitor> display_monitors() {
    return {};
}

std::optional<double> system_dpi() {
    return std::nullopt;
}

bool request_rounded_corners(NativeWindow /*window*/) {
    return false;
}

void set_rounded_region(NativeWindow /*window*/, int /*width*/, int /*height*/, int /*radius*/) {}

void clear_window_region(NativeWindow /*window*/) {}

std::optional<ScreenRect> window_region_box(NativeWindow /*window*/) {
    return std::nullopt;
}

std::optional<std::vector<std::string>> split_windows_command_line(const std::string& /*line*/) {
    return std::nullopt;
}

std::intptr_t shell_execute(const std::string& /*verb*/, const std::string& /*file*/,
                            const std::string& /*parameters*/) {
    return 0;
}

AdminToken admin_token() {
    return AdminToken::standard_user;
}

ElevatedStart start_elevated(const std::string& /*file*/, const std::string& /*parameters*/,
                             NativeWindow /*owner*/) {
    return ElevatedStart::failed;
}

} // namespace tidora::platform
