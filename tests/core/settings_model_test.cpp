// The settings record read from and written to the JSON object of settings.json.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/settings_model.h"
#include "stored_settings.h"

namespace tidora {
namespace {

// The order matters: the tests compare selections as lists in this order, and shader_cache has to
// stay last because ALL_BUT_SHADER is made by dropping the final entry.
const std::vector<std::string> KEYS = {"user_temp",  "win_temp",   "prefetch",    "recycle_bin",
                                       "thumbnails", "wer",        "crashdumps",  "iecache",
                                       "win_update", "app_caches", "shader_cache"};

// What the catalogue gives a first start: every category but the shader cache.
const std::vector<std::pair<std::string, bool>> DEFAULT_SELECTION = {
    {"user_temp", true},  {"win_temp", true},   {"prefetch", true},     {"recycle_bin", true},
    {"thumbnails", true}, {"wer", true},        {"crashdumps", true},   {"iecache", true},
    {"win_update", true}, {"app_caches", true}, {"shader_cache", false}};

// Takes any well-formed JSON, so a case can also pass an array or a number as the root. The system
// language is "en" by default, so a result of "de" in a test that does not name a language comes
// from the conversion of the saved value, not from the fallback.
SettingsModel read(const std::string& text, std::string_view system_language = "en") {
    return read_settings(Settings::parse(text), DEFAULT_SELECTION, system_language);
}

// Keeps the order of the model's selection, so comparing the result with a list checks the order
// of the categories as well as which ones are on.
std::vector<std::string> selected_keys(const SettingsModel& model) {
    std::vector<std::string> keys;
    for (const auto& [key, selected] : model.selection) {
        if (selected)
            keys.push_back(key);
    }
    return keys;
}

// Built from KEYS at start-up. Constants in one source file are initialised from top to bottom, so
// this has to stay below KEYS.
const std::vector<std::string> ALL_BUT_SHADER(KEYS.begin(), KEYS.end() - 1);

TEST(SettingsModel, EachValueWithItsConversionsAndBadInputRules) {
    // The member defaults are what "{}" gives. Cases fill the members by position, so one that
    // differs in a late member spells out all the earlier ones, and a new member belongs at the
    // end, where the existing cases keep their meaning.
    struct Case {
        const char* name;
        const char* json;
        std::string language = "en";
        std::string theme = "dark";
        std::int64_t yellow_mb = 100, red_mb = 500;
        std::vector<std::string> exclusions = {};
        std::vector<std::string> selected = ALL_BUT_SHADER;
        std::int64_t lifetime_freed = 0;
        std::string last_cleaned = "";
        std::optional<WindowGeometry> geometry = std::nullopt;
    };
    const std::int64_t max_mb = MAX_THRESHOLD_MB;
    // Bad input falls into three groups. A value of the wrong type gives the default, a number out
    // of range is held at the nearest limit, and a fraction loses its decimals, so -3.7 becomes
    // -3. Geometry differs by cause: a missing member leaves only that member empty, while a
    // member of the wrong type, such as "h": "tall", discards the whole geometry, the valid width
    // of 600 included.
    const std::vector<Case> cases = {
        {"empty object", "{}"},
        {"array", "[1, 2]"},
        {"number", "42"},
        {"every value",
         R"({"language": "de", "theme": "light", "threshold_yellow_mb": 7,
            "threshold_red_mb": 9, "exclusions": ["/a", "C:\\Ä"], "selected_categories":
            {"user_temp": false, "shader_cache": true}, "lifetime_freed": 4096,
            "last_cleaned": "01.02.2026 10:00", "window_geometry": {"w": 600, "h": 800,
            "x": -20, "y": 5.5}})",
         "de",
         "light",
         7,
         9,
         {"/a", "C:\\Ä"},
         {"win_temp", "prefetch", "recycle_bin", "thumbnails", "wer", "crashdumps", "iecache",
          "win_update", "app_caches", "shader_cache"},
         4096,
         "01.02.2026 10:00",
         WindowGeometry{600, 800, -20, 5.5}},
        {"only the shader cache selected: all eleven",
         R"({"selected_categories":
            {"shader_cache": true}})",
         "en",
         "dark",
         100,
         500,
         {},
         KEYS},
        {"a language other than en is German", R"({"language": "fr"})", "de"},
        {"a language of another type is absent", R"({"language": 5})", "en"},
        {"null language is absent", R"({"language": null})", "en"},
        {"a theme other than light is dark", R"({"theme": "Light"})"},
        {"fractions are cut toward zero",
         R"({"threshold_yellow_mb": 100.9,
            "threshold_red_mb": -3.7, "lifetime_freed": 2048.9})",
         "en",
         "dark",
         100,
         -3,
         {},
         ALL_BUT_SHADER,
         2048},
        {"thresholds as they are, red below yellow", R"({"threshold_yellow_mb": 0,
            "threshold_red_mb": 1})",
         "en", "dark", 0, 1},
        {"thresholds past a byte count's range are held", R"({"threshold_yellow_mb": 1e30,
            "threshold_red_mb": -9223372036854775808})",
         "en", "dark", max_mb, -max_mb},
        {"unsigned values past the signed range",
         R"({"lifetime_freed": 18446744073709551615,
            "threshold_yellow_mb": 18446744073709551615})",
         "en",
         "dark",
         max_mb,
         500,
         {},
         ALL_BUT_SHADER,
         INT64_MAX},
        {"a negative lifetime counts as 0", R"({"lifetime_freed": -5})"},
        {"numbers given as text are ignored", R"({"threshold_yellow_mb": "7",
            "threshold_red_mb": [1], "lifetime_freed": "lots"})"},
        {"exclusions keep their texts only",
         R"({"exclusions": [1, "/keep/me", null,
            {"a": 1}]})",
         "en",
         "dark",
         100,
         500,
         {"/keep/me"}},
        {"exclusions that are not an array", R"({"exclusions": "/a"})"},
        {"a selection that is not an object", R"({"selected_categories": ["user_temp"]})"},
        {"selection values that are not booleans",
         R"({"selected_categories":
            {"user_temp": "no", "wer": 0, "thumbnails": false}})",
         "en",
         "dark",
         100,
         500,
         {},
         {"user_temp", "win_temp", "prefetch", "recycle_bin", "wer", "crashdumps", "iecache",
          "win_update", "app_caches"}},
        {"last_cleaned of another type", R"({"last_cleaned": 7})"},
        {"geometry with members missing",
         R"({"window_geometry": {"w": 600}})",
         "en",
         "dark",
         100,
         500,
         {},
         ALL_BUT_SHADER,
         0,
         "",
         WindowGeometry{600, {}, {}, {}}},
        {"geometry with a member of another type", R"({"window_geometry": {"w": 600,
            "h": "tall"}})"},
        {"geometry that is not an object", R"({"window_geometry": "big"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsModel model = read(c.json);
        EXPECT_EQ(model.language, c.language);
        EXPECT_EQ(model.theme, c.theme);
        EXPECT_EQ(model.threshold_yellow_mb, c.yellow_mb);
        EXPECT_EQ(model.threshold_red_mb, c.red_mb);
        EXPECT_EQ(model.exclusions, c.exclusions);
        // Entries that are not booleans, such as "no" or 0, leave that category at its default and
        // do not disturb the others, so the list here lacks only what was switched off with a real
        // false.
        EXPECT_EQ(selected_keys(model), c.selected);
        EXPECT_EQ(model.lifetime_freed, c.lifetime_freed);
        EXPECT_EQ(model.last_cleaned, c.last_cleaned);
        EXPECT_EQ(model.window_geometry, c.geometry);
        // Held thresholds still give byte counts without overflow.
        EXPECT_EQ(model.threshold_yellow_bytes() / BYTES_PER_MB, model.threshold_yellow_mb);
    }
}

