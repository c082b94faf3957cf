/*
 * Turns the number texts of the settings dialog into integers and decides from them what has
 * changed and what a commit may store. A text is trimmed, checked against a strict decimal
 * grammar, converted through a double and cut to a 64-bit integer; an empty optional means refusal
 * at each stage. The check for unsaved changes compares these raw readings with the snapshot,
 * while the committed_ functions add the limits: thresholds are pulled into range, hours and the
 * low-space figure are refused outside it. No state is shared between calls.
 */
#include "dialogs/settings_draft.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/keep_recent.h"
#include "core/settings_model.h"

namespace tidora {
namespace {

// The characters with Unicode's White_Space property, in UTF-8: a no-break
// space (U+00A0) or an ideographic space (U+3000) typed or pasted around a
// number is as empty as an ASCII one. Each starts with a lead byte, so a text
// never loses part of another character to them.
constexpr std::string_view WHITE_SPACE[] = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Passes over the table repeat until one removes nothing, because removing one kind of space can
// expose another that stands earlier in the table. For a tab, a space and "5", the first pass
// takes the tab and the second the space. The result is a view into the caller's text.
std::string_view trimmed(std::string_view text) {
    for (bool trimmed_one = true; trimmed_one;) {
        trimmed_one = false;
        for (std::string_view space : WHITE_SPACE) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed_one = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed_one = true;
            }
        }
    }
    return text;
}

// A number in the form the reader accepts, taken apart.
struct DecimalNumber {
    bool negative = false;
    std::string_view unsigned_text; // digits, point and exponent, without the sign
    // Digits before the point once leading zeros are gone; when there are
    // none, minus the zeros that follow the point before the first other digit.
    long long leading_magnitude = 0;
    // The signed number after "e" or "E", limited to 1,000,000 either way; 0 when there is none.
    long long exponent = 0;
};

// Checks the grammar by hand because std::from_chars alone is both too lenient and too strict
// here: it reads "inf" and "nan", stops quietly at the first character it cannot use, and takes no
// leading plus. The returned unsigned_text points into `text`, which must outlive it.
std::optional<DecimalNumber> parse_decimal(std::string_view text) {
    DecimalNumber number;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        number.negative = text[at++] == '-';
    number.unsigned_text = text.substr(at);

    std::size_t integer_digits = 0, fraction_digits = 0;
    bool seen_nonzero = false;
    // These place the first nonzero digit relative to the point: "0012.5" gives a magnitude of 2,
    // "0.5" gives 0 and "0.003" gives -2. A nonzero number is therefore below 10 to the power of
    // magnitude plus exponent.
    long long significant_integer_digits = 0, zeros_after_point = 0;
    for (; at < text.size() && is_digit(text[at]); ++at, ++integer_digits) {
        seen_nonzero = seen_nonzero || text[at] != '0';
        significant_integer_digits += seen_nonzero ? 1 : 0;
    }
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && is_digit(text[at]); ++at, ++fraction_digits) {
            if (!seen_nonzero && text[at] == '0')
                ++zeros_after_point;
            seen_nonzero = seen_nonzero || text[at] != '0';
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
    if (integer_digits + fraction_digits == 0)
        return std::nullopt;
    number.leading_magnitude =
        significant_integer_digits > 0 ? significant_integer_digits : -zeros_after_point;

    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negative_exponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative_exponent = text[at++] == '-';
        std::size_t exponent_digits = 0;
        for (; at < text.size() && is_digit(text[at]); ++at, ++exponent_digits) {
            // Held far beyond what any double reaches, so it cannot overflow.
            number.exponent =
                std::min<long long>(number.exponent * 10 + (text[at] - '0'), 1'000'000);
        }
        if (exponent_digits == 0)
            return std::nullopt;
        if (negative_exponent)
            number.exponent = -number.exponent;
    }
    // Anything left over refuses the whole text, so "1,5" does not pass as 1.
    if (at != text.size())
        return std::nullopt;
    return number;
}

} // namespace

SettingsSnapshot snapshot_of(const SettingsModel& settings) {
    return {.language = settings.language,
            .theme = settings.theme,
            .exclusions = settings.exclusions,
            .threshold_yellow_mb = settings.threshold_yellow_mb,
            .threshold_red_mb = settings.threshold_red_mb,
            .keep_recent_hours = settings.keep_recent_hours,
            .auto_clean = settings.auto_clean,
            .auto_clean_low_space_gb = settings.auto_clean_low_space_gb};
}

