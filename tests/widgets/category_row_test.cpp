/*
 * Checks a row made of a tick box, a coloured dot, a name, an optional note and a size text, then
 * the bevel colours and the images its box is drawn with at larger scales. The fixture builds the
 * row in a live interpreter and ties it to the Tcl variable ::selected_temp. A new status
 * recolours the dot in steps that run on timers, so the tests pump the event loop until a state
 * holds and use pending_timers() to tell whether a fade is still under way. Colours along the way
 * are caught by a FillWatch. A test that needs another display scale sets it before it builds the
 * row or image.
 */
#include <cstdio>
#include <memory>
#include <optional>

#include "tests/widgets/fill_watch.h"
#include "widget_test_support.h"
#include "widgets/check_box.h"
#include "widgets/rounded_card.h"

namespace tidora {
namespace {

class CategoryRowTest : public WidgetTest {
protected:
    // The variable is set before the row exists, so each row starts ticked, whatever an earlier
    // row in the same test left behind. The update lays the row out, which the tests that read
    // positions and widths rely on.
    std::unique_ptr<CategoryRow> row(std::optional<std::string> note = {},
                                     std::optional<std::string> note_color = {}) {
        interp.set_var("::selected_temp", 1);
        auto made = std::make_unique<CategoryRow>(interp, ".", "Temporary files", "::selected_temp",
                                                  note, note_color);
        made->widget().pack({"-fill", "x"});
        interp.update();
        return made;
    }

    std::string dot_fill(const CategoryRow& row) {
        return item_option(row.canvas, row.dot, "-fill");
    }

