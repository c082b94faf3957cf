// Shared fixtures of the controller tests: a private state folder and
// category folders under a temporary directory, and the controller on a
// fresh interpreter.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../runs/runs_test_support.h"
#include "app/tidora_app.h"
#include "core/failure_hooks.h"
#include "core/messages.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "runs/shared_state.h"
#include "tests/core/test_folder.h"
#include "tests/toolkit/pump.h"
#include "toolkit/tk.h"

namespace tidora::testing {

// The runs' private environment serves the controller's tests too.
using TempEnvironment = RunsEnvironment;

// A controller with its window on a fresh interpreter, in a private
// environment. Failures that reach the toolkit's hook are collected.
class AppFixture : public ::testing::Test {
protected:
    TempEnvironment env;
    std::unique_ptr<tk::Interp> tk;
    std::unique_ptr<TidoraApp> app;
    // Failures that reached the toolkit's hook. Each fails the test at its
    // end, unless the test took it out as one it expected.
    std::vector<FailureInfo> failures;

    // A standard user unless a test says otherwise: wine always answers
    // "administrator", and an administrator's catalogue takes its folders
    // from the system rather than from this fixture's environment. The
    // recommendation to relaunch as administrator, which takes the input
    // grab on Windows, is left to the tests that are about it.
    static SystemAnswers standard_user() {
        SystemAnswers system;
        system.is_admin = [] { return false; };
        system.recommends_relaunch = false;
        return system;
    }
    void start(SystemAnswers system = standard_user()) {
        tk = std::make_unique<tk::Interp>();
        tk->set_failure_hook([this](const FailureInfo& failure) { failures.push_back(failure); });
        app = std::make_unique<TidoraApp>(*tk, std::move(system));
    }
    void TearDown() override {
        // No worker outlives its test (see running_workers).
        if (tk) {
            EXPECT_TRUE(test::pump_until(
                *tk, [] { return running_workers() == 0; }, std::chrono::seconds(60)));
        }
        app.reset();
        tk.reset();
        for (const FailureInfo& failure : std::exchange(failures, {}))
            ADD_FAILURE() << "a callback failed: " << failure.kind << ": " << failure.message;
    }
    // Waits until the first automatic scan has reported and everything
    // queued is shown, so its messages cannot interleave with what a test posts.
    void settle() {
        ASSERT_TRUE(test::pump_until(*tk, [&] {
            return app->window().widgets().overall_title.cget("-text") != t("overall_checking") &&
                   status() == t("status_ready") && queue_empty();
        }));
    }
    bool queue_empty() { return app->state()->ui_queue.size() == 0; }
    // Waits until the next drain has applied everything posted so far.
    void wait_for_drain() {
        ASSERT_TRUE(test::pump_until(
            *tk, [&] { return queue_empty(); }, std::chrono::seconds(5)));
    }
    std::string log_pane() {
        return app->window().widgets().log_text.call("get", {"1.0", "end-1c"});
    }
    std::string status() { return tk->get_var(app->window().widgets().status_var); }
};

} // namespace tidora::testing