// The figures become plain decimal digits. Whole numbers up to 2^53 survive the way back through
// read_threshold_text exactly, so an untouched entry compares as unchanged.
SettingsDraft draft_of(const SettingsSnapshot& snapshot) {
    return {.language = snapshot.language,
            .theme = snapshot.theme,
            .exclusions = snapshot.exclusions,
            .threshold_yellow_text = std::to_string(snapshot.threshold_yellow_mb),
            .threshold_red_text = std::to_string(snapshot.threshold_red_mb),
            .keep_recent_text = std::to_string(snapshot.keep_recent_hours),
            .auto_clean = snapshot.auto_clean,
            .low_space_text = std::to_string(snapshot.auto_clean_low_space_gb)};
}

std::optional<std::int64_t> read_threshold_text(std::string_view text) {
    std::optional<DecimalNumber> number = parse_decimal(trimmed(text));
    if (!number)
        return std::nullopt;
    double value = 0;
    // The sign stays out of the conversion and is applied to the result further down.
    const char* first = number->unsigned_text.data();
    const char* last = first + number->unsigned_text.size();
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last)
        return std::nullopt;
    // from_chars reports too large and too small with the same error and leaves `value` untouched,
    // so the magnitude has to tell them apart: "1e-400" gives 1 - 400, which is below one and
    // reads as 0, while "1e400" gives 401 and is refused.
    if (error == std::errc::result_out_of_range) {
        // Too small to show is below one: cut toward zero, that is 0. Too
        // large is not a finite number.
        if (number->leading_magnitude + number->exponent <= 0)
            return 0;
        return std::nullopt;
    }
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    value = std::trunc(number->negative ? -value : value);
    // 2^63 is exact in a double; the range check happens before the conversion.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    // -2^63 itself fits the type, so only values below it need holding.
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Compares values, not spelling: with 500 in force, "500.9" and "5e2" are no change. The three
// texts passed in count instead of those stored in `pending`; only the low-space text comes from
// the draft itself.
bool has_unsaved_changes(const SettingsSnapshot& orig, const SettingsDraft& pending,
                         std::string_view yellow_text, std::string_view red_text,
                         std::string_view keep_recent_text) {
    if (pending.language != orig.language || pending.theme != orig.theme ||
        pending.exclusions != orig.exclusions || pending.auto_clean != orig.auto_clean)
        return true;
    std::optional<std::int64_t> yellow = read_threshold_text(yellow_text);
    std::optional<std::int64_t> red = read_threshold_text(red_text);
    std::optional<std::int64_t> keep_recent = read_threshold_text(keep_recent_text);
    std::optional<std::int64_t> low_space = read_threshold_text(pending.low_space_text);
    if (!yellow || !red || !keep_recent || !low_space)
        return true;
    // As read, without the bounds of a commit.
    return *yellow != orig.threshold_yellow_mb || *red != orig.threshold_red_mb ||
           *keep_recent != orig.keep_recent_hours || *low_space != orig.auto_clean_low_space_gb;
}

std::optional<Thresholds> committed_thresholds(std::string_view yellow_text,
                                               std::string_view red_text) {
    std::optional<std::int64_t> yellow = read_threshold_text(yellow_text);
    if (!yellow)
        return std::nullopt;
    std::optional<std::int64_t> red = read_threshold_text(red_text);
    if (!red)
        return std::nullopt;
    // Yellow is settled first because red's lower bound depends on it: "500" and "300" become 500
    // and 501. Yellow's own limit lies one below red's, so yellow_mb + 1 never exceeds MAX_RED_MB,
    // and std::clamp gets its bounds in the order it requires.
    std::int64_t yellow_mb = std::clamp<std::int64_t>(*yellow, 1, MAX_YELLOW_MB);
    std::int64_t red_mb = std::clamp<std::int64_t>(*red, yellow_mb + 1, MAX_RED_MB);
    return Thresholds{yellow_mb, red_mb};
}

std::optional<int> committed_keep_recent_hours(std::string_view text) {
    std::optional<std::int64_t> hours = read_threshold_text(text);
    if (!hours || !is_keep_recent_hours(*hours))
        return std::nullopt;
    // Narrowed only after the range check has run on the full 64-bit value.
    return static_cast<int>(*hours);
}

// The range is checked after the fraction is cut, so "-0.5" is accepted as 0 while "-1" is
// refused.
std::optional<std::int64_t> committed_low_space_gb(std::string_view text) {
    std::optional<std::int64_t> gb = read_threshold_text(text);
    if (!gb || *gb < 0 || *gb > MAX_AUTO_CLEAN_LOW_SPACE_GB)
        return std::nullopt;
    return gb;
}

} // namespace tidora
