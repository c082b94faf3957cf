// How a text of the catalogue flows in a label that wraps it.
#pragma once

#include <string>
#include <string_view>

namespace tidora {

// `text` as one paragraph per blank line, for a label that wraps it at its
// own width: the catalogue's single line breaks were placed for one font and
// one width, and at another they fall in the middle of a line. A single break
// joins its lines with one space (spaces around it go); a word divided at a
// hyphen before a lower-case letter ("Administrator-\nrechte") is joined
// whole, while a hyphen before a capital ("Windows-\nUpdate") stays, without
// a space. Two or more breaks in a row, with only spaces between them, stay
// one blank line. Breaks at the start and the end go.
std::string flowing_text(std::string_view text);

} // namespace tidora
