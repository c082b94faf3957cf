// The bilingual message catalogue and the current language.
//
// STRINGS is constant data (no destructors), so worker threads may look texts
// up at any time, also while the process ends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tidora {

struct MessageEntry {
    std::string_view key;
    std::string_view text;
};

struct LanguageTable {
    std::string_view code; // "de" or "en"
    std::span<const MessageEntry> entries;
};

// The two tables, German first; both hold the same keys in the same order.
std::span<const LanguageTable> STRINGS();

// A placeholder value: a text, or a whole number written in decimal ({count}).
class Placeholder {
public:
    Placeholder(std::string text) : text_(std::move(text)) {}
    Placeholder(const char* text) : text_(text) {}
    Placeholder(std::string_view text) : text_(text) {}
    Placeholder(std::int64_t number) : text_(std::to_string(number)) {}
    Placeholder(int number) : text_(std::to_string(number)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

using NamedValue = std::pair<std::string_view, Placeholder>;

// The text of `key` in CURRENT_LANG (German where the table lacks it, the key
// itself where both do), with its {name} placeholders filled from `values`.
// Each value goes in as visible_name shows it: a path's control characters
// and direction overrides as visible symbols, its ill-formed bytes as U+FFFD,
// so that every message naming a file is one line of valid text.
// Without values the text is returned unfilled; a text naming a placeholder
// that was not passed, or holding a stray brace, is returned unfilled too.
std::string t(std::string_view key, std::initializer_list<NamedValue> values = {});

// Two default languages, for two different cases:
// - FALLBACK_LANGUAGE, German, is the catalogue's own: CURRENT_LANG until
//   set_language first runs, what a code the catalogue does not have selects
//   (a saved "fr" included), and the table t takes a key from that another
//   table lacks.
// - OTHER_SYSTEMS_LANGUAGE, English, is what detection answers for every
//   system whose language is not German or cannot be read: without a saved
//   language, a first start on such a system speaks English.
inline constexpr std::string_view FALLBACK_LANGUAGE = "de";
inline constexpr std::string_view OTHER_SYSTEMS_LANGUAGE = "en";

// `code` where the catalogue has a table for it ("de" or "en"), else
// FALLBACK_LANGUAGE: the language that set_language makes current for it.
std::string_view catalogue_language(std::string_view code);

// "de" or "en"; FALLBACK_LANGUAGE until set_language runs. Safe to read from
// any thread.
std::string_view CURRENT_LANG();

// Makes catalogue_language(lang) current.
void set_language(std::string_view lang);

// "de" when the system's interface language (Windows) or the process's default
// locale is German, OTHER_SYSTEMS_LANGUAGE otherwise.
std::string detect_system_language();

// The decision of detect_system_language for given locale names (testable):
// the first non-empty of the two names decides.
std::string language_for_locale_names(std::string_view ui_locale, std::string_view default_locale);

} // namespace tidora
