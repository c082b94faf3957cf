// The recommendation window on the real Tk: its place, its content and its
// two ways out.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/theme.h"
#include "dialogs/admin_recommendation.h"
#include "tests/widgets/widget_test_support.h"

namespace tidora {
namespace {

class AdminRecommendationTest : public WidgetTest {
protected:
    // The main window at `geometry`, then the recommendation over it.
    std::string show_over(const std::string& geometry) {
        interp.call({"wm", "geometry", ".", geometry});
        interp.update();
        return show_admin_recommendation_popup(interp, [this] { ++relaunches; });
    }
    // The window's text and RoundButtons, found by what they show.
    std::vector<std::string> descendants(const std::string& path) {
        std::vector<std::string> all;
        for (const std::string& child : interp.call_list({"winfo", "children", path})) {
            all.push_back(child);
            for (const std::string& below : descendants(child))
                all.push_back(below);
        }
        return all;
    }
    std::string canvas_with_text(const std::string& popup, const std::string& text) {
        for (const std::string& path : descendants(popup)) {
            if (interp.call({"winfo", "class", path}) != "Canvas")
                continue;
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
    for (const Case c : {Case{"500x900+710+60", "380x340+770+246"},
                         // Smaller than the recommendation: the edges line up.
                         Case{"300x200+100+50", "380x340+100+50"}}) {
        SCOPED_TRACE(c.main);
        std::string popup = show_over(c.main);
        EXPECT_EQ(interp.call({"wm", "geometry", popup}), c.expected);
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
            interp.call({path, "cget", "-text"}) == t("admin_popup_msg")) {
            message_found = true;
            EXPECT_EQ(interp.call({path, "cget", "-wraplength"}), "336");
        }
    EXPECT_TRUE(message_found);
    EXPECT_FALSE(canvas_with_text(popup, t("btn_relaunch_admin")).empty());
    EXPECT_FALSE(canvas_with_text(popup, t("btn_continue_no_admin")).empty());
}

TEST_F(AdminRecommendationTest, ContinueAndTheCloseRequestCloseItAndRelaunchRuns) {
    struct Case {
        const char* name;
        int relaunches;
    };
    for (const Case c : {Case{"continue", 0}, Case{"close request", 0}, Case{"relaunch", 1}}) {
        SCOPED_TRACE(c.name);
        relaunches = 0;
        std::string popup = show_over("500x900+710+60");
        const std::string name = c.name;
        if (name == "close request") {
            interp.call({interp.call({"wm", "protocol", popup, "WM_DELETE_WINDOW"})});
        } else {
            std::string button = canvas_with_text(
                popup, t(name == "relaunch" ? "btn_relaunch_admin" : "btn_continue_no_admin"));
            generate(tk::Widget(interp, button), "<Button-1>");
        }
        EXPECT_FALSE(interp.exists(popup));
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
            interp.call({path, "cget", "-text"}) == t("admin_skipped_msg"))
            message_found = true;
    EXPECT_TRUE(message_found);
    EXPECT_TRUE(canvas_with_text(notice, t("btn_relaunch_admin")).empty());
    const std::string ok = canvas_with_text(notice, t("btn_admin_skipped_ok"));
    ASSERT_FALSE(ok.empty());
    generate(tk::Widget(interp, ok), "<Button-1>");
    EXPECT_FALSE(interp.exists(notice));
    EXPECT_EQ(interp.call({"grab", "current"}), "");
}

} // namespace
} // namespace tidora
