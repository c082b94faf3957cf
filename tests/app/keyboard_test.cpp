// The controller's window from the keyboard alone, on the real Tk: a row's
// flag through Space, a clean through Enter, a refresh through F5.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app_test_support.h"
#include "widgets/focus.h"

namespace tidora::testing {
namespace {

class KeyboardTest : public AppFixture {
protected:
    void start() {
        env.write_settings(R"({"keep_recent_hours": 0})");
        AppFixture::start();
        settle();
        tk->call({"focus", "-force", "."});
        ASSERT_TRUE(test::pump_until(*tk, [&] { return !tk->call({"focus"}).empty(); }));
    }
    void press(const std::string& sequence) {
        const std::string focused = tk->call({"focus"});
        tk->call({"event", "generate", focused.empty() ? "." : focused, sequence});
    }
    // Tab until `widget` has the focus; false when the round ends first.
    bool tab_to(const tk::Widget& widget) {
        for (int i = 0; i < 40; ++i) {
            press("<Tab>");
            tk->update();
            if (tk->call({"focus"}) == widget.path())
                return true;
        }
        return false;
    }
    int refreshes() {
        const std::string text = log_pane();
        int count = 0;
        for (std::size_t at = text.find("Successfully refreshed."); at != std::string::npos;
             at = text.find("Successfully refreshed.", at + 1))
            ++count;
        return count;
    }
};

TEST_F(KeyboardTest, SpaceOnARowFlipsItsFlagAndTheSharedStateAsAClickDoes) {
    start();
    const CategoryRow& row = *app->window().widgets().category_rows.at("user_temp");
    ASSERT_TRUE(tab_to(row.widget()));
    const bool before = app->state()->is_selected("user_temp");
    press("<space>");
    EXPECT_EQ(app->state()->is_selected("user_temp"), !before);
    EXPECT_EQ(tk->get_var(row.variable), before ? "0" : "1");
    EXPECT_EQ(env.read_settings()["selected_categories"]["user_temp"], !before);
    press("<space>");
    EXPECT_EQ(app->state()->is_selected("user_temp"), before);
}

TEST_F(KeyboardTest, EnterOnCleanNowCleansAndF5RefreshesExceptDuringTheClean) {
    write_file(env.temp() / "one.tmp", 1536);
    start();
    app->set_all_selected(false);
    app->window().widgets().category_rows.at("user_temp")->checkbox.call("invoke");
    wait_for_drain();

    // The run waits at its first category until the test lets it go on.
    std::atomic<bool> go_on{false};
    app->state()->ui_queue.set_post_observer([&go_on](const UiMessage& message) {
        const auto* status = std::get_if<StatusMessage>(&message);
        if (status && status->text.rfind("Cleaning: ", 0) == 0) {
            while (!go_on)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(tab_to(app->window().widgets().clean_button->widget()));
    press("<Return>");
    EXPECT_TRUE(app->state()->is_cleaning);
    const int before = refreshes();
    press("<F5>"); // refused, as the button is
    go_on = true;
    ASSERT_TRUE(test::pump_until(
        *tk, [&] { return log_pane().find("Cleanup finished") != std::string::npos; }));
    EXPECT_FALSE(std::filesystem::exists(env.temp() / "one.tmp"));
    ASSERT_TRUE(test::pump_until(*tk, [&] {
        return !app->state()->is_cleaning && app->window().widgets().rescan_button->enabled() &&
               running_workers() == 0 && queue_empty();
    }));
    // The run's own final scan is no manual refresh: none logged so far.
    EXPECT_EQ(refreshes(), before);
    press("<F5>");
    EXPECT_TRUE(test::pump_until(*tk, [&] { return refreshes() == before + 1; }));
}

} // namespace
} // namespace tidora::testing
