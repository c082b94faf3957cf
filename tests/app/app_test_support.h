// Shared fixtures of the controller tests: a private state folder and
// category folders under a temporary directory, and an event-loop pump.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/tidora_app.h"
#include "core/messages.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "runs/shared_state.h"
#include "tests/core/test_folder.h"
#include "toolkit/tk.h"

namespace tidora::testing {

namespace fs = std::filesystem;

// Points APPDATA, LOCALAPPDATA, TEMP and WINDIR into a fresh temporary folder,
// so nothing the program reads or writes is outside it.
class TempEnvironment {
public:
    TempEnvironment() {
        static int counter = 0;
        // Taken once: the fixture itself points TEMP elsewhere.
        static const fs::path base = fs::temp_directory_path();
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root =
            base / ("tidora-app-test-" + std::to_string(stamp) + "-" + std::to_string(++counter));
        fs::remove_all(root);
        fs::create_directories(root / "appdata");
        fs::create_directories(root / "localappdata");
        fs::create_directories(root / "temp");
        set("APPDATA", root / "appdata");
        set("LOCALAPPDATA", root / "localappdata");
        set("TEMP", root / "temp");
        set("WINDIR", root / "windows");
        reload_state_folder();
        set_language("en");
        apply_theme("dark");
    }
    ~TempEnvironment() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path temp() const { return root / "temp"; }
    fs::path settings_file() const { return root / "appdata" / "Tidora" / "settings.json"; }
    fs::path log_file() const { return root / "appdata" / "Tidora" / "cleaner_log.txt"; }
    fs::path crash_file() const { return root / "appdata" / "Tidora" / "crash_log.txt"; }

    void write_settings(const std::string& text) const {
        fs::create_directories(settings_file().parent_path());
        std::ofstream(settings_file(), std::ios::binary) << text;
    }
    Settings read_settings() const {
        std::ifstream in(settings_file(), std::ios::binary);
        return Settings::parse(in);
    }

    fs::path root;

private:
    static void set(const char* name, const fs::path& value) {
        test::set_environment(name, value.string());
    }
};

inline void write_file(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Runs the event loop until `done` holds or `seconds` pass; returns `done()`.
inline bool pump_until(tk::Interp& tk, const std::function<bool()>& done, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        tk.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A controller with its window on a fresh interpreter, in a private
// environment. Failures that reach the toolkit's hook are collected.
class AppFixture : public ::testing::Test {
protected:
    TempEnvironment env;
    std::unique_ptr<tk::Interp> tk;
    std::unique_ptr<TidoraApp> app;
    std::vector<FailureInfo> failures;

    void start(SystemAnswers system = {}) {
        tk = std::make_unique<tk::Interp>();
        tk->set_failure_hook([this](const FailureInfo& failure) { failures.push_back(failure); });
        app = std::make_unique<TidoraApp>(*tk, std::move(system));
    }
    void TearDown() override {
        app.reset();
        tk.reset();
    }
    // Waits until the first automatic scan has reported and everything
    // queued is shown, so its messages cannot interleave with what a test posts.
    void settle() {
        ASSERT_TRUE(pump_until(*tk, [&] {
            return app->window->widgets().overall_title.cget("-text") != t("overall_checking") &&
                   status() == t("status_ready") && queue_empty();
        }));
    }
    bool queue_empty() { return app->state->ui_queue.size() == 0; }
    // Waits until the next drain has applied everything posted so far.
    void wait_for_drain() { ASSERT_TRUE(pump_until(*tk, [&] { return queue_empty(); }, 5)); }
    std::string log_pane() { return app->window->widgets().log_text.call("get", {"1.0", "end-1c"}); }
    std::string status() { return tk->get_var(app->window->widgets().status_var); }
};

} // namespace tidora::testing
