// The main window on every screen the placement rules allow, at the scalings
// people use: the window the rules give, with the own title bar above the
// layout, keeps the log's few lines, reaches every row and clips no label.
#include <string>

#include "engine/categories.h"
#include "platform/system_kind.h"
#include "tests/window/window_fixture.h"
#include "window/display_scale.h"
#include "window/window_frame.h"

namespace tidora {
namespace {

struct ScreenCase {
    int width, height;
    double scale;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " at " << c.scale;
}

class ScreenFitTest : public WindowFixture, public testing::WithParamInterface<ScreenCase> {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Windows keeps a window within the screen it is on, so a window
        // taller than the test's display cannot be made there; X without a
        // window manager makes it, and these cases run natively.
        const ScreenCase& c = GetParam();
        const int display_height = std::stoi(interp.call({"winfo", "screenheight", "."}));
        if (platform::IS_WINDOWS &&
            compute_window_placement(c.width, c.height, std::nullopt, {}, c.scale).height >
                display_height)
            GTEST_SKIP() << "a window taller than this display's " << display_height
                         << " pixels, which Windows does not make";
    }
    void TearDown() override {
        window.reset();
        frame.reset();
        WindowFixture::TearDown();
    }

    // The window as the rules place it on the screen, built with every
    // category and the title bar the frameless window has on Windows.
    void place_and_build() {
        const ScreenCase& c = GetParam();
        apply_display_scale(interp, c.scale);
        const WindowPlacement placement =
            compute_window_placement(c.width, c.height, std::nullopt, {}, c.scale);
        interp.call(
            {"wm", "geometry", ".",
             std::to_string(placement.width) + "x" + std::to_string(placement.height) + "+0+0"});
        FrameSystem system;
        system.own_frame = true;
        frame = std::make_unique<WindowFrame>(interp, FrameActions{}, system);
        actions.build_title_bar = [this] { frame->build_title_bar(); };
        build_with(build_categories(Elevation::elevated), true);
        outer_height = placement.height - interp.px(TITLEBAR_HEIGHT);
        ASSERT_TRUE(test::pump_until(interp, [&] {
            return winfo("height", window->widgets().outer.path()) == outer_height;
        }));
        interp.update();
    }

    int winfo(const char* what, const std::string& path) {
        return std::stoi(interp.call({"winfo", what, path}));
    }
    // Top of `path` in the outer frame's coordinates.
    int top_in_outer(const std::string& path) {
        return winfo("rooty", path) - winfo("rooty", window->widgets().outer.path());
    }