// The range is 0 to 8760, which is 365 times 24. Unlike the thresholds, a value outside it is not
// held at the limit but replaced by the default, so 8761 gives 24 and not 8760. The fraction is
// cut before the range is checked: -0.5 becomes 0 and is accepted, while -1 is refused.
TEST(SettingsModel, KeepRecentHoursIsAWholeNumberOfHoursUpToAYear) {
    struct Case {
        const char* value; // as written in the file; empty: no key
        int hours;
    };
    // Without a usable value a day's files are kept; 0 keeps none.
    const Case cases[] = {
        {"", 24},     {"0", 0},
        {"1", 1},     {"8760", 8760},
        {"8761", 24}, {"-1", 24},
        {"48.9", 48}, {"-0.5", 0},
        {"1e30", 24}, {"\"48\"", 24},
        {"true", 24}, {"null", 24},
        {"[48]", 24}, {"18446744073709551615", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value goes into the text unquoted, so each case decides its own JSON type: 48.9 is a
        // number, null is the literal, and "48" is a string only because the case brings its own
        // quotes.
        const std::string json =
            *c.value ? std::string(R"({"keep_recent_hours": )") + c.value + "}" : std::string("{}");
        const SettingsModel model = read(json);
        EXPECT_EQ(model.keep_recent_hours, c.hours);
        // Every save writes it, as read.
        EXPECT_EQ(write_settings(model)["keep_recent_hours"], c.hours);
    }
    // A value set in the record is what the next save writes.
    SettingsModel model = read(R"({"keep_recent_hours": 5, "tail": 1})");
    // 72 differs from both the 5 that was read and the default of 24, so neither a stale value nor
    // a fallback could pass for the new one.
    model.keep_recent_hours = 72;
    const Settings written = write_settings(model);
    EXPECT_EQ(written["keep_recent_hours"], 72);
    EXPECT_EQ(written.begin().key(), "keep_recent_hours"); // where the file had it
}

// Passes "de" because it differs from the default of read(); a fallback fixed at "en" would fail
// the first two checks. A null counts as no saved language, just like a missing key.
TEST(SettingsModel, WithoutASavedLanguageTheSystemsIsTaken) {
    EXPECT_EQ(read("{}", "de").language, "de");
    EXPECT_EQ(read(R"({"language": null})", "de").language, "de");
    // A saved "en" holds on a German system.
    EXPECT_EQ(read(R"({"language": "en"})", "de").language, "en");
}

// Compares the whole text, so key order, the indent of two spaces and the lack of a final line
// break are all part of the check. A new key in the record has to be added here at its place.
TEST(SettingsModel, FirstWriteHasEveryKeyInTheDocumentedOrder) {
    SettingsModel model = read("{}");
    // Geometry is written only when the record has one, so it is set here to make its key appear.
    // A coordinate can hold a fraction such as 5.5, yet whole values come out without one: 41, not
    // 41.0.
    model.window_geometry = WindowGeometry{500, 900, 390, 41};
    EXPECT_EQ(settings_text(write_settings(model)), R"({
  "selected_categories": {
    "user_temp": true,
    "win_temp": true,
    "prefetch": true,
    "recycle_bin": true,
    "thumbnails": true,
    "wer": true,
    "crashdumps": true,
    "iecache": true,
    "win_update": true,
    "app_caches": true,
    "shader_cache": false
  },
  "lifetime_freed": 0,
  "last_cleaned": "",
  "language": "en",
  "theme": "dark",
  "exclusions": [],
  "threshold_yellow_mb": 100,
  "threshold_red_mb": 500,
  "keep_recent_hours": 24,
  "auto_clean": "off",
  "auto_clean_low_space_gb": 0,
  "last_auto_clean": "",
  "window_geometry": {
    "w": 500,
    "h": 900,
    "x": 390,
    "y": 41
  }
})");
}

