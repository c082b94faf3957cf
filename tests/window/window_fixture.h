// A real main window under Xvfb, built with fake actions and a temporary state
// folder, for the window's tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "tests/core/test_folder.h"
#include "tests/toolkit/pump.h"
#include "window/main_window.h"

namespace tidora {

// What the window tests start by hand that the window otherwise starts
// itself: the overall dot's fade and the log pane's answer to a resize.
struct MainWindowTestPeer {
    static void animate_overall_dot(MainWindow& window, const std::string& target_color) {
        window.animate_overall_dot(target_color);
    }
    static void on_log_resize(MainWindow& window) { window.on_log_resize(); }
};

struct LoggedLine {
    std::string message, tag;
    bool operator==(const LoggedLine&) const = default;
};

class WindowFixture : public testing::Test {
protected:
    void SetUp() override {
        state_dir_ = std::filesystem::temp_directory_path() /
                     ("tidora_window_test_" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                      "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(state_dir_);
        std::filesystem::create_directories(state_dir_);
        test::set_environment("APPDATA", state_dir_.string());
        reload_state_folder(StateFolderMode::standard);
        apply_theme("dark");
        set_language("en");
        interp.set_failure_hook(
            [this](const FailureInfo& failure) { failures.push_back(failure); });

        actions.log = [this](const std::string& message, const std::string& tag) {
            logged.push_back({message, tag});
        };
        actions.set_all_selected = [this](bool selected) { select_calls.push_back(selected); };
        interp.call({"wm", "geometry", ".", "500x900+0+0"});
    }

    void TearDown() override {
        window.reset();
        close_state_folder();
        std::error_code ignored;
        std::filesystem::remove_all(state_dir_, ignored);
        // A callback that failed fails the test, as in the widgets' tests.
        for (const FailureInfo& failure : std::exchange(failures, {}))
            ADD_FAILURE() << "callback failed: " << failure.kind << ": " << failure.message;
    }

    static std::vector<Category> make_categories(int count) {
        std::vector<Category> categories;
        for (int i = 0; i < count; ++i) {
            Category category;
            category.key = "key" + std::to_string(i);
            category.label_key = "label" + std::to_string(i);
            categories.push_back(category);
        }
        return categories;
    }

    void build(int category_count = 3, bool admin = false) {
        build_with(make_categories(category_count), admin);
    }

    void build_with(std::vector<Category> categories, bool admin = false) {
        MainWindowContent content{std::move(categories), {}, admin};
        for (const Category& category : content.categories) {
            std::string name = "selected_" + category.key;
            interp.set_var(name, 1);
            content.selection_variables[category.key] = name;
        }
        window.reset();
        window = std::make_unique<MainWindow>(interp, actions, content, flash_counter);
        interp.update();
    }

    // What a language or theme switch does to the window: a new one replaces it.
    void rebuild(int category_count = 3) { build(category_count); }

    std::filesystem::path state_dir_;
    tk::Interp interp;
    std::uint64_t flash_counter = 0;
    MainWindowActions actions;
    std::vector<LoggedLine> logged;
    std::vector<bool> select_calls;
    std::unique_ptr<MainWindow> window;
    std::vector<FailureInfo> failures; // reported at the end of the test
};

} // namespace tidora