    std::unique_ptr<WindowFrame> frame;
    int outer_height = 0;
};

TEST_P(ScreenFitTest, TheLogKeepsFourLinesAndEveryPartIsOnScreen) {
    place_and_build();
    const MainWindow::Widgets& w = window->widgets();
    const int line =
        std::stoi(interp.call({"font", "metrics", w.log_text.cget("-font"), "-linespace"}));
    const int padding = std::stoi(w.log_text.cget("-pady"));
    const int log_height = winfo("height", w.log_text.path());
    EXPECT_GE(log_height, LOG_MINIMUM_LINES * line + 2 * padding);
    // The list gives up height before the log: shorter than its own height
    // only while the log has no more than its few lines.
    if (winfo("height", w.detail_card->widget().path()) < interp.px(CATEGORY_LIST_HEIGHT)) {
        EXPECT_EQ(log_height, LOG_MINIMUM_LINES * line + 2 * padding);
    }
    // Nothing is pushed out at the bottom: the footer ends inside the frame,
    // below the log.
    const std::string log_card = w.log_frame->widget().path();
    EXPECT_LE(top_in_outer(log_card) + winfo("height", log_card), top_in_outer(w.footer.path()));
    EXPECT_LE(top_in_outer(w.footer.path()) + winfo("reqheight", w.footer.path()), outer_height);
    // The list is never shorter than one row.
    const std::string first_row = w.category_rows.begin()->second->widget().path();
    EXPECT_GE(winfo("height", w.list_canvas.path()), winfo("reqheight", first_row));
    // Every other part keeps the height it asks for, and so do the buttons,
    // whose lower edge and focus ring a squeezed row would cut off.
    for (const std::string& part : interp.call_list({"pack", "slaves", w.outer.path()})) {
        if (part != w.detail_card->widget().path() && part != log_card) {
            EXPECT_EQ(winfo("height", part), winfo("reqheight", part)) << part;
        }
    }
    for (const RoundButton* button : {w.clean_button.get(), w.rescan_button.get()}) {
        const std::string& path = button->widget().path();
        EXPECT_EQ(winfo("height", path), winfo("reqheight", path)) << path;
    }
}

TEST_P(ScreenFitTest, EveryRowScrollsIntoView) {
    place_and_build();
    const MainWindow::Widgets& w = window->widgets();
    const std::string canvas = w.list_canvas.path();
    const int shown = winfo("height", canvas);
    // From the last row to the first and back, so the list moves both ways
    // wherever it does not show them all.
    std::vector<std::string> keys;
    for (const auto& [key, row] : w.category_rows)
        keys.push_back(key);
    std::vector<std::string> order(keys.rbegin(), keys.rend());
    order.insert(order.end(), keys.begin(), keys.end());
    for (const std::string& key : order) {
        window->scroll_row_into_view(key);
        interp.update();
        const std::string row = w.category_rows.at(key)->widget().path();
        const int top = winfo("rooty", row) - winfo("rooty", canvas);
        EXPECT_GE(top, 0) << key;
        EXPECT_LE(top + winfo("height", row), shown) << key;
        EXPECT_EQ(winfo("height", row), winfo("reqheight", row)) << key;
    }
}

// Every label of the window, the rows' included, gets the width it asks for
// and ends inside the window: none is cut off at its edge.
void expect_every_label_fits(tk::Interp& interp, const std::string& outer) {
    const int outer_right = interp.winfo("rootx", outer) + interp.winfo("width", outer);
    std::vector<std::string> pending{outer};
    int labels = 0;
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        for (const std::string& child : interp.call_list({"winfo", "children", path}))
            pending.push_back(child);
        const std::string kind = interp.call({"winfo", "class", path});
        if (kind != "TLabel" && kind != "Label")
            continue;
        ++labels;
        EXPECT_LE(interp.winfo("reqwidth", path), interp.winfo("width", path))
            << path << ": " << interp.call({path, "cget", "-text"});
        EXPECT_LE(interp.winfo("rootx", path) + interp.winfo("width", path), outer_right) << path;
    }
    EXPECT_GT(labels, 10);
}

TEST_P(ScreenFitTest, NoLabelIsWiderThanItsSpaceInEitherLanguage) {
    for (const char* language : {"de", "en"}) {
        set_language(language);
        place_and_build();
        expect_every_label_fits(interp, window->widgets().outer.path());
        window.reset();
        frame->title_bar().bar.destroy();
        frame.reset();
    }
}

// Texts far longer than any the catalogue has end in an ellipsis inside
// their space and keep their whole text in the tooltip; the layout around
// them stays as it was.
TEST_P(ScreenFitTest, ALongTextForcedInIsShortenedWithItsWholeTextInTheTooltip) {
    place_and_build();
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "Ungewöhnlich langer Text " + std::to_string(i) + " · ";
    window->show_status(text);
    window->show_overall(Level::yellow, text, text);
    window->show_lifetime(text);
    interp.update();
    const MainWindow::Widgets& w = window->widgets();
    for (const tk::Widget* label :
         {&w.status_label, &w.overall_title, &w.overall_sub, &w.lifetime_label}) {
        const std::string shown = label->cget("-text");
        EXPECT_EQ(shown.substr(shown.size() - ELLIPSIS.size()), ELLIPSIS) << label->path();
        EXPECT_EQ(w.fitted_labels.at(label->path())->tooltip().text(), text) << label->path();
    }
    EXPECT_EQ(interp.get_var(w.status_var), text);
    expect_every_label_fits(interp, w.outer.path());
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFitTest,
                         testing::Values(ScreenCase{1366, 768, 1}, ScreenCase{1366, 768, 1.25},
                                         ScreenCase{1920, 1080, 1}, ScreenCase{1920, 1080, 1.25},
                                         ScreenCase{1920, 1080, 1.5}, ScreenCase{2560, 1440, 1.5},
                                         ScreenCase{3840, 2160, 2}));

} // namespace
} // namespace tidora
