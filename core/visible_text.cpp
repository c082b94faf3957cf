#include "core/visible_text.h"

namespace tidora {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// One step through UTF-8: the code point at a position and the bytes it took,
// or, where the bytes are ill-formed, the length of the longest start of a
// well-formed sequence found there (at least one byte), which stands for one
// U+FFFD.
struct Decoded {
    char32_t code = REPLACEMENT;
    std::size_t length = 1;
    bool valid = false;
};

// With `surrogates`, ED A0..BF (the three-byte form of U+D800..U+DFFF) is
// read as well, as WTF-8 writes a lone surrogate.
Decoded decode(std::string_view text, std::size_t position, bool surrogates) {
    const auto byte = [&](std::size_t offset) {
        return static_cast<unsigned char>(text[position + offset]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char low = 0x80; // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED && !surrogates)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {};
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        if (position + offset >= text.size())
            return {REPLACEMENT, offset, false};
        const unsigned char next = byte(offset);
        const bool fits = offset == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
        if (!fits)
            return {REPLACEMENT, offset, false};
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length, true};
}

void append_utf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_hex_byte(std::string& text, unsigned byte) {
    text += HEX_DIGITS[(byte >> 4) & 0xF];
    text += HEX_DIGITS[byte & 0xF];
}

// "<U+XXXX>", the way Unicode names a code point; every one named so lies
// below U+10000.
void append_code_point_name(std::string& text, char32_t code) {
    constexpr char UPPER_HEX_DIGITS[] = "0123456789ABCDEF";
    text += "<U+";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += UPPER_HEX_DIGITS[(code >> shift) & 0xF];
    text += '>';
}

// Invisible characters that reorder or break the text around them: the
// bidirectional embeddings, overrides, isolates and marks (a reversed name
// reads as another name, the "Trojan Source" trick), and the line and
// paragraph separators, which some viewers break lines at.
bool is_layout_control(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

} // namespace

std::string visible_name(std::string_view name) {
    std::string shown;
    shown.reserve(name.size() + 8);
    for (std::size_t position = 0; position < name.size();) {
        const Decoded decoded = decode(name, position, false);
        position += decoded.length;
        const char32_t code = decoded.code;
        if (code < 0x20) {
            append_utf8(shown, 0x2400 + code);
        } else if (code == 0x7F) {
            append_utf8(shown, 0x2421);
        } else if ((code >= 0x80 && code <= 0x9F) || is_layout_control(code)) {
            append_code_point_name(shown, code);
        } else {
            append_utf8(shown, code);
        }
    }
    return shown;
}

std::string valid_utf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t position = 0; position < text.size();) {
        const Decoded decoded = decode(text, position, false);
        if (decoded.valid)
            valid.append(text.substr(position, decoded.length));
        else
            append_utf8(valid, REPLACEMENT);
        position += decoded.length;
    }
    return valid;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        const Decoded decoded = decode(text, position, false);
        if (!decoded.valid)
            return false;
        position += decoded.length;
    }
    return true;
}

std::u16string wtf8_to_utf16(std::string_view name) {
    std::u16string units;
    units.reserve(name.size());
    for (std::size_t position = 0; position < name.size();) {
        const Decoded decoded = decode(name, position, true);
        position += decoded.length;
        if (decoded.code >= 0x10000) {
            const char32_t offset = decoded.code - 0x10000;
            units += static_cast<char16_t>(0xD800 + (offset >> 10));
            units += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            units += static_cast<char16_t>(decoded.code);
        }
    }
    return units;
}

std::string bytes_hex(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char byte : bytes)
        append_hex_byte(hex, static_cast<unsigned char>(byte));
    return hex;
}

std::string utf16le_hex(std::u16string_view units) {
    std::string hex;
    hex.reserve(units.size() * 4);
    for (char16_t unit : units) {
        append_hex_byte(hex, unit & 0xFF);
        append_hex_byte(hex, unit >> 8);
    }
    return hex;
}

} // namespace tidora
