#include "core/settings_file.h"

#include <mutex>
#include <string>

#include "core/messages.h"
#include "core/state_folder.h"
#include "platform/directory.h"
#include "platform/paths.h"
#include "platform/system_kind.h"

namespace tidora {
namespace {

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

LoadedSettings read_settings_file() {
    LoadedSettings loaded;
    std::uint32_t permissions = platform::OWNER_ONLY_FILE_MODE;
    std::optional<std::string> content = read_state_file(SETTINGS_FILE_NAME, &permissions);
    loaded.left_alone = !content && settings_file_left_unread();
    if (!content)
        return loaded;

    std::optional<Settings> data = parse_settings_text(*content);
    if (data) {
        loaded.data = std::move(*data);
        return loaded;
    }
    loaded.unusable = true;
    // The copy is never more open than the file it keeps: a standard user's
    // settings may be a link to a file only its owner may read.
    if (replace_state_file(UNREADABLE_SETTINGS_FILE_NAME, *content,
                           permissions & platform::OWNER_ONLY_FILE_MODE))
        loaded.kept_as = UNREADABLE_CONFIG_FILE();
    return loaded;
}

bool write_settings_file(const Settings& data) {
    std::string content = with_system_line_ends(settings_text(data));
    std::lock_guard lock(write_mutex());
    if (settings_kept_in_memory())
        return true;
    return replace_state_file(SETTINGS_FILE_NAME, content);
}

} // namespace

std::optional<Settings> parse_settings_text(std::string_view text) {
    // JSON allows no NUL byte anywhere, but the parser takes one as the end of
    // the input and would drop whatever follows it at the next save.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    bool too_deep = false;
    // `depth` counts the containers around the event's value, so an array or
    // object that starts at depth d is the (d + 1)-th level.
    Settings::parser_callback_t watch_depth = [&too_deep](int depth, Settings::parse_event_t event,
                                                          Settings&) {
        const bool starts_container = event == Settings::parse_event_t::object_start ||
                                      event == Settings::parse_event_t::array_start;
        if (starts_container && depth >= MAX_SETTINGS_NESTING)
            too_deep = true;
        return true;
    };
    // The parser also rejects bytes that are not UTF-8, inside strings and out.
    Settings data = Settings::parse(text, watch_depth, /*allow_exceptions=*/false);
    if (too_deep || data.is_discarded() || !data.is_object())
        return std::nullopt;
    return data;
}

LoadedSettings load_settings_keeping_unusable() {
    try {
        return read_settings_file();
    } catch (const std::exception&) {
        return LoadedSettings{};
    }
}

Settings load_settings() {
    return load_settings_keeping_unusable().data;
}

std::optional<Settings> read_usable_settings() {
    try {
        std::optional<std::string> content = read_state_file(SETTINGS_FILE_NAME);
        if (!content)
            return std::nullopt;
        return parse_settings_text(*content);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string left_alone_settings_warning() {
    return t("log_settings_left_alone", {{"path", platform::path_to_utf8(CONFIG_FILE())}});
}

std::string unreadable_settings_warning(const std::filesystem::path& kept_as) {
    return t("log_settings_unreadable", {{"path", platform::path_to_utf8(kept_as)}});
}

std::string settings_text(const Settings& data) {
    // Text that is not UTF-8 is written with replacement characters rather
    // than making the whole save fail.
    return data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool save_settings(const Settings& data) {
    try {
        return write_settings_file(data);
    } catch (const std::exception&) {
        return false;
    }
}

std::string unsaved_settings_warning() {
    return t("log_settings_not_saved", {{"path", platform::path_to_utf8(CONFIG_FILE())}});
}

} // namespace tidora
