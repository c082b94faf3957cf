// The recommendation window on the real Tk: its place, its content and its
// two ways out.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/text_flow.h"
#include "core/theme.h"
#include "dialogs/admin_recommendation.h"
#include "tests/widgets/widget_test_support.h"
#include "window/display_scale.h"

namespace tidora {
namespace {

// Shows the recommendation over a main window of known size and finds its parts by what they
// display. The callback counts restarts instead of making one.
class AdminRecommendationTest : public WidgetTest {
protected:
    // The main window at `geometry`, then the recommendation over it.
    std::string show_over(const std::string& geometry) {
        // The update lets Tk apply the new geometry first, because the popup takes its place from
        // the main window.
        interp.call({"wm", "geometry", ".", geometry});
        interp.update();
        return show_admin_recommendation_popup(interp, [this] { ++relaunches; });
    }
    // The window's text and RoundButtons, found by what they show.
    std::vector<std::string> descendants(const std::string& path) {
        // Collected depth first, each child before what lies below it.
        std::vector<std::string> all;
        for (const std::string& child : interp.call_list({"winfo", "children", path})) {
            all.push_back(child);
            for (const std::string& below : descendants(child))
                all.push_back(below);
        }
        return all;
    }
    // A button here is a canvas that draws its label as a text item, so the label is found among
    // the items and not as a widget option. An empty result means that no button shows the text,
    // which tests also use to prove a button absent.
    std::string canvas_with_text(const std::string& popup, const std::string& text) {
        for (const std::string& path : descendants(popup)) {
            if (interp.call({"winfo", "class", path}) != "Canvas")
                continue;
            // The type is asked first because items of other kinds, such as polygons, have no
            // -text option and Tk would raise an error.
            for (const std::string& item : interp.call_list({path, "find", "all"}))
                if (interp.call({path, "type", item}) == "text" &&
                    interp.call({path, "itemcget", item, "-text"}) == text)
                    return path;
        }
        return {};
    }

