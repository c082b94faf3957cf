// Reading and writing settings.json.
#pragma once

#include <nlohmann/json.hpp>

namespace tidora {

// ordered_json keeps the members in file order, so unknown keys keep their
// places and a new file gets its keys in the order they are first set.
using Settings = nlohmann::ordered_json;

// The object in CONFIG_FILE, or an empty object when the file is missing,
// unreadable, not UTF-8, not JSON, or holds something other than an object.
Settings load_settings();

// Writes `data` to CONFIG_FILE: two-space indent, raw UTF-8, no final line
// break, CR LF line ends on Windows. The new content goes to a temporary file
// in the same folder that then replaces the old file, so an interrupted write
// leaves the previous file whole. Failures are ignored.
void save_settings(const Settings& data);

// The text save_settings writes for `data` (without the CR LF conversion).
std::string settings_text(const Settings& data);

} // namespace tidora
