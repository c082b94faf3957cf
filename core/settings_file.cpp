#include "core/settings_file.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

#include "core/state_folder.h"
#include "platform/platform.h"

namespace tidora {
namespace {

// Deeper documents are refused when read: writing them back would recurse
// once per level and could exhaust the stack of the thread that saves.
constexpr int MAX_NESTING = 512;

// Serialises the writers of the file; never destroyed, because the clean
// worker may still save while the process ends.
std::mutex& write_mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::string with_system_line_ends(std::string text) {
    if constexpr (!platform::IS_WINDOWS)
        return text;
    std::string converted;
    converted.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

bool write_whole_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    return !file.fail();
}

Settings read_settings_file() {
    std::ifstream file(CONFIG_FILE(), std::ios::binary);
    if (!file)
        return Settings::object();
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return Settings::object();

    bool too_deep = false;
    Settings::parser_callback_t watch_depth = [&too_deep](int depth, Settings::parse_event_t,
                                                          Settings&) {
        if (depth > MAX_NESTING)
            too_deep = true;
        return true;
    };
    // The parser also rejects bytes that are not UTF-8, inside strings and out.
    Settings data = Settings::parse(content, watch_depth, /*allow_exceptions=*/false);
    if (too_deep || data.is_discarded() || !data.is_object())
        return Settings::object();
    return data;
}

void write_settings_file(const Settings& data) {
    std::string content = with_system_line_ends(settings_text(data));

    std::lock_guard lock(write_mutex());
    const std::filesystem::path target = CONFIG_FILE();
    std::filesystem::path temporary = target;
    temporary += ".tmp";

    // The old file stays whole until the new one is complete on disk.
    if (!write_whole_file(temporary, content)) {
        std::error_code ignored;
        if (!std::filesystem::is_directory(temporary, ignored))
            std::filesystem::remove(temporary, ignored);
        return;
    }
    platform::flush_file_to_disk(temporary);
    if (!platform::replace_file(temporary, target)) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
}

} // namespace

Settings load_settings() {
    try {
        return read_settings_file();
    } catch (const std::exception&) {
        return Settings::object();
    }
}

std::string settings_text(const Settings& data) {
    // Text that is not UTF-8 is written with replacement characters rather
    // than making the whole save fail.
    return data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

void save_settings(const Settings& data) {
    try {
        write_settings_file(data);
    } catch (const std::exception&) {
        // Nothing to report: the next save tries again.
    }
}

} // namespace tidora
