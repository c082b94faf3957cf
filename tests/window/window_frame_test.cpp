/*
 * Feeds screen sizes, saved geometries, monitor lists and DPI values to the placement rules and
 * compares the results with numbers worked out by hand. No window or interpreter is created, so
 * the results do not depend on the display the tests run on. Saved records written as JSON text
 * pass through the settings reader first, and the scaled ones are then converted to screen pixels
 * before they reach compute_window_placement. Besides the size and place, last_normal is checked,
 * because it is what the tests turn back into a saved record.
 */
#include "window/window_frame.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <utility>
#include <vector>

#include "core/settings_model.h"
#include "platform/window.h"
#include "window/display_scale.h"

namespace tidora {
namespace {

struct PlacementCase {
    const char* name;
    int screen_width, screen_height;
    const char* saved; // JSON text of window_geometry; "" for absent
    int width, height, left, top, min_height;
};

// Shown by GoogleTest in place of the case's bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name << " on " << c.screen_width << "x" << c.screen_height << ", saved "
         << (*c.saved ? c.saved : "nothing");
}

// The saved geometry as the settings reader gives it to the window.
std::optional<WindowGeometry> parse(const char* text) {
    // No text means no saved record, which differs from "{}": that one yields a record without
    // values, and the window then opens at 0,0 instead of centred.
    if (*text == '\0')
        return std::nullopt;
    // The record is wrapped in a whole settings document so that wrong types, such as "600" as
    // text or an array, meet the same reader as a real settings file.
    Settings document = Settings::object();
    document["window_geometry"] = Settings::parse(text);
    return read_settings(document, {}, "en").window_geometry;
}

// Placement from the screen size alone. One value out of bounds discards the whole record instead
// of being clamped: on 1920x1080 an x from -50 to 1820 is kept, while -51 or 1821 gives the
// centred 500x900 at 710,60.
class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, PlacesTheWindow) {
    const PlacementCase& c = GetParam();
    // No monitor list and no factor are passed, so the bounds come from the screen's width and
    // height at the default scale.
    WindowPlacement placement =
        compute_window_placement(c.screen_width, c.screen_height, parse(c.saved));
    EXPECT_EQ(placement.width, c.width);
    // An unsaved window is 900 high if the screen leaves room for it, otherwise 80 less than the
    // screen: 768 gives 688. The 60-pixel screen would give -20, and the expected height there is
    // 1.
    EXPECT_EQ(placement.height, c.height);
    // Half the free width, rounded down even when it is negative: (1001 - 500) / 2 gives 250 and
    // (401 - 500) / 2 gives -50, where cutting toward zero would give -49.
    EXPECT_EQ(placement.left, c.left);
    // The centred window sits above the middle: the expected tops match a third of the free
    // height, 180 / 3 = 60 and 80 / 3 = 26, with 20 on the tiny screen.
    EXPECT_EQ(placement.top, c.top);
    // The minimum width does not shrink with the screen, even on one 401 pixels wide; the minimum
    // height does.
    EXPECT_EQ(placement.min_width, 500);
    EXPECT_EQ(placement.min_height, c.min_height);
}

