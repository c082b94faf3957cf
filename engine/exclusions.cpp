#include "engine/exclusions.h"


#include "platform/platform.h"

namespace tidora {

namespace {

constexpr char SEPARATOR = platform::PATH_SEPARATOR;

bool is_separator(char c) {
    if constexpr (platform::IS_WINDOWS) {
        return c == '\\' || c == '/';
    }
    return c == '/';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Simple lower-case mapping for the scripts that folder names commonly use
// (Latin, Greek, Cyrillic). Windows compares names through its own upcase
// table; this covers what users put in exclusion lists, umlauts included.
char32_t lower_code_point(char32_t c) {
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    }
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return c + 0x20;
    }
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x178) {
            return 0xFF;
        }
        const bool even_upper =
            (c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if ((even_upper && c % 2 == 0) || (odd_upper && c % 2 == 1)) {
            return c + 1;
        }
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) {
        return c + 0x20;
    }
    if (c == 0x386) {
        return 0x3AC;
    }
    if (c >= 0x388 && c <= 0x38A) {
        return c + 37;
    }
    if (c == 0x38C) {
        return 0x3CC;
    }
    if (c == 0x38E || c == 0x38F) {
        return c + 63;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 0x20;
    }
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && c % 2 == 0) {
        return c + 1;
    }
    return c;
}

// Appends `text` lower-cased. Bytes that are not valid UTF-8 are copied as
// they are, so any input survives the fold.
void append_folded(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += (lead >= 'A' && lead <= 'Z') ? static_cast<char>(lead + 0x20) : text[i];
            ++i;
            continue;
        }
        // Only two-byte sequences hold letters that fold here.
        if ((lead & 0xE0) == 0xC0 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            const char32_t code =
                (char32_t(lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            const char32_t lower = code >= 0x80 ? lower_code_point(code) : code;
            out += static_cast<char>(0xC0 | (lower >> 6));
            out += static_cast<char>(0x80 | (lower & 0x3F));
            i += 2;
            continue;
        }
        out += text[i];
        ++i;
    }
}

void append_component(std::string& out, std::string_view name) {
    if constexpr (platform::IS_WINDOWS) {
        append_folded(out, name);
    } else {
        out += name;
    }
}

// Length of the drive ("C:") or share ("\\server\share") prefix, 0 if none.
std::size_t prefix_length(std::string_view path) {
    if constexpr (!platform::IS_WINDOWS) {
        return 0;
    }
    if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
        !is_separator(path[2])) {
        std::size_t end = 2;
        while (end < path.size() && !is_separator(path[end])) {
            ++end; // server
        }
        if (end == path.size()) {
            return end;
        }
        ++end;
        while (end < path.size() && !is_separator(path[end])) {
            ++end; // share
        }
        return end;
    }
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        return 2;
    }
    return 0;
}

} // namespace

std::string normal_form(const std::string& path) {
    const std::string_view text(path);
    const std::size_t prefix = prefix_length(text);
    const bool rooted = prefix < text.size() && is_separator(text[prefix]);

    std::vector<std::string_view> components;
    std::size_t pos = prefix;
    while (pos < text.size()) {
        while (pos < text.size() && is_separator(text[pos])) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_separator(text[end])) {
            ++end;
        }
        const std::string_view component = text.substr(pos, end - pos);
        pos = end;
        if (component.empty() || component == ".") {
            continue;
        }
        if (component != "..") {
            components.push_back(component);
            continue;
        }
        if (!components.empty() && components.back() != "..") {
            components.pop_back();
        } else if (!rooted) {
            components.push_back(component); // a relative path may climb above its start
        }
    }

    std::string result;
    result.reserve(text.size());
    for (char c : text.substr(0, prefix)) {
        result += is_separator(c) ? SEPARATOR : c;
    }
    if (rooted) {
        result += SEPARATOR;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            result += SEPARATOR;
        }
        result += components[i];
    }
    if (result.empty()) {
        return ".";
    }
    if constexpr (platform::IS_WINDOWS) {
        std::string folded;
        folded.reserve(result.size());
        append_folded(folded, result);
        return folded;
    }
    return result;
}

std::string join_normal(std::string_view normal_folder, std::string_view name) {
    std::string result;
    if (normal_folder != ".") {
        result.reserve(normal_folder.size() + 1 + name.size());
        result = normal_folder;
        const bool drive_only = platform::IS_WINDOWS && result.size() == 2 && result[1] == ':';
        if (!result.empty() && result.back() != SEPARATOR && !drive_only) {
            result += SEPARATOR;
        }
    }
    append_component(result, name);
    return result;
}

bool covers(std::string_view entry, std::string_view path) {
    if (entry.empty() || path.size() < entry.size() || path.substr(0, entry.size()) != entry) {
        return false;
    }
    return path.size() == entry.size() || entry.back() == SEPARATOR ||
           path[entry.size()] == SEPARATOR;
}

bool is_excluded(const std::string& path, const ExclusionList& exclusions) {
    if (exclusions.empty() || path.empty()) {
        return false;
    }
    const std::string normal_path = normal_form(path);
    for (const std::string& entry : exclusions) {
        if (!entry.empty() && covers(normal_form(entry), normal_path)) {
            return true;
        }
    }
    return false;
}

ExclusionMatcher::ExclusionMatcher(const ExclusionList& exclusions) {
    entries_.reserve(exclusions.size());
    for (const std::string& entry : exclusions) {
        if (!entry.empty()) {
            entries_.push_back(normal_form(platform::long_path_name(entry)));
        }
    }
}

bool ExclusionMatcher::matches(const std::string& path) const {
    if (entries_.empty() || path.empty()) {
        return false;
    }
    return matches_normal(normal_form(path));
}

bool ExclusionMatcher::matches_normal(std::string_view normal_path) const {
    for (const std::string& entry : entries_) {
        if (covers(entry, normal_path)) {
            return true;
        }
    }
    return false;
}

} // namespace tidora
