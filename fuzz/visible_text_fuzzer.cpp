// File names, any bytes: what text output shows of them is valid UTF-8 with
// no control character, direction override or line separator left in it,
// and shows the same when shown again; what JSON gets of them is valid UTF-8
// and leaves valid text as it is; the verdict on validity agrees with the
// JSON library's own; and the UTF-16 units of a name never invent a U+FFFD
// that valid text did not hold.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/visible_text.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view name, const std::string& result) {
    std::fprintf(stderr, "visible text: %s\n  name   [%s]\n  result [%s]\n", what,
                 tidora::bytes_hex(name).c_str(), tidora::bytes_hex(result).c_str());
    std::abort();
}

// The JSON library's verdict, an opinion of its own: its strict dump throws
// on anything that is not well-formed UTF-8.
bool json_accepts(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// The code points of well-formed UTF-8.
template <typename Each> void for_each_code_point(std::string_view text, Each each) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        each(code);
        i += length;
    }
}

bool hides_or_moves_text(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
           code == 0x200F || code == 0x2028 || code == 0x2029 ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::size_t replacements_in(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("\xef\xbf\xbd"); at != std::string_view::npos;
         at = text.find("\xef\xbf\xbd", at + 3))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);

    const std::string shown = tidora::visible_name(name);
    if (!json_accepts(shown))
        fail("shown text is not valid UTF-8", name, shown);
    for_each_code_point(shown, [&](char32_t code) {
        if (hides_or_moves_text(code))
            fail("shown text holds a control character", name, shown);
    });
    if (tidora::visible_name(shown) != shown)
        fail("showing shown text changed it", name, shown);

    const bool valid = tidora::is_valid_utf8(name);
    if (valid != json_accepts(std::string(name)))
        fail("validity differs from the JSON library's", name, std::string(name));
    const std::string for_json = tidora::valid_utf8(name);
    if (!json_accepts(for_json))
        fail("text for JSON is not valid UTF-8", name, for_json);
    if (valid && for_json != name)
        fail("valid text was changed for JSON", name, for_json);

    const std::u16string units = tidora::wtf8_to_utf16(name);
    if (units.size() > name.size())
        fail("more UTF-16 units than bytes", name, tidora::utf16le_hex(units));
    if (tidora::utf16le_hex(units).size() != units.size() * 4)
        fail("hex of UTF-16 units has the wrong length", name, tidora::utf16le_hex(units));
    if (valid && static_cast<std::size_t>(std::count(units.begin(), units.end(), u'\xFFFD')) !=
                     replacements_in(name))
        fail("valid text gained a U+FFFD in UTF-16", name, tidora::utf16le_hex(units));
    return 0;
}
