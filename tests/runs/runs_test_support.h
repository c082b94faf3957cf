// A private environment for the runs: APPDATA, LOCALAPPDATA, TEMP and WINDIR
// point into a fresh temporary folder, so nothing the runs read, write or
// delete is outside it. Works natively and under wine.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../core/test_folder.h"
#include "core/messages.h"
#include "core/settings_model.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "engine/categories.h"
#include "runs/shared_state.h"
#include "tests/support/write_file.h"

namespace tidora::testing {

namespace fs = std::filesystem;

class RunsEnvironment {
public:
    RunsEnvironment() {
        static int counter = 0;
        // Taken once: the environment itself points TEMP elsewhere.
        static const fs::path base = fs::temp_directory_path();
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root = base / ("tidora-runs-" + std::to_string(stamp) + "-" + std::to_string(++counter));
        for (const char* folder :
             {"appdata", "localappdata", "temp", "windows", "home", "home/.config", "home/.cache"})
            fs::create_directories(root / folder);
        // The home and the XDG folders too: the browsers' caches are found
        // there on Linux, and a run in a test must never reach the machine's.
        for (auto [name, folder] :
             {std::pair{"APPDATA", "appdata"}, std::pair{"LOCALAPPDATA", "localappdata"},
              std::pair{"TEMP", "temp"}, std::pair{"WINDIR", "windows"}, std::pair{"HOME", "home"},
              std::pair{"XDG_CONFIG_HOME", "home/.config"},
              std::pair{"XDG_CACHE_HOME", "home/.cache"}}) {
            saved_.emplace_back(name, test::environment(name));
            test::set_environment(name, (root / folder).string());
        }
        reload_state_folder(StateFolderMode::standard);
        set_language("en");
        apply_theme("dark");
    }
    ~RunsEnvironment() {
        for (const auto& [name, value] : saved_)
            test::restore_environment(name, value);
        reload_state_folder(StateFolderMode::standard);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    RunsEnvironment(const RunsEnvironment&) = delete;
    RunsEnvironment& operator=(const RunsEnvironment&) = delete;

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
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using test::write_file;

// The settings a first start has, with `selected` as the only selected
// categories, and keeping no file for its age: the tests' files are all new.
inline SettingsModel settings_selecting(const std::vector<Category>& categories,
                                        const std::vector<std::string>& selected) {
    SettingsModel settings = read_settings(Settings::object(), default_selection(categories), "en");
    settings.keep_recent_hours = 0;
    for (const Category& category : categories)
        settings.set_selected(category.key, false);
    for (const std::string& key : selected)
        settings.set_selected(key, true);
    return settings;
}

// Every message in the queue, in order.
inline std::vector<UiMessage> drain(SharedState& state) {
    std::vector<UiMessage> messages;
    while (auto message = state.ui_queue.try_take())
        messages.push_back(std::move(*message));
    return messages;
}

// A message as one readable line, so a run's whole output compares as a list.
inline std::string describe(const UiMessage& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using Kind = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<Kind, LogMessage>)
                return "log " + m.tag + " " + m.message;
            else if constexpr (std::is_same_v<Kind, CategoryMessage>)
                return "category " + m.key + " " + std::string(level_name(m.level)) + " " +
                       m.size_text;
            else if constexpr (std::is_same_v<Kind, OverallMessage>)
                return "overall " + std::string(level_name(m.level)) + " " + m.title + " | " +
                       m.sub;
            else if constexpr (std::is_same_v<Kind, StatusMessage>)
                return "status " + m.text;
            else if constexpr (std::is_same_v<Kind, ButtonsMessage>)
                return std::string("buttons ") + (m.enabled ? "on" : "off");
            else if constexpr (std::is_same_v<Kind, ProgressShowMessage>)
                return "progress_show " + std::to_string(m.count);
            else if constexpr (std::is_same_v<Kind, ProgressStepMessage>)
                return "progress_step " + std::to_string(m.value);
            else if constexpr (std::is_same_v<Kind, ProgressHideMessage>)
                return "progress_hide";
            else
                return "lifetime_updated";
        },
        message);
}

inline std::vector<std::string> describe_all(SharedState& state) {
    std::vector<std::string> lines;
    for (const UiMessage& message : drain(state))
        lines.push_back(describe(message));
    return lines;
}

} // namespace tidora::testing
