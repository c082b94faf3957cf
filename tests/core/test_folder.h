// A fresh temporary folder per test, with APPDATA pointed into it so that the
// state folder never reaches the real profile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "core/state_folder.h"
#include "tests/support/write_file.h"

namespace tidora::test {

inline void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline std::optional<std::string> environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

inline void restore_environment(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        set_environment(name, *value);
        return;
    }
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The line ends the program writes on this system.
inline std::string system_lines(const std::string& text) {
#ifdef _WIN32
    std::string converted;
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
#else
    return text;
#endif
}

// The names in `folder` that end in ".tmp": what an interrupted or refused
// replacement of a file would have left behind.
inline std::set<std::string> temporary_files_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp"))
            names.insert(name);
    }
    return names;
}

// A standard user's state folder: wine always answers "administrator", and
// the elevated folder would be the system's own rather than this fixture's.
class StateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = std::filesystem::temp_directory_path() /
                ("tidora-core-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root_);
        saved_appdata_ = environment("APPDATA");
        set_environment("APPDATA", (root_ / "appdata").string());
        reload_state_folder(StateFolderMode::standard);
    }

    void TearDown() override {
        use_predictable_temporary_names(false);
        close_state_folder();
        restore_environment("APPDATA", saved_appdata_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path root_;
    std::optional<std::string> saved_appdata_;
};

} // namespace tidora::test
