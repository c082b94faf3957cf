#include "core/log_files.h"

#include <ctime>
#include <exception>
#include <mutex>

#include "core/state_folder.h"
#include "core/visible_text.h"
#include "platform/system_kind.h"

namespace tidora {
namespace {

// Never destroyed: a failing worker may write its crash block while the
// process runs its static destructors.
std::mutex& activity_log_mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::mutex& crash_log_mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Line breaks inside the text follow the system as well, so a multi-line
// message reads the same as the lines around it.
std::string with_system_line_ends(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + 16);
    for (char c : text) {
        if (platform::IS_WINDOWS && c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

void append_text_line(std::string& text, std::string_view line) {
    text.append(line);
    text += '\n';
}

} // namespace

void append_log_file(std::string_view line) {
    try {
        std::string text(line);
        text += '\n';
        std::lock_guard lock(activity_log_mutex());
        // One write per line or block, so lines of other processes cannot
        // split it either.
        append_to_state_file(ACTIVITY_LOG_FILE_NAME, with_system_line_ends(text));
    } catch (const std::exception&) {
        // A line missing from the file still shows in the log pane.
    }
}

void append_log_entry(std::string_view message) {
    std::string line = "[" + local_time_text("%d.%m.%Y %H:%M:%S") + "] ";
    line += message;
    append_log_file(line);
}

std::string log_crash(std::string_view kind, std::string_view message, std::string_view trace) {
    std::string block = "===== " + local_time_text("%d.%m.%Y %H:%M:%S") + " =====\n";
    std::string headline(kind);
    if (!message.empty()) {
        headline += ": ";
        // A failure's text may quote a file's name (std::filesystem's do),
        // which must not add lines to the block or reach the terminal raw.
        headline += visible_name(message);
    }
    append_text_line(block, headline);
    append_text_line(block, "Chain of calls (most recent call first):");
    std::size_t start = 0;
    while (start < trace.size()) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string_view::npos)
            end = trace.size();
        std::string_view frame = trace.substr(start, end - start);
        if (!frame.empty()) {
            block += "  ";
            append_text_line(block, frame);
        }
        start = end + 1;
    }

    try {
        std::string text = with_system_line_ends("\n" + block);
        std::lock_guard lock(crash_log_mutex());
        append_to_state_file(CRASH_LOG_FILE_NAME, text);
    } catch (const std::exception&) {
        // The hook still prints the block to the standard error stream.
    }
    return block;
}

std::string local_time_text(const char* format) {
    return local_time_text(format, std::time(nullptr));
}

std::string local_time_text(const char* format, std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &when) != 0)
        return {};
#else
    if (localtime_r(&when, &local) == nullptr)
        return {};
#endif
    char buffer[256];
    std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

} // namespace tidora
