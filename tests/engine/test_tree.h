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

#include "platform/paths.h"
#include "tests/support/write_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#endif

namespace tidora::test {

namespace fs = std::filesystem;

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

inline constexpr int CANNOT_PREPARE = 77;

// Runs `body` in a child process once `prepare` has succeeded there, and
// returns what the body returned: nullopt when `prepare` failed, "crashed"
// when the child died.
inline std::optional<std::string> run_in_child(const std::function<bool()>& prepare,
                                               const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (!prepare()) {
            _exit(CANNOT_PREPARE);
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
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_PREPARE) {
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "crashed";
    }
    return output;
}

// Runs `body` in a child process that cannot bypass file permissions (root
// drops to "nobody" first) and returns what the body returned. nullopt when
// privileges could not be dropped; "crashed" when the child died.
inline std::optional<std::string> run_unprivileged(const std::function<std::string()>& body) {
    return run_in_child(
        [] {
            if (geteuid() != 0) {
                return true;
            }
            constexpr uid_t NOBODY = 65534;
            return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0;
        },
        body);
}

// Runs `body` in a child process with a mount namespace of its own, where it
// may mount file systems (mount_tmpfs) without the rest of the machine seeing
// them: as root directly, otherwise inside a user namespace of its own.
// Returns what the body returned; nullopt when this system gives the process
// no namespace of its own; "crashed" when the child died.
inline std::optional<std::string> run_with_own_mounts(const std::function<std::string()>& body) {
    return run_in_child(
        [] {
            if (geteuid() != 0) {
                const uid_t uid = geteuid();
                const gid_t gid = getegid();
                if (unshare(CLONE_NEWUSER) != 0) {
                    return false;
                }
                const auto write_text = [](const char* file, const std::string& text) {
                    std::ofstream out(file);
                    out << text;
                    return static_cast<bool>(out.flush());
                };
                if (!write_text("/proc/self/setgroups", "deny") ||
                    !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                    !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                    return false;
                }
            }
            // Private, so that nothing mounted here reaches the machine's own tree.
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        },
        body);
}

// A listening AF_UNIX socket at `path`, as a running program keeps one: its
// descriptor, or -1. Its entry stays after the descriptor is closed.
inline int listen_at(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) {
        return -1;
    }
    name.copy(address.sun_path, name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether a test that needs what this system may not give (privileges, a
// namespace) may be skipped here: never in CI, where it must run.
inline bool may_skip() {
    return std::getenv("CI") == nullptr;
}

// Mounts an empty memory file system at `folder` (inside run_with_own_mounts).
inline bool mount_tmpfs(const fs::path& folder) {
    return mount("tidora-test", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
}

#endif

} // namespace tidora::test
