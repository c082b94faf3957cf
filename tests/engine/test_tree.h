// Real folder trees in a fresh temporary folder, and the helpers the engine
// and directory tests share to build and inspect them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/platform.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#endif

namespace tidora::test {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, std::size_t size, char fill = 'x') {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string content(size, fill);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline std::string utf8(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// Number of entries below `folder`, links counted but never followed.
inline std::size_t count_entries(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

class TempTree {
public:
    TempTree() {
        static std::atomic<int> counter{0};
        const auto base = fs::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            const auto candidate =
                base / ("tidora-engine-test-" + std::to_string(std::random_device{}()) + "-" +
                        std::to_string(counter++));
            if (fs::create_directory(candidate)) {
                root_ = candidate;
                break;
            }
        }
    }
    ~TempTree() {
        std::error_code error;
        make_writable(root_);
        fs::remove_all(root_, error);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fs::path& root() const { return root_; }
    fs::path operator/(const fs::path& relative) const { return root_ / relative; }

    // Gives everyone every right on the tree, so that an unprivileged child
    // process can work in it and the tree can always be removed afterwards.
    static void make_writable(const fs::path& folder) {
        std::error_code error;
        fs::permissions(folder, fs::perms::all, error);
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_symlink()) {
                fs::permissions(it->path(), fs::perms::all, error);
            }
        }
    }

private:
    fs::path root_;
};

#ifndef _WIN32

inline constexpr int CANNOT_DROP_PRIVILEGES = 77;

// Runs `body` in a child process that cannot bypass file permissions (root
// drops to "nobody" first) and returns what the body returned. nullopt when
// privileges could not be dropped; "crashed" when the child died.
inline std::optional<std::string> run_unprivileged(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (geteuid() == 0) {
            constexpr uid_t NOBODY = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {
                _exit(CANNOT_DROP_PRIVILEGES);
            }
        }
        const std::string result = body();
        std::size_t written = 0;
        while (written < result.size()) {
            const ssize_t n = write(channel[1], result.data() + written, result.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_DROP_PRIVILEGES) {
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "crashed";
    }
    return output;
}

#endif

} // namespace tidora::test
