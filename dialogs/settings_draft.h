// What the settings dialog edits, apart from any widget: the state in force
// when it opened, the draft, the reading of a threshold text, and the
// decisions made from them (are there unsaved changes, what does a commit store).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_constants.h"

namespace tidora {

struct SettingsModel;

// The settings in force when the dialog was opened.
struct SettingsSnapshot {
    std::string language; // "de" or "en"
    std::string theme;    // "dark" or "light"
    std::vector<std::string> exclusions;
    std::int64_t threshold_yellow_mb = 0;
    std::int64_t threshold_red_mb = 0;
    int keep_recent_hours = 0;
    std::string auto_clean = "off"; // "off", "daily", "weekly" or "monthly"
    std::int64_t auto_clean_low_space_gb = 0;
};

// The dialog's draft. While the dialog is shown its entries hold the live
// texts of the thresholds, of the hours that keep recent files and of the
// low-space figure; these four are what the entries are filled with when it
// is built.
struct SettingsDraft {
    std::string language;
    std::string theme;
    std::vector<std::string> exclusions;
    std::string threshold_yellow_text;
    std::string threshold_red_text;
    std::string keep_recent_text;
    std::string auto_clean;
    std::string low_space_text;
};

SettingsSnapshot snapshot_of(const SettingsModel& settings);
SettingsDraft draft_of(const SettingsSnapshot& snapshot);

// A threshold text as whole MB, or the text of the hours that keep recent
// files as whole hours: white space around it (any character with Unicode's
// White_Space property, U+00A0 and U+3000 among them) is ignored; the rest must be a decimal number
// with an optional sign, digits with at most one decimal point, and an optional exponent ("e" or
// "E", optional sign, digits). The fraction is cut toward zero, and values past the 64-bit range
// are held at its ends. Nothing for an empty text, anything else (underscores, digits of other
// scripts, "inf", "nan" included), or a number too large to be finite.
std::optional<std::int64_t> read_threshold_text(std::string_view text);

// Whether the draft, with the entries' current texts, differs from the
// snapshot: language, theme, the exclusion list entry by entry in order, an
// unreadable threshold or hours text, or a threshold or hours value other
// than the snapshot's; and the period of the automatic clean, or the
// low-space figure, as the draft holds them (its text read as the hours' is).
bool has_unsaved_changes(const SettingsSnapshot& orig, const SettingsDraft& pending,
                         std::string_view yellow_text, std::string_view red_text,
                         std::string_view keep_recent_text);

// The largest thresholds a commit stores: red's byte count still fits a
// signed 64-bit count, and yellow stays below it so that red can be above.
inline constexpr std::int64_t MAX_RED_MB = MAX_THRESHOLD_MB;
inline constexpr std::int64_t MAX_YELLOW_MB = MAX_RED_MB - 1;

struct Thresholds {
    std::int64_t yellow_mb;
    std::int64_t red_mb;
    bool operator==(const Thresholds&) const = default;
};

// The thresholds a commit stores for the two texts: yellow at least 1, red at
// least yellow + 1, both within the bounds above. Nothing when a text cannot
// be read (the yellow text is read first).
std::optional<Thresholds> committed_thresholds(std::string_view yellow_text,
                                               std::string_view red_text);

// The hours that keep recent files a commit stores for the text, read as a
// threshold is, fraction cut off. Nothing when the text cannot be read or
// the hours lie outside 0 to MAX_KEEP_RECENT_HOURS: unlike a threshold, a
// span is not pulled into range, since a year in place of ten years, or none
// in place of a negative span, is not what the user meant.
std::optional<int> committed_keep_recent_hours(std::string_view text);

// The low-space figure a commit stores for the text, in whole GB, read as the
// hours are and refused as they are outside 0 (off) to
// MAX_AUTO_CLEAN_LOW_SPACE_GB.
std::optional<std::int64_t> committed_low_space_gb(std::string_view text);

} // namespace tidora
