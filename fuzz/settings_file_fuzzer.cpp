// Settings text from anywhere: whatever parse_settings_text accepts must come
// back as the same object after it has been written, and the written text
// must read back to itself. The settings record read from it, written and
// read again, must be the same record, its hours for keeping recent files
// within 0 to a year. Deep nesting must neither crash nor hang.
//
// An input that starts with '#' is expanded before it is read: two bytes of
// count (low byte first, at most 5000), one byte of length, a piece of that length (0 to 8
// bytes) and a tail; the piece is repeated count times in front of the tail,
// so that nesting far beyond the limit costs a few bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_file.h"
#include "core/settings_model.h"

namespace {

std::string settings_text_from(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size < 4 || data[0] != '#')
        return std::string(bytes, size);
    // Five times the deepest nesting that is read is deep enough; more only
    // slows every run down.
    const std::size_t count = std::min<std::size_t>(data[1] | (std::size_t(data[2]) << 8),
                                                    5 * tidora::MAX_SETTINGS_NESTING);
    const std::size_t piece_length = std::min<std::size_t>(data[3] % 9, size - 4);
    const std::string_view piece(bytes + 4, piece_length);
    std::string text;
    text.reserve(count * piece.size() + size);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    text.append(bytes + 4 + piece_length, size - 4 - piece_length);
    return text;
}

const std::vector<std::pair<std::string, bool>> CATEGORY_KEYS = {
    {"user_temp", true},  {"win_temp", true},   {"prefetch", true},     {"recycle_bin", true},
    {"thumbnails", true}, {"wer", true},        {"crashdumps", true},   {"iecache", true},
    {"win_update", true}, {"app_caches", true}, {"shader_cache", false}};

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "settings round trip: %s\n%.400s\n", what, text.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = settings_text_from(data, size);
    const std::optional<tidora::Settings> first = tidora::parse_settings_text(text);
    if (!first)
        return 0;
    if (!first->is_object())
        fail("accepted something other than an object", text);

    const std::string written = tidora::settings_text(*first);
    const std::optional<tidora::Settings> second = tidora::parse_settings_text(written);
    if (!second)
        fail("the written text is refused", written);
    if (*second != *first)
        fail("the written text reads as another object", written);
    if (tidora::settings_text(*second) != written)
        fail("writing again gives another text", written);

    // The record: read, written, read again and written again is the same.
    const tidora::SettingsModel record = tidora::read_settings(*first, CATEGORY_KEYS, "de");
    if (record.keep_recent_hours < 0 || record.keep_recent_hours > tidora::MAX_KEEP_RECENT_HOURS)
        fail("keep_recent_hours outside 0 to a year", text);
    const tidora::Settings once = tidora::write_settings(record);
    const std::string once_text = tidora::settings_text(once);
    const std::optional<tidora::Settings> reread = tidora::parse_settings_text(once_text);
    if (!reread)
        fail("the written record is refused", once_text);
    const tidora::Settings twice =
        tidora::write_settings(tidora::read_settings(*reread, CATEGORY_KEYS, "en"));
    if (tidora::settings_text(twice) != once_text)
        fail("the record changed when written and read again", once_text);
    return 0;
}
