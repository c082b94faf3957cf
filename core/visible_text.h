// File names as text that a reader can trust, and as exact bytes for scripts.
//
// A name is whatever bytes the file system holds (on Windows, 16-bit units
// that the platform layer gives as WTF-8). Shown raw, a line break in a name
// forges a line of the activity log, an escape sequence drives the terminal
// and a right-to-left override reverses what the reader sees. Text output
// therefore shows such characters as visible symbols; JSON output keeps the
// exact name beside a readable one.
#pragma once

#include <string>
#include <string_view>

namespace tidora {

// `name` with every character that would change how the text around it reads
// made visible: a C0 control as its Control Pictures symbol (a line break as
// U+240A, an escape as U+241B), DEL as U+2421, a C1 control, a bidirectional
// embedding, override, isolate or mark and the Unicode line and paragraph
// separators as "<U+XXXX>". Each ill-formed part of the UTF-8 (one maximal
// part per U+FFFD, as Unicode recommends) becomes U+FFFD. No backslash
// escapes: they would read as part of a Windows path. The result is valid
// UTF-8 without control characters, and showing it again leaves it as it is.
std::string visible_name(std::string_view name);

// `text` with each ill-formed part of its UTF-8 replaced by U+FFFD, and
// nothing else changed: what a JSON document may hold of a name.
std::string valid_utf8(std::string_view text);

// True when `text` is well-formed UTF-8; a surrogate's three-byte form (which
// WTF-8 uses for an unpaired surrogate) is not.
bool is_valid_utf8(std::string_view text);

// The 16-bit units of a WTF-8 name: UTF-8 whose three-byte forms may also
// stand for a lone surrogate, as the platform layer writes names on Windows.
// A byte that starts no such sequence becomes U+FFFD.
std::u16string wtf8_to_utf16(std::string_view name);

// Lower-case hex, two digits per byte, nothing between them.
std::string bytes_hex(std::string_view bytes);

// Lower-case hex of `units` as UTF-16LE: each unit's low byte first.
std::string utf16le_hex(std::u16string_view units);

} // namespace tidora
