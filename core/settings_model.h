// The settings as one typed record, and its two conversions from and to the
// JSON object of settings.json.
//
// Everything that reads or changes a setting goes through this record: the
// controller at start-up and on close, the workers, and the settings dialog.
// The JSON object is only the file's form of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_constants.h"
#include "core/keep_recent.h"
#include "core/messages.h"
#include "core/settings_file.h"
#include "core/window_geometry.h"

namespace tidora {

// The JSON form of a geometry: {"w":..,"h":..,"x":..,"y":..} with the members
// it has, whole numbers where the value is whole.
Settings geometry_to_json(const WindowGeometry& geometry);

// A new settings file keeps a day's files: an installer unpacks into the
// temporary folders and opens its files only later, and a file another
// program holds open with delete sharing would lose its name at once. 0,
// keeping none, stays the user's own choice.
inline constexpr int DEFAULT_KEEP_RECENT_HOURS = 24;

// The largest free-space figure a scheduled clean waits for: a petabyte is
// more than any disk holds, and the byte count stays far from overflowing.
inline constexpr std::int64_t MAX_AUTO_CLEAN_LOW_SPACE_GB = 1024 * 1024;

// The periods a scheduled clean may have, as settings.json spells them.
inline constexpr std::string_view AUTO_CLEAN_PERIODS[] = {"off", "daily", "weekly", "monthly"};

struct SettingsModel {
    // "de" or "en". read_settings takes the saved one, else the system's; a
    // record not read from a file speaks as a first start on a system that is
    // not German.
    std::string language{OTHER_SYSTEMS_LANGUAGE};
    std::string theme = "dark"; // "dark" or "light"
    // Whole MB of 1,048,576 bytes, as stored; never so large that the byte
    // count overflows.
    std::int64_t threshold_yellow_mb = THRESHOLD_YELLOW / BYTES_PER_MB;
    std::int64_t threshold_red_mb = THRESHOLD_RED / BYTES_PER_MB;
    // Files changed or created less than this many hours ago are neither
    // counted nor deleted; 0 keeps none. Between 0 and MAX_KEEP_RECENT_HOURS.
    int keep_recent_hours = DEFAULT_KEEP_RECENT_HOURS;
    // Cleaning on its own: how often a scheduled clean is due ("off", the
    // default, "daily", "weekly" or "monthly"), and the free space in GB of
    // 1,073,741,824 bytes below which it is due whatever the period (0: never).
    std::string auto_clean = "off";
    std::int64_t auto_clean_low_space_gb = 0;
    // When the last scheduled clean ran; only a scheduled clean sets it, and
    // it counts as absent while none has run.
    std::optional<std::chrono::system_clock::time_point> last_auto_clean;
    std::vector<std::string> exclusions;
    // One flag per category, in catalogue order.
    std::vector<std::pair<std::string, bool>> selection;
    std::int64_t lifetime_freed = 0; // bytes, never negative
    std::string last_cleaned;        // "%d.%m.%Y %H:%M", or empty
    // What this process's cleans added to the counters that no save has
    // written yet: the next save adds it to the counters as the file holds
    // them then, so that a refused save loses no freed bytes. Never written
    // to the file itself.
    std::uint64_t unsaved_freed = 0;
    std::string unsaved_cleaned;
    std::optional<WindowGeometry> window_geometry;
    // The object as it was read. The keys this program does not know live on
    // here in their places and are written back as they came.
    Settings document = Settings::object();

    std::int64_t threshold_yellow_bytes() const { return threshold_yellow_mb * BYTES_PER_MB; }
    std::int64_t threshold_red_bytes() const { return threshold_red_mb * BYTES_PER_MB; }

    // A key that is not a category reads false and is not stored.
    bool is_selected(std::string_view key) const;
    void set_selected(std::string_view key, bool selected);

    // Adds `freed` bytes to the lifetime counter, held at the largest count
    // the file can keep, and stamps `when` as the time of the last clean.
    void record_clean(std::uint64_t freed, std::string when);
};

// Reads the record from the object of settings.json. Values of the wrong type
// count as absent and take their defaults:
// - `language`: a text, or without one `system_language`; a code the
//   catalogue does not have gives FALLBACK_LANGUAGE, German.
// - `theme`: "light" for exactly "light", "dark" otherwise.
// - thresholds and `lifetime_freed`: numbers, cut toward zero; thresholds held
//   within +-MAX_THRESHOLD_MB, the lifetime counter at least 0.
// - `keep_recent_hours`: a number, cut toward zero; one outside 0 to
//   MAX_KEEP_RECENT_HOURS counts as absent (DEFAULT_KEEP_RECENT_HOURS): a
//   value the program never writes says nothing about how long the user
//   meant.
// - `selected_categories`: an object; each key of `default_selection` takes
//   its boolean there, else its flag in `default_selection`.
// - `exclusions`: an array; its texts are kept, other entries dropped.
// - `last_cleaned`: a text.
// - `auto_clean`: one of "off", "daily", "weekly", "monthly"; any other value
//   counts as "off". `auto_clean_low_space_gb`: a number, cut toward zero;
//   one below 0 or above MAX_AUTO_CLEAN_LOW_SPACE_GB counts as 0.
// - `last_auto_clean`: a text in the form utc_time_text writes; any other
//   value counts as absent.
// - `window_geometry`: an object whose members present are all numbers.
SettingsModel read_settings(const Settings& document,
                            const std::vector<std::pair<std::string, bool>>& default_selection,
                            std::string_view system_language);

// Sets `model`'s lifetime_freed, last_cleaned and last_auto_clean from the
// object of settings.json, as read_settings reads them: absent or of the
// wrong type, 0, empty and none. All three belong to the runs that clean,
// so a save of other settings takes them as the file holds them.
void read_counters(const Settings& document, SettingsModel& model);

// The object to write for `model`: its `document` with every known key set,
// so unknown keys keep their places, and a key new to the object is appended
// in the order selected_categories, lifetime_freed, last_cleaned, language,
// theme, exclusions, threshold_yellow_mb, threshold_red_mb, keep_recent_hours,
// auto_clean, auto_clean_low_space_gb, last_auto_clean, window_geometry.
// last_auto_clean is written as "" while no scheduled clean has run;
// window_geometry is written only when the model has one.
Settings write_settings(const SettingsModel& model);

// A time as ISO 8601 text in UTC to the second, "2026-12-17T03:00:00Z", as
// last_auto_clean is stored; empty for a time before 1970 or after 9999.
std::string utc_time_text(std::chrono::system_clock::time_point time);
// The time of such a text; nullopt for any other text, so that what
// utc_time_text writes and what is read back are always the same.
std::optional<std::chrono::system_clock::time_point> parse_utc_time_text(std::string_view text);

} // namespace tidora