TEST(SettingsModel, WritingKeepsUnknownKeysInTheirPlaces) {
    SettingsModel model = read(R"({"mine": {"x": [1, 2]}, "theme": "light", "zzz": null,
        "selected_categories": {"not_a_category": true}, "tail": "end"})");
    // Changing a known key that stands between two unknown ones shows that its value is replaced
    // where it is, not removed and added again at the end.
    model.theme = "dark";
    Settings written = write_settings(model);
    std::vector<std::string> keys;
    for (const auto& item : written.items())
        keys.push_back(item.key());
    // The first five keys are those of the input in their own order. The rest are the known keys
    // it lacked, in the order of a first write without theme and selected_categories, which were
    // already there.
    EXPECT_EQ(keys, (std::vector<std::string>{"mine", "theme", "zzz", "selected_categories", "tail",
                                              "lifetime_freed", "last_cleaned", "language",
                                              "exclusions", "threshold_yellow_mb",
                                              "threshold_red_mb", "keep_recent_hours", "auto_clean",
                                              "auto_clean_low_space_gb", "last_auto_clean"}));
    EXPECT_EQ(written["mine"], Settings::parse(R"({"x": [1, 2]})"));
    EXPECT_EQ(written["theme"], "dark");
    // The selection holds the categories only.
    EXPECT_FALSE(written["selected_categories"].contains("not_a_category"));
    // The input named no real category, so all eleven have been filled in from the defaults.
    EXPECT_EQ(written["selected_categories"].size(), KEYS.size());
}

// What a file written before keep_recent_hours existed becomes: the same
// text, byte for byte, with the keys added since and their defaults (a day
// kept, no clean on its own) after the last key.
std::string with_keep_recent_appended(const std::string& earlier) {
    // The text must be an object with at least one key, since "{}" has no line break before its
    // brace. EXPECT is used because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(earlier.ends_with("\n}"));
    // Cuts the line break and the closing brace, two characters, then continues the last entry
    // with a comma and closes the object again.
    return earlier.substr(0, earlier.size() - 2) +
           ",\n  \"keep_recent_hours\": 24,\n  \"auto_clean\": \"off\",\n"
           "  \"auto_clean_low_space_gb\": 0,\n  \"last_auto_clean\": \"\"\n}";
}