    // Every distinct fill the dot shows until it reaches `target`.
    std::vector<std::string> record_fills(const CategoryRow& row, const std::string& target) {
        // Starts with the fill shown now, because the watch reports changes from here on. The step
        // that set_status makes at once would otherwise be missing from the list.
        std::vector<std::string> seen{dot_fill(row)};
        FillWatch watch(interp, row.canvas.path(), row.dot,
                        [&](const std::string& fill) { seen.push_back(fill); });
        EXPECT_TRUE(test::pump_until(interp, [&] { return dot_fill(row) == target; }));
        return seen;
    }
};

TEST_F(CategoryRowTest, NewRowShowsAGreyDotAndTheCheckingText) {
    auto category = row();
    EXPECT_EQ(item_type(category->canvas, category->dot), "oval");
    EXPECT_EQ(coords(category->canvas, category->dot), (std::vector<double>{2, 2, 14, 14}));
    EXPECT_EQ(dot_fill(*category), COLOR_GREY());
    EXPECT_EQ(item_option(category->canvas, category->dot, "-outline"), "");
    EXPECT_EQ(category->size_label.cget("-text"), "checking ...");
    EXPECT_EQ(category->name_label.cget("-text"), "Temporary files");
    EXPECT_EQ(category->widget().cget("-style"), "Card.TFrame");
}

TEST_F(CategoryRowTest, SizeTextSitsAtTheRightEdge) {
    auto category = row();
    interp.call({"wm", "geometry", ".", "600x40"});
    interp.update();
    // winfo x counts from the parent's left edge, so x plus width is the label's right edge inside
    // the row; 4 pixels stay free beyond it.
    int right =
        winfo("x", category->size_label.path()) + winfo("width", category->size_label.path());
    EXPECT_EQ(right, winfo("width", category->widget().path()) - 4);
}

TEST_F(CategoryRowTest, DotBlendsIntoTheNewColourInSixSteps) {
    auto category = row();
    category->set_status(COLOR_GREEN(), "1.5 MB");
    EXPECT_EQ(category->size_label.cget("-text"), "1.5 MB");
    EXPECT_EQ(dot_fill(*category), "#577472") << "the first step comes at once";
    // The steps are even in each channel: red falls by 7 (87, 80, 73, 66, 59, 52) and green rises
    // by 19 (116, 135 and so on up to 211). The last step is exactly the target, so no rounding is
    // left over.
    EXPECT_EQ(record_fills(*category, COLOR_GREEN()),
              (std::vector<std::string>{"#577472", "#50877a", "#499a82", "#42ad89", "#3bc091",
                                        "#34d399"}));
    // The last step must not schedule another one.
    EXPECT_EQ(interp.pending_timers(), 0u);
}

TEST_F(CategoryRowTest, DotJumpsWhenItCannotOrNeedNotBlend) {
    // The same colour again, and a colour name that cannot be blended.
    for (const std::string& shown : {COLOR_GREEN(), std::string("white")}) {
        SCOPED_TRACE(shown);
        auto category = row();
        // Recolours the item directly, past set_status, so that no fade is running when the status
        // under test arrives.
        category->canvas.call("itemconfigure", {category->dot, "-fill", shown});
        category->set_status(COLOR_GREEN(), "0 B");
        // Read without a pass of the event loop in between: the jump has to happen inside
        // set_status itself.
        EXPECT_EQ(dot_fill(*category), COLOR_GREEN());
        EXPECT_EQ(category->size_label.cget("-text"), "0 B");
        EXPECT_EQ(interp.pending_timers(), 0u) << "no animation scheduled";
    }
}

TEST_F(CategoryRowTest, LaterStatusWinsOverARunningAnimation) {
    auto category = row();
    category->set_status(COLOR_GREEN(), "1 MB");
    // The new status comes the moment the fade shows its third colour.
    bool interrupted = false;
    {
        FillWatch watch(interp, category->canvas.path(), category->dot,
                        [&](const std::string& fill) {
                            if (fill != "#499a82" || interrupted)
                                return;
                            // Set before set_status, which changes the fill itself: a notification
                            // that arrives during that call, or later, finds the flag up and does
                            // not set the status again.
                            interrupted = true;
                            category->set_status(COLOR_RED(), "900 MB");
                        });
        ASSERT_TRUE(test::pump_until(interp, [&] { return interrupted; }));
    }
    // Waits for all timers, not for the red fill. If a step of the green fade had survived, it
    // would run within this wait and could leave the wrong colour for the checks below.
    ASSERT_TRUE(test::pump_until(interp, [&] { return interp.pending_timers() == 0; }));
    EXPECT_EQ(dot_fill(*category), COLOR_RED());
    EXPECT_EQ(category->size_label.cget("-text"), "900 MB");
}

TEST_F(CategoryRowTest, DestroyedRowDropsItsPendingSteps) {
    auto category = row();
    category->set_status(COLOR_YELLOW(), "200 MB");
    // One timer, though several steps are still to come: each step schedules the next, so there is
    // a single one to cancel.
    EXPECT_EQ(interp.pending_timers(), 1u);
    category.reset();
    EXPECT_EQ(interp.pending_timers(), 0u);
    // Tcl's "after" with a time alone sleeps without handling events. After 30 ms a leftover 20 ms
    // step would be due, and the update would run it against a canvas that is gone.
    interp.call({"after", 30});
    interp.update();
}

TEST_F(CategoryRowTest, NoteFollowsTheNameInItsOwnColour) {
    struct Case {
        std::optional<std::string> note, note_color;
        std::string expected_color;
    };
    // The first case leaves the colour out and gets the theme's yellow. The second gives its own
    // colour and a text full of characters that Tcl would interpret if it were ever evaluated as a
    // script.
    const Case cases[] = {
        {"admin rights needed", {}, COLOR_YELLOW()},
        {"{odd} [note] $x", "#f87171", "#f87171"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.note);
        auto category = row(c.note, c.note_color);
        ASSERT_TRUE(category->note_label.has_value());
        const tk::Widget& note = *category->note_label;
        EXPECT_EQ(note.cget("-text"), "  \u26a0 " + *c.note);
        EXPECT_EQ(note.cget("-fg"), c.expected_color);
        // Read as a list: a family with a space ("Segoe UI") comes in braces.
        EXPECT_EQ(interp.call_list({"lrange", note.cget("-font"), 0, "end"}),
                  (std::vector<std::string>{std::string(FONT_FAMILY), "9", "bold"}));
        // pack lists its slaves in packing order, so this also proves that the note comes after
        // the name.
        EXPECT_EQ(interp.call_list({"pack", "slaves", category->name_frame.path()}),
                  (std::vector<std::string>{category->name_label.path(), note.path()}));
    }
    auto plain = row();
    EXPECT_FALSE(plain->note_label.has_value());
    EXPECT_EQ(interp.call_list({"pack", "slaves", plain->name_frame.path()}),
              (std::vector<std::string>{plain->name_label.path()}));
}

TEST_F(CategoryRowTest, CheckboxWritesTheSelectionVariable) {
    auto category = row();
    category->checkbox.call("invoke");
    EXPECT_EQ(interp.get_var("::selected_temp"), "0");
    category->checkbox.call("invoke");
    EXPECT_EQ(interp.get_var("::selected_temp"), "1");
}

// Tk's own bevel colours for the two themes' card backgrounds, as it draws
// them around the classic box at 96 DPI.
TEST(CheckBox, BevelColoursAreTksForDarkAndBrightBackgrounds) {
    // On a dark background both colours are lighter than it. The dark one goes a quarter of the
    // way to white, the light one half: 0x26 is 38, 38 + 217 / 4 gives 92 (0x5c), and (38 + 255) /
    // 2 gives 147 (0x93).
    EXPECT_EQ(bevel_colours("#26272e").dark, "#5c5d62");
    EXPECT_EQ(bevel_colours("#26272e").light, "#939397");
    // On white both are darker than the background: 60 % of 255 is 153 (0x99) and 90 % is about
    // 230 (0xe6).
    EXPECT_EQ(bevel_colours("#ffffff").dark, "#999999");
    EXPECT_EQ(bevel_colours("#ffffff").light, "#e6e6e6");
    EXPECT_EQ(bevel_colours("#808080").dark, "#4d4d4d");
    EXPECT_EQ(bevel_colours("#808080").light, "#c0c0c0");
}

// The drawn box at 1.5: 13 pixels become 20 (19.5 rounded), every pixel of
// the classic box a block of one or two.
TEST_F(CategoryRowTest, TheDrawnBoxScalesEveryPixelOfTheClassicOne) {
    interp.set_display_scale(1.5);
    const std::string ticked = create_check_box_image(interp, "#26272e", "#6366f1", true);
    const std::string empty = create_check_box_image(interp, "#26272e", "#6366f1", false);
    // A photo image answers "get" with three decimal numbers; they are put in the #rrggbb form the
    // colours are written in. Seven characters and the closing NUL fill the buffer exactly.
    auto pixel = [&](const std::string& image, int x, int y) {
        const std::vector<std::string> rgb = interp.call_list({image, "get", x, y});
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", std::stoi(rgb.at(0)),
                      std::stoi(rgb.at(1)), std::stoi(rgb.at(2)));
        return std::string(text);
    };
    EXPECT_EQ(interp.call({"image", "width", ticked}), "20");
    EXPECT_EQ(pixel(ticked, 0, 0), "#5c5d62");   // the dark edge, top left
    EXPECT_EQ(pixel(ticked, 2, 2), "#000000");   // black inside it
    EXPECT_EQ(pixel(ticked, 19, 19), "#939397"); // the light edge, bottom right
    // The tick's lowest block: the classic box's column 6, rows 7 to 9.
    EXPECT_EQ(pixel(ticked, 9, 12), "#6366f1");
    // The same pixel without a tick shows the background. At 1.5 column 6 starts at x = 9, and
    // rows 7 to 9 cover y from 10.5 to 15, so (9, 12) lies well inside the block.
    EXPECT_EQ(pixel(empty, 9, 12), "#26272e");
    // Images live in the interpreter by name until they are deleted, and no widget owns these two.
    interp.call({"image", "delete", ticked, empty});
}

// At a scale other than 1 the row draws its box, which follows the selection
// as the indicator did; at 1 it keeps Tk's.
TEST_F(CategoryRowTest, ADrawnBoxShowsTheSelection) {
    // This row is a temporary and is gone at the end of the statement, before the scale changes.
    EXPECT_EQ(row()->checkbox.cget("-indicatoron"), "1");
    interp.set_display_scale(1.5);
    auto category = row();
    EXPECT_EQ(category->checkbox.cget("-indicatoron"), "0");
    const std::string on = category->checkbox.cget("-selectimage");
    EXPECT_EQ(interp.call({"image", "width", on}), "20");
    // A whole click through Tk's bindings, unlike "invoke". The Enter comes first because those
    // bindings note which widget the pointer is in.
    interp.call({"event", "generate", category->checkbox.path(), "<Enter>"});
    interp.call({"event", "generate", category->checkbox.path(), "<ButtonPress-1>"});
    interp.call({"event", "generate", category->checkbox.path(), "<ButtonRelease-1>"});
    EXPECT_TRUE(test::pump_until(interp, [&] { return interp.get_var("::selected_temp") == "0"; }));
    category.reset();
    // Its images go with it.
    EXPECT_EQ(interp.call({"image", "names"}).find(on), std::string::npos);
}

} // namespace
} // namespace tidora
