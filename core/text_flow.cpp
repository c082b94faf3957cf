/*
 * Unwraps a text in two passes: the first cuts it at each line break into trimmed views of the
 * caller's text, the second glues these into one string and picks what goes at each seam.
 */
#include "core/text_flow.h"

#include <vector>

namespace tidora {
namespace {

std::string_view trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// A lower-case letter of the catalogue's languages at the start of `text`:
// ASCII, or ä, ö, ü and ß in UTF-8.
bool starts_lower_case(std::string_view text) {
    if (text.empty())
        return false;
    if (text[0] >= 'a' && text[0] <= 'z')
        return true;
    for (std::string_view letter : {"ä", "ö", "ü", "ß"})
        if (text.starts_with(letter))
            return true;
    return false;
}

bool ends_divided_word(std::string_view line) {
    // A hyphen after a space is a dash between words, so "a -" counts as no divided word and gets
    // the usual space.
    return line.size() >= 2 && line.back() == '-' && line[line.size() - 2] != ' ';
}

} // namespace

std::string flowing_text(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        // For the last line `end` is npos, and substr cuts the huge count to what is left.
        lines.push_back(trimmed(text.substr(start, end - start)));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::string flowing;
    bool blank_line_before = false;
    for (std::string_view line : lines) {
        if (line.empty()) {
            // Leading blank lines leave this false, and trailing ones set it with no line left to
            // use it.
            blank_line_before = !flowing.empty();
            continue;
        }
        if (blank_line_before) {
            flowing += "\n\n";
        } else if (!flowing.empty()) {
            if (!ends_divided_word(flowing))
                flowing += ' ';
            else if (starts_lower_case(line))
                flowing.pop_back();
        }
        flowing += line;
        blank_line_before = false;
    }
    return flowing;
}

} // namespace tidora