// Files that the program wrote before this record existed: each input, read
// and written, gives exactly what it wrote then, and what it wrote then comes
// back unchanged, byte for byte, but for keys added since, which follow the
// keys the file had.
TEST(SettingsModel, FilesOfEarlierVersionsComeOutByteForByte) {
    std::map<std::string, std::string> read_files, written_files;
    for (const StoredFile& file : STORED_SETTINGS_FILES) {
        // The two kinds of file are paired by the name before their ending. The lengths cut off
        // are those of the endings: ".read.json" has 10 characters and ".written.json" has 13, so
        // "a.read.json" and "a.written.json" both become "a".
        std::string name(file.name);
        if (name.ends_with(".read.json"))
            read_files[name.substr(0, name.size() - 10)] = file.text;
        else if (name.ends_with(".written.json"))
            written_files[name.substr(0, name.size() - 13)] = file.text;
    }
    // Without a fixed count, a missing set of files would leave the loop below with nothing to
    // check and the test would pass.
    ASSERT_EQ(read_files.size(), 5u);
    ASSERT_EQ(written_files.size(), read_files.size());
    for (const auto& [name, input] : read_files) {
        SCOPED_TRACE(name);
        const std::string now = with_keep_recent_appended(written_files.at(name));
        // The system language "de" matters only for an input that has no saved language.
        EXPECT_EQ(settings_text(write_settings(read(input, "de"))), now);
        EXPECT_EQ(settings_text(write_settings(read(written_files.at(name), "de"))), now);
        // A second pass must change nothing: the keys added by the first are found in the file and
        // are not appended again.
        EXPECT_EQ(settings_text(write_settings(read(now, "de"))), now);
    }
}

// The time of the last scheduled clean is read only in the one form that is
// written, so that whatever was read is written back the same; anything else
// counts as no scheduled clean yet, which makes the next one due.
TEST(SettingsModel, LastAutoCleanIsReadOnlyInTheFormItIsWritten) {
    using namespace std::chrono;
    const system_clock::time_point stamp = sys_days{2026y / December / 17} + 3h + 4min + 5s;
    // The text has whole seconds only, so the 900 ms are dropped and not rounded up to 03:04:06.
    EXPECT_EQ(utc_time_text(stamp + 900ms), "2026-12-17T03:04:05Z");
    EXPECT_EQ(read(R"({"last_auto_clean": "2026-12-17T03:04:05Z"})").last_auto_clean, stamp);
    // 2028 is a leap year, so 29 February is a valid date here, while the same day in 2027 is
    // among the unusable values below.
    EXPECT_EQ(parse_utc_time_text("2028-02-29T23:59:59Z"),
              sys_days{2028y / February / 29} + 23h + 59min + 59s);
    // Each value breaks one rule: the separators, the final Z, an offset in its place, the
    // calendar, the hour 24, the second 60, a time before 1970, a full-width digit, a letter among
    // the digits, or a type other than text.
    for (const char* unusable :
         {R"("")", R"("2026-12-17 03:04:05Z")", R"("2026-12-17T03:04:05")",
          R"("2026-12-17T03:04:05+01:00")", R"("2027-02-29T00:00:00Z")",
          R"("2026-12-17T24:00:00Z")", R"("2026-12-17T03:04:60Z")", R"("1969-12-31T23:59:59Z")",
          R"("２026-12-17T03:04:05Z")", R"("2026-1a-17T03:04:05Z")", "1797310000", "null"}) {
        const SettingsModel model = read(std::string(R"({"last_auto_clean": )") + unusable + "}");
        EXPECT_FALSE(model.last_auto_clean) << unusable;
        EXPECT_EQ(write_settings(model)["last_auto_clean"], "") << unusable;
    }
    SettingsModel model = read("{}");
    model.last_auto_clean = stamp;
    // The comparison is exact because stamp has no fraction of a second; one with milliseconds
    // would come back shortened.
    EXPECT_EQ(read(settings_text(write_settings(model))).last_auto_clean, stamp);
}

TEST(SettingsModel, RecordCleanAddsAndHoldsTheCounterAtItsLimit) {
    SettingsModel model;
    model.record_clean(2048, "15.12.2026 12:00");
    EXPECT_EQ(model.lifetime_freed, 2048);
    EXPECT_EQ(model.last_cleaned, "15.12.2026 12:00");
    // Added as plain 64-bit unsigned numbers, 2048 and UINT64_MAX would wrap round to 2047, and
    // the counter would fall instead of stopping at its limit.
    model.record_clean(UINT64_MAX, "15.12.2026 12:01");
    EXPECT_EQ(model.lifetime_freed, INT64_MAX);
}

} // namespace
} // namespace tidora
