// A fresh interpreter and root window per test, dark theme, English texts,
// and small readers for canvas state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "core/theme.h"
#include "tests/toolkit/pump.h"
#include "toolkit/tk.h"

namespace tidora {

// Base fixture for widget tests. GoogleTest constructs it anew for each test, so neither widgets
// nor recorded failures carry over.
class WidgetTest : public ::testing::Test {
protected:
    tk::Interp interp;
    std::vector<FailureInfo> failures;

    void SetUp() override {
        apply_theme("dark");
        set_language("en");
        // Failures reported through the hook are only collected here; TearDown turns each into a
        // test failure.
        interp.set_failure_hook(
            [this](const FailureInfo& failure) { failures.push_back(failure); });
    }

    void TearDown() override {
        for (const FailureInfo& failure : failures)
            ADD_FAILURE() << "callback failed: " << failure.kind << ": " << failure.message;
        // The theme outlives the fixture, so a test that switched to light must not leave it set
        // for the next one.
        apply_theme("dark");
    }

    std::vector<std::string> items(const tk::Widget& canvas, const std::string& tag = "all") {
        // The tag all matches every item, and Tk returns them from the lowest to the topmost.
        return interp.call_list({canvas.path(), "find", "withtag", tag});
    }

    std::string item_type(const tk::Widget& canvas, const std::string& item) {
        return canvas.call("type", {item});
    }

    std::string item_option(const tk::Widget& canvas, const std::string& item,
                            const std::string& option) {
        // Values come back as Tk's text, so a width reads "1.0" and not 1.
        return canvas.call("itemcget", {item, option});
    }

    std::vector<double> coords(const tk::Widget& canvas, const std::string& item) {
        std::vector<double> result;
        for (const std::string& value : interp.call_list({canvas.path(), "coords", item}))
            result.push_back(std::stod(value));
        return result;
    }

    int winfo(const std::string& what, const std::string& path) { return interp.winfo(what, path); }

    void generate(const tk::Widget& widget, const char* event) {
        // Without a -when option Tk handles the event at once, so its bindings have run when this
        // returns.
        interp.call({"event", "generate", widget.path(), event});
    }
};

} // namespace tidora
