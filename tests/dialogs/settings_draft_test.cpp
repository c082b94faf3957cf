// The settings dialog's decisions without any widget: reading a threshold
// or hours text, telling unsaved changes, and what a commit stores.
#include <gtest/gtest.h>

#include "core/settings_model.h"
#include "dialogs/settings_draft.h"

namespace tidora {
namespace {

// A reading strips white space at both ends, takes what is left as one decimal number with an
// optional sign, fraction and exponent, and drops the fraction: "-3.7" gives -3, not -4. Anything
// left over, such as the unit in "12MB" or the second point in "1.2.3", makes the whole text
// unreadable instead of yielding the leading digits.
TEST(ThresholdText, ReadsDecimalNumbersCutTowardZero) {
    struct Case {
        // Owns its characters because one row is joined at run time from a temporary string; a
        // pointer into that temporary would dangle by the time the loop reads it.
        std::string text;
        std::optional<std::int64_t> mb;
    };
    // Finite values outside the 64-bit range land on these limits instead of failing. The nearest
    // double to 9223372036854775807 is 2^63, one past the maximum, so a reading that goes through
    // double has to clamp before it casts.
    const std::int64_t max = INT64_MAX, min = INT64_MIN;
    // Size has two different outcomes. "1e30" fits a double and is clamped, while "1e400" exceeds
    // the largest double, about 1.8e308, and is refused. The row with 400 zeros and "e-10" stands
    // for 1e390, so it is refused too. Underflow is no error: "1e-400" reads as 0.
    for (const Case& c : std::vector<Case>{
             Case{"100", 100},
             Case{"100.9", 100},
             Case{"12.9", 12},
             Case{"36.9", 36},
             Case{"-3.7", -3},
             Case{"+7", 7},
             Case{"  250 \t\n", 250},
             Case{"1e3", 1000},
             Case{"1E+3", 1000},
             Case{"2.5e-1", 0},
             Case{".5", 0},
             Case{"5.", 5},
             Case{"-0", 0},
             Case{"007", 7},
             Case{"1e-400", 0},
             Case{"0.0001e-999", 0},
             Case{"1e30", max},
             Case{"-1e30", min},
             Case{"9223372036854775807", max},
             // Invalid: nothing, words, half numbers, two points, a bare exponent.
             Case{"", {}},
             Case{"   ", {}},
             Case{"abc", {}},
             Case{"inf", {}},
             Case{"-Infinity", {}},
             Case{"nan", {}},
             Case{"1e400", {}},
             Case{"1" + std::string(400, '0') + "e-10", {}},
             Case{".", {}},
             Case{"+", {}},
             Case{"1.2.3", {}},
             Case{"e5", {}},
             Case{"5e", {}},
             Case{"5e+", {}},
             Case{"1 000", {}},
             Case{"0x10", {}},
             Case{"12MB", {}},
             Case{"--1", {}},
             Case{"1,5", {}},
             // Digits are ASCII only: no grouping underscores, no digits of
             // other scripts (Arabic-Indic, full-width), no space inside.
             Case{"1_000", {}},
             Case{"\u0661\u0660\u0660", {}},
             Case{"\uFF11\uFF10\uFF10", {}},
             Case{"1\u00A0000", {}},
             // Unicode white space around the number is white space; a
             // zero-width space is no white space.
             Case{"\u00A0100", 100},
             Case{"\u3000250\u3000", 250},
             Case{" \u2003\u00A0250\u202F\t", 250},
             Case{"\u200B250", {}},
             Case{"\u00A0", {}},
         }) {
        // An empty optional equals only another empty one, so an unreadable text can't pass as a
        // 0. The quotes make blank and empty inputs visible in a failure message.
        EXPECT_EQ(read_threshold_text(c.text), c.mb) << "'" << c.text << "'";
    }
}

// Out-of-range numbers are moved into range, not refused. Yellow is settled first and red is then
// lifted to at least one above it: 600 and 500 give 600 and 601, and 0 and 0 give 1 and 2. If
// either text is unreadable, neither value is stored.
TEST(ThresholdText, CommitBoundsKeepRedAboveYellowAndBytesInRange) {
    struct Case {
        const char* yellow;
        const char* red;
        std::optional<Thresholds> stored;
    };
    for (const Case& c : {
             Case{"0", "0", Thresholds{1, 2}},
             Case{"600", "500", Thresholds{600, 601}},
             Case{" 250 ", "500", Thresholds{250, 500}},
             Case{"1e3", "2000", Thresholds{1000, 2000}},
             Case{"-3.7", "0", Thresholds{1, 2}},
             Case{"1e30", "1e30", Thresholds{MAX_YELLOW_MB, MAX_RED_MB}},
             Case{"100", "-1e30", Thresholds{100, 101}},
             Case{"abc", "500", std::nullopt},
             Case{"100", "", std::nullopt},
         }) {
        std::optional<Thresholds> stored = committed_thresholds(c.yellow, c.red);
        EXPECT_EQ(stored, c.stored) << c.yellow << " / " << c.red;
        // Rows that expect no result stop here, since reading through an empty optional is
        // undefined. The limit below works out to 8796093022207 MB.
        if (stored) {
            // Red's byte count fits a signed 64-bit count.
            EXPECT_LE(stored->red_mb, INT64_MAX / 1048576);
            // For the row with both at 1e30 this also requires MAX_YELLOW_MB to be below
            // MAX_RED_MB, so that red still has room above the largest yellow.
            EXPECT_LT(stored->yellow_mb, stored->red_mb);
        }
    }
}

// Unlike the thresholds, hours outside 0 to 8760 (365 days of 24) are refused, not clamped. The
// range applies after the fraction is cut, so "8760.9" passes as 8760 and "-0.5" as 0, while
// "8761" and "-1" fail.
TEST(KeepRecentText, CommitTakesWholeHoursUpToAYearAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<int> hours;
    };
    for (const Case& c : {
             Case{"0", 0},
             Case{"24", 24},
             Case{"36.9", 36},
             Case{" 1e2 ", 100},
             Case{"-0.5", 0},
             Case{"8760", 8760},
             Case{"8760.9", 8760},
             Case{"8761", std::nullopt},
             Case{"1e30", std::nullopt},
             Case{"-1", std::nullopt},
             Case{"abc", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(committed_keep_recent_hours(c.text), c.hours) << "'" << c.text << "'";
    }
}

// The two rows around the limit tie MAX_AUTO_CLEAN_LOW_SPACE_GB to 1048576, so a change to the
// constant needs both rows changed as well.
TEST(LowSpaceText, CommitTakesWholeGbFromOffToTheLargestAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> gb;
    };
    for (const Case& c : {
             Case{"0", 0},
             Case{"10", 10},
             Case{"10.9", 10},
             Case{" 2e1 ", 20},
             Case{"1048576", MAX_AUTO_CLEAN_LOW_SPACE_GB},
             Case{"1048577", std::nullopt},
             Case{"-1", std::nullopt},
             Case{"10 GB", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(committed_low_space_gb(c.text), c.gb) << "'" << c.text << "'";
    }
}

// Numbers are compared by the value they read as, not by their text, so " 1e2 " equals a stored
// 100. A text that can't be read counts as a change, even though a commit would refuse it.
TEST(UnsavedChanges, EachDifferenceCounts) {
    // The values are positional: yellow 100, red 500 and 24 hours come last. The cleaning period
    // and low-space figure keep their defaults, which the rows for those two compare against.
    const SettingsSnapshot orig{"de", "dark", {"/a", "/b"}, 100, 500, 24};
    const SettingsDraft same = draft_of(orig);
    struct Case {
        const char* name;
        SettingsDraft pending;
        const char* yellow;
        const char* red;
        bool changed;
        // Stands last with a default equal to the snapshot's 24 hours, so rows about other
        // settings can leave it out without registering a change.
        const char* keep_recent = "24";
    };
    // Each call edits a fresh copy of the unchanged draft, so a row differs from the snapshot only
    // in what its own lambda sets.
    auto with = [&](auto change) {
        SettingsDraft draft = same;
        change(draft);
        return draft;
    };
    for (const Case& c : {
             Case{"nothing", same, "100", "500", false},
             Case{"a fraction cut off", same, "100.9", "500", false},
             Case{"the same in another form", same, " 1e2 ", "+500.0", false},
             Case{"yellow 101", same, "101", "500", true},
             Case{"red 499", same, "100", "499", true},
             Case{"yellow 0, as read, before the bounds", same, "0", "500", true},
             Case{"empty", same, "", "500", true},
             Case{"letters", same, "100", "abc", true},
             Case{"infinity", same, "inf", "500", true},
             Case{"hours with a fraction cut off", same, "100", "500", false, "24.9"},
             Case{"hours 25", same, "100", "500", true, "25"},
             Case{"hours 0", same, "100", "500", true, "0"},
             Case{"hours past a year", same, "100", "500", true, "9000"},
             Case{"hours empty", same, "100", "500", true, ""},
             Case{"language", with([](SettingsDraft& d) { d.language = "en"; }), "100", "500",
                  true},
             Case{"theme", with([](SettingsDraft& d) { d.theme = "light"; }), "100", "500", true},
             Case{"an entry moved to the end", with([](SettingsDraft& d) {
                      // The same two entries in reverse order: exclusions are compared as a
                      // sequence, not as a set.
                      d.exclusions = {"/b", "/a"};
                  }),
                  "100", "500", true},
             Case{"an entry in another case", with([](SettingsDraft& d) {
                      // Entries are compared exactly, so "/A" is not "/a".
                      d.exclusions = {"/A", "/b"};
                  }),
                  "100", "500", true},
             Case{"a period", with([](SettingsDraft& d) { d.auto_clean = "weekly"; }), "100", "500",
                  true},
             Case{"the same low-space figure in another form",
                  with([](SettingsDraft& d) { d.low_space_text = " 0.5 "; }), "100", "500", false},
             Case{"a low-space figure", with([](SettingsDraft& d) { d.low_space_text = "10"; }),
                  "100", "500", true},
             Case{"an unreadable low-space figure",
                  with([](SettingsDraft& d) { d.low_space_text = "ten"; }), "100", "500", true},
         }) {
        EXPECT_EQ(has_unsaved_changes(orig, c.pending, c.yellow, c.red, c.keep_recent), c.changed)
            << c.name;
    }
}

} // namespace
} // namespace tidora