// Centred on 1920x1080 is 500x900 at 710,60; a saved place elsewhere shows as accepted.
INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    testing::Values(
        PlacementCase{"full_hd_unsaved", 1920, 1080, "", 500, 900, 710, 60, 820},
        PlacementCase{"height_900", 1600, 900, "", 500, 820, 550, 26, 820},
        PlacementCase{"height_768", 1366, 768, "", 500, 688, 433, 26, 688},
        PlacementCase{"narrow_screen_centres_left_of_it", 401, 1080,
                      R"({"w":500,"h":900,"x":0,"y":0})", 500, 900, -50, 60, 820},
        PlacementCase{"odd_free_width_rounds_down", 1001, 1080, "", 500, 900, 250, 60, 820},
        PlacementCase{"empty_record_top_left", 1920, 1080, "{}", 500, 900, 0, 0, 820},
        PlacementCase{"fractions_cut_toward_zero", 1920, 1080,
                      R"({"w":600.9,"h":850.5,"x":-10.7,"y":30.2})", 600, 850, -10, 30, 820},
        PlacementCase{"x_minus_50", 1920, 1080, R"({"x":-50})", 500, 900, -50, 0, 820},
        PlacementCase{"x_minus_51", 1920, 1080, R"({"x":-51})", 500, 900, 710, 60, 820},
        PlacementCase{"x_sw_minus_100", 1920, 1080, R"({"x":1820})", 500, 900, 1820, 0, 820},
        PlacementCase{"x_sw_minus_99", 1920, 1080, R"({"x":1821})", 500, 900, 710, 60, 820},
        PlacementCase{"y_minus_50", 1920, 1080, R"({"y":-50})", 500, 900, 0, -50, 820},
        PlacementCase{"y_minus_51", 1920, 1080, R"({"y":-51})", 500, 900, 710, 60, 820},
        PlacementCase{"y_sh_minus_100", 1920, 1080, R"({"y":980})", 500, 900, 0, 980, 820},
        PlacementCase{"y_sh_minus_99", 1920, 1080, R"({"y":981})", 500, 900, 710, 60, 820},
        PlacementCase{"w_equal_to_screen", 1920, 1080, R"({"w":1920})", 1920, 900, 0, 0, 820},
        PlacementCase{"w_beyond_screen", 1920, 1080, R"({"w":1921})", 500, 900, 710, 60, 820},
        PlacementCase{"w_below_500", 1920, 1080, R"({"w":499})", 500, 900, 710, 60, 820},
        PlacementCase{"h_at_minimum", 1920, 1080, R"({"h":820})", 500, 820, 0, 0, 820},
        PlacementCase{"h_below_minimum", 1920, 1080, R"({"h":819})", 500, 900, 710, 60, 820},
        PlacementCase{"h_equal_to_screen", 1920, 1080, R"({"h":1080})", 500, 1080, 0, 0, 820},
        PlacementCase{"h_beyond_screen", 1920, 1080, R"({"h":1081})", 500, 900, 710, 60, 820},
        PlacementCase{"text_value", 1920, 1080, R"({"w":"600"})", 500, 900, 710, 60, 820},
        PlacementCase{"null_value", 1920, 1080, R"({"x":null})", 500, 900, 710, 60, 820},
        PlacementCase{"boolean_value", 1920, 1080, R"({"y":true})", 500, 900, 710, 60, 820},
        PlacementCase{"array_record", 1920, 1080, "[500,900,0,0]", 500, 900, 710, 60, 820},
        PlacementCase{"number_record", 1920, 1080, "500", 500, 900, 710, 60, 820},
        PlacementCase{"tiny_screen_still_a_window", 640, 60, "", 500, 1, 70, 20, 1}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// Where a saved window reopens when the system lists its monitors: a primary
// 1920x1080 with a 40-pixel taskbar, and the screens a case adds around it.
struct MonitorCase {
    const char* name;
    std::vector<platform::DisplayMonitor> others;
    // Goes to the rules directly, without the JSON reader, and must have all four values because
    // the test dereferences x and y.
    WindowGeometry saved;
    bool kept; // else centred on the primary: 500x900 at 710,60
};

void PrintTo(const MonitorCase& c, std::ostream* out) {
    *out << c.name;
}

// Each monitor is its full rectangle, then its work area, both as left, top, right and bottom
// edges, then whether it is the primary.
const platform::DisplayMonitor PRIMARY{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
const platform::DisplayMonitor RIGHT{{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, false};
// Coordinates are relative to the primary's top left corner, so a screen to the left of it or
// higher has negative edges.
const platform::DisplayMonitor LEFT_HIGHER{{-1280, -300, 0, 724}, {-1280, -300, 0, 694}, false};
const platform::DisplayMonitor ABOVE{{0, -1080, 1920, 0}, {0, -1080, 1920, 0}, false};
// Lower than the primary, so a window 901 high is refused here although it would fit on the other
// one.
const platform::DisplayMonitor SMALL_RIGHT{{1920, 0, 3200, 900}, {1920, 0, 3200, 900}, false};

class MonitorPlacementTest : public testing::TestWithParam<MonitorCase> {};

// With monitors listed, the title bar decides. At least 100 pixels of its width must lie on a work
// area: x = -400 leaves 100 of 500, x = -401 only 99. Its full height must fit too: a top of 1004
// is kept and 1005 is not, which puts a 36-pixel bar exactly at the work area's end at 1040.
TEST_P(MonitorPlacementTest, KeepsAWindowWhoseTitleBarIsOnSomeWorkArea) {
    const MonitorCase& c = GetParam();
    std::vector<platform::DisplayMonitor> monitors{PRIMARY};
    monitors.insert(monitors.end(), c.others.begin(), c.others.end());
    const WindowPlacement placement = compute_window_placement(1920, 1080, c.saved, monitors);
    // A refused record falls back to the primary, also when it was saved on a screen that is now
    // gone.
    const WindowGeometry expected = c.kept ? c.saved : WindowGeometry{500, 900, 710, 60};
    EXPECT_EQ(placement.last_normal, expected);
    EXPECT_EQ(placement.left, static_cast<int>(*expected.x));
    EXPECT_EQ(placement.top, static_cast<int>(*expected.y));
    EXPECT_EQ(placement.min_height, 820);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, MonitorPlacementTest,
    testing::Values(
        MonitorCase{"on_the_primary", {}, {500, 900, 300, 50}, true},
        MonitorCase{"on_a_second_screen", {RIGHT}, {500, 900, 2200, 100}, true},
        MonitorCase{"second_screen_gone", {}, {500, 900, 2200, 100}, false},
        MonitorCase{"left_of_and_above_the_primary", {LEFT_HIGHER}, {500, 900, -900, -250}, true},
        MonitorCase{"on_a_screen_above", {ABOVE}, {500, 900, 100, -1000}, true},
        MonitorCase{"bar_across_two_screens", {RIGHT}, {500, 900, 1700, 0}, true},
        MonitorCase{"bar_100_wide_on_the_left", {}, {500, 900, -400, 0}, true},
        MonitorCase{"bar_99_wide_on_the_left", {}, {500, 900, -401, 0}, false},
        MonitorCase{"bar_100_wide_on_the_right", {}, {500, 900, 1820, 0}, true},
        MonitorCase{"bar_99_wide_on_the_right", {}, {500, 900, 1821, 0}, false},
        MonitorCase{"bar_above_the_work_area", {}, {500, 900, 300, -1}, false},
        MonitorCase{"bar_at_the_taskbar", {}, {500, 900, 300, 1004}, true},
        MonitorCase{"bar_in_the_taskbar", {}, {500, 900, 300, 1005}, false},
        MonitorCase{"taller_than_its_screen", {SMALL_RIGHT}, {500, 901, 2000, 0}, false},
        MonitorCase{"fits_its_screen", {SMALL_RIGHT}, {500, 900, 2000, 0}, true},
        MonitorCase{"narrower_than_the_window", {}, {499, 900, 300, 50}, false},
        MonitorCase{"below_the_minimum_height", {}, {500, 819, 300, 50}, false}),
    [](const testing::TestParamInfo<MonitorCase>& info) { return info.param.name; });

// The window itself opens 600 wide, but last_normal keeps 600.9, so saving again does not alter
// the record.
TEST(WindowPlacement, KeepsTheSavedValuesAsReadForTheNextSave) {
    WindowPlacement placement =
        compute_window_placement(1920, 1080, parse(R"({"w":600.9,"h":850,"x":-10,"y":30})"));
    EXPECT_EQ(placement.last_normal, (WindowGeometry{600.9, 850, -10, 30}));
}

// Without a saved record last_normal is still complete, holding the place the rules chose.
TEST(WindowPlacement, RemembersTheCentredGeometry) {
    WindowPlacement placement = compute_window_placement(1920, 1080, std::nullopt);
    EXPECT_EQ(placement.last_normal, (WindowGeometry{500, 900, 710, 60}));
}

// In a Tk geometry string a bare "-30" would measure from the right edge; "+-30" means 30 pixels
// left of the screen's left edge.
TEST(WindowGeometryText, WritesNegativeEdgesAfterThePlus) {
    EXPECT_EQ(geometry_text(500, 900, 710, 60), "500x900+710+60");
    EXPECT_EQ(geometry_text(500, 900, -30, -5), "500x900+-30+-5");
}

// The dumped text is compared, so both the key order and the absence of ".0" on whole values
// count.
TEST(WindowGeometryJson, WholeValuesAreIntegersInOrder) {
    EXPECT_EQ(geometry_to_json(WindowGeometry{500, 900, -30, 60}).dump(),
              R"({"w":500,"h":900,"x":-30,"y":60})");
    EXPECT_EQ(geometry_to_json(WindowGeometry{600.5, 900, 0, 0}).dump(),
              R"({"w":600.5,"h":900,"x":0,"y":0})");
}

TEST(DisplayScale, IsTheDpiOver96ToTheNearestQuarterAndNeverBelowOne) {
    // 108 / 96 is 1.125, halfway between two quarters, and goes up to 1.25; 107 stays at 1. Zero,
    // negative and NaN inputs give 1, and a huge DPI stops at 4.
    const std::vector<std::pair<double, double>> cases{
        {96, 1},     {100, 1},
        {107, 1},    {108, 1.25},
        {120, 1.25}, {144, 1.5},
        {168, 1.75}, {192, 2},
        {288, 3},    {72, 1},
        {75, 1},     {0, 1},
        {-96, 1},    {std::numeric_limits<double>::quiet_NaN(), 1},
        {100000, 4}};
    for (const auto& [dpi, scale] : cases)
        EXPECT_EQ(display_scale_for_dpi(dpi), scale) << dpi << " DPI";
}

// The window at each common DPI: its size on a screen large enough for it and
// on a full-HD one it is fitted to, and the saved geometries (in 96-DPI
// pixels, as the file keeps them) that are still accepted at the rules' bounds.
struct ScaledCase {
    double dpi;
    int width, height, min_height;        // on 3840 x 2160
    // The 80 pixels kept free grow with the factor: at 120 DPI 1080 - 100 = 980, which is below
    // the scaled minimum of 1025 and so becomes the minimum as well.
    int fitted_height, fitted_min_height; // on 1920 x 1080
};

void PrintTo(const ScaledCase& c, std::ostream* out) {
    *out << c.dpi << " DPI";
}

class ScaledPlacementTest : public testing::TestWithParam<ScaledCase> {
protected:
    double scale() const { return display_scale_for_dpi(GetParam().dpi); }
    // The saved record as the frame hands it to the rules.
    WindowPlacement place(int screen_width, int screen_height, const char* saved) const {
        std::optional<WindowGeometry> record = parse(saved);
        // The rules work in screen pixels while the file keeps 96-DPI ones, so the record is
        // scaled first; an absent one stays absent.
        if (record)
            record = geometry_on_screen(*record, scale());
        return compute_window_placement(screen_width, screen_height, record, {}, scale());
    }
    // Acceptance is read from the outcome: a refused record gives the same last_normal as no
    // record. A record equal to the centred geometry would therefore count as refused, so the
    // cases must differ from it.
    bool accepted(const char* saved) const {
        return place(3840, 2160, saved).last_normal != place(3840, 2160, "").last_normal;
    }
};

TEST_P(ScaledPlacementTest, SizesTheWindowAndReadsTheSavedGeometryInDesignPixels) {
    const ScaledCase& c = GetParam();
    const WindowPlacement large = place(3840, 2160, "");
    EXPECT_EQ(large.width, c.width);
    EXPECT_EQ(large.height, c.height);
    // The unsaved window opens at its minimum width, so one expected number serves for both.
    EXPECT_EQ(large.min_width, c.width);
    EXPECT_EQ(large.min_height, c.min_height);
    EXPECT_EQ(large.left, (3840 - c.width) / 2);
    const WindowPlacement fitted = place(1920, 1080, "");
    EXPECT_EQ(fitted.width, c.width);
    EXPECT_EQ(fitted.height, c.fitted_height);
    EXPECT_EQ(fitted.min_height, c.fitted_min_height);

    // The bounds hold in 96-DPI pixels whatever the DPI.
    EXPECT_TRUE(accepted(R"({"w":500,"h":820,"x":-50,"y":-50})"));
    // Each of these records breaks one bound by a single pixel and keeps the other values valid,
    // so a failure points to that bound.
    EXPECT_FALSE(accepted(R"({"w":499,"h":820,"x":0,"y":0})"));
    EXPECT_FALSE(accepted(R"({"w":500,"h":819,"x":0,"y":0})"));
    EXPECT_FALSE(accepted(R"({"w":500,"h":820,"x":-51,"y":0})"));
    EXPECT_FALSE(accepted(R"({"w":500,"h":820,"x":0,"y":-51})"));

    // A saved record opens at its size times the factor and is saved back as
    // it was: a file moves between DPIs unchanged.
    const WindowPlacement kept = place(3840, 2160, R"({"w":520,"h":880,"x":200,"y":100})");
    // At 120 DPI 520 becomes 650 and 100 becomes 125. All four values scale to whole pixels at
    // every factor listed, so the way back is exact.
    EXPECT_EQ(kept.width, tk::scaled_pixels(520, scale()));
    EXPECT_EQ(kept.top, tk::scaled_pixels(100, scale()));
    EXPECT_EQ(geometry_to_save(kept.last_normal, scale()), (WindowGeometry{520, 880, 200, 100}));
}

INSTANTIATE_TEST_SUITE_P(Dpis, ScaledPlacementTest,
                         testing::Values(ScaledCase{96, 500, 900, 820, 900, 820},
                                         ScaledCase{120, 625, 1125, 1025, 980, 980},
                                         ScaledCase{144, 750, 1350, 1230, 960, 960},
                                         ScaledCase{192, 1000, 1800, 1640, 920, 920}),
                         [](const testing::TestParamInfo<ScaledCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names; without the cast the text would contain a decimal point.
                             return std::to_string(static_cast<int>(info.param.dpi)) + "dpi";
                         });

TEST(WindowGeometryToSave, IsInWholeDesignPixelsAndUnchangedAtScaleOne) {
    // Values are rounded to the nearest, not cut: 751 / 1.5 is 500.67 and gives 501, and -76 / 1.5
    // is -50.67 and gives -51.
    EXPECT_EQ(geometry_to_save(WindowGeometry{751, 961, -76, 1001}, 1.5),
              (WindowGeometry{501, 641, -51, 667}));
    // At factor 1 there is no rounding, so the fraction survives, and a missing height stays
    // missing.
    EXPECT_EQ(geometry_to_save(WindowGeometry{600.9, std::nullopt, -10, 30}, 1),
              (WindowGeometry{600.9, std::nullopt, -10, 30}));
}

} // namespace
} // namespace tidora