    int relaunches = 0;
};

TEST_F(AdminRecommendationTest, SitsCentredAcrossTheMainWindowAtAThirdOfItsHeight) {
    struct Case {
        const char* main;
        const char* expected;
    };
    // Across, (500 - 380) / 2 = 60 is added to 710, giving 770. Down, a third of 900 - 340 = 560
    // is 186 in whole pixels, and 60 + 186 = 246. In the second case the free space is negative
    // and counts as zero.
    for (const Case c : {Case{"500x900+710+60", "380x340+770+246"},
                         // Smaller than the recommendation: the edges line up.
                         Case{"300x200+100+50", "380x340+100+50"}}) {
        SCOPED_TRACE(c.main);
        std::string popup = show_over(c.main);
        EXPECT_EQ(interp.call({"wm", "geometry", popup}), c.expected);
        // The popup goes before the next case, so that each is placed with no other dialog
        // present.
        interp.call({"destroy", popup});
    }
}

TEST_F(AdminRecommendationTest, IsAModalWindowWithTitleMessageAndTwoButtons) {
    std::string popup = show_over("500x900+710+60");
    EXPECT_EQ(interp.call({"wm", "title", popup}), t("admin_popup_title"));
    EXPECT_EQ(interp.call({"wm", "transient", popup}), ".");
    EXPECT_EQ(interp.call({"wm", "resizable", popup}), "0 0");
    EXPECT_EQ(interp.call({popup, "cget", "-background"}), COLOR_CARD());
    EXPECT_EQ(interp.call({"grab", "current"}), popup);
    bool message_found = false;
    for (const std::string& path : descendants(popup))
        if (interp.call({"winfo", "class", path}) == "Label" &&
            interp.call({path, "cget", "-text"}) == flowing_text(t("admin_popup_msg"))) {
            message_found = true;
            // The dialog's 380 pixels less a margin of 22 on each side.
            EXPECT_EQ(interp.call({path, "cget", "-wraplength"}), "336");
        }
    EXPECT_TRUE(message_found);
    EXPECT_FALSE(canvas_with_text(popup, t("btn_relaunch_admin")).empty());
    EXPECT_FALSE(canvas_with_text(popup, t("btn_continue_no_admin")).empty());
}

// The message keeps its paragraphs but not the catalogue's line breaks, and
// wraps at the width between the dialog's margins, whole, at every scale.
TEST_F(AdminRecommendationTest, TheMessageWrapsAtTheDialogsWidthInBothLanguagesAndScales) {
    // One row gives the display scale, the language and which of the two dialogs is shown: the
    // standard user's notice or the recommendation.
    struct Case {
        double factor;
        std::string_view language;
        bool notice;
    };
    const Case cases[] = {{1, "en", false},   {1, "de", false},  {1.5, "en", false},
                          {1.5, "de", false}, {1.5, "de", true}, {1, "en", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " " + std::string(c.language) +
                     (c.notice ? " notice" : " recommendation"));
        // Scale and language are set before the dialog is built, so that its sizes and texts are
        // made from them.
        apply_display_scale(interp, c.factor);
        set_language(c.language);
        interp.call({"wm", "geometry", ".", "500x900+710+60"});
        interp.update();
        const std::string popup = c.notice ? show_admin_categories_skipped_notice(interp)
                                           : show_admin_recommendation_popup(interp, [] {});
        // Sizes read with winfo are right only after Tk has laid the window out.
        interp.update();
        std::string label;
        // The message is recognised by its wrap width, as a label has 0 there by default. Its text
        // can then be checked on its own.
        for (const std::string& path : descendants(popup))
            if (interp.call({"winfo", "class", path}) == "Label" &&
                interp.call({path, "cget", "-wraplength"}) != "0")
                label = path;
        ASSERT_FALSE(label.empty());
        const std::string text = interp.call({label, "cget", "-text"});
        EXPECT_EQ(text, flowing_text(t(c.notice ? "admin_skipped_msg" : "admin_popup_msg")));
        std::string without_paragraphs = text;
        // Paragraph breaks are taken out in pairs, so a newline that remains is a line break
        // inside a paragraph. "a\n\nb" becomes "ab" and passes, "a\nb" keeps its newline and
        // fails.
        for (std::size_t at; (at = without_paragraphs.find("\n\n")) != std::string::npos;)
            without_paragraphs.erase(at, 2);
        EXPECT_EQ(without_paragraphs.find('\n'), std::string::npos) << text;
        EXPECT_NE(text.find("\n\n"), std::string::npos) << text;

        // The label fills the width between the margins, wraps at exactly it,
        // and gets all the height its lines ask for.
        const int width = winfo("width", label);
        EXPECT_EQ(std::stoi(interp.call({label, "cget", "-wraplength"})), width);
        EXPECT_EQ(width, winfo("width", popup) - 2 * interp.px(22));
        // A single word wider than the wrap width would make the label ask for more than it has.
        EXPECT_LE(winfo("reqwidth", label), width);
        EXPECT_EQ(interp.call({label, "cget", "-anchor"}), "w"); // a short text starts left too
        EXPECT_GE(winfo("height", label), winfo("reqheight", label));
        // Nothing below is pushed out: the buttons stand under the text and
        // inside the window.
        const std::string buttons =
            interp.call({"winfo", "parent",
                         canvas_with_text(popup, t(c.notice ? "btn_admin_skipped_ok"
                                                            : "btn_continue_no_admin"))});
        // Screen coordinates are used because label and button row need not share a parent.
        EXPECT_LE(winfo("rooty", label) + winfo("height", label), winfo("rooty", buttons));
        // The requested height is compared, since a row squeezed by the window's edge would report
        // a smaller actual height and seem to fit.
        EXPECT_LE(winfo("rooty", buttons) + winfo("reqheight", buttons),
                  winfo("rooty", popup) + winfo("height", popup));
        interp.call({"destroy", popup});
    }
    // Back to the scale that the fixed pixel numbers of the other tests are written for.
    apply_display_scale(interp, 1);
}

TEST_F(AdminRecommendationTest, ContinueAndTheCloseRequestCloseItAndRelaunchRuns) {
    struct Case {
        const char* name;
        int relaunches;
    };
    for (const Case c : {Case{"continue", 0}, Case{"close request", 0}, Case{"relaunch", 1}}) {
        SCOPED_TRACE(c.name);
        // The counter belongs to the fixture and would carry over from the case before.
        relaunches = 0;
        std::string popup = show_over("500x900+710+60");
        const std::string name = c.name;
        if (name == "close request") {
            // Asked without a command, wm protocol returns the registered handler, and calling
            // that does what the window manager's close button would.
            interp.call({interp.call({"wm", "protocol", popup, "WM_DELETE_WINDOW"})});
        } else {
            std::string button = canvas_with_text(
                popup, t(name == "relaunch" ? "btn_relaunch_admin" : "btn_continue_no_admin"));
            generate(tk::Widget(interp, button), "<Button-1>");
        }
        EXPECT_FALSE(interp.exists(popup));
        // A grab left behind would keep the main window from getting any input.
        EXPECT_EQ(interp.call({"grab", "current"}), "");
        EXPECT_EQ(relaunches, c.relaunches);
    }
}

TEST_F(AdminRecommendationTest, TheStandardUsersNoticeOffersNoRestartAndClosesWithItsButton) {
    interp.call({"wm", "geometry", ".", "500x900+710+60"});
    interp.update();
    std::string notice = show_admin_categories_skipped_notice(interp);
    EXPECT_EQ(interp.call({"wm", "title", notice}), t("admin_skipped_title"));
    EXPECT_EQ(interp.call({"wm", "transient", notice}), ".");
    EXPECT_EQ(interp.call({"grab", "current"}), notice);
    bool message_found = false;
    for (const std::string& path : descendants(notice))
        if (interp.call({"winfo", "class", path}) == "Label" &&
            interp.call({path, "cget", "-text"}) == flowing_text(t("admin_skipped_msg")))
            message_found = true;
    EXPECT_TRUE(message_found);
    // A standard user's restart would need another account, so the button must be absent and not
    // merely inactive.
    EXPECT_TRUE(canvas_with_text(notice, t("btn_relaunch_admin")).empty());
    const std::string ok = canvas_with_text(notice, t("btn_admin_skipped_ok"));
    // A failed search gives an empty path, which cannot be clicked.
    ASSERT_FALSE(ok.empty());
    generate(tk::Widget(interp, ok), "<Button-1>");
    EXPECT_FALSE(interp.exists(notice));
    EXPECT_EQ(interp.call({"grab", "current"}), "");
}

} // namespace
} // namespace tidora
