// A stand-in for a running browser, for the tests: it takes the lock that
// Chromium or Firefox takes over its data, the way they take it, says
// "ready" on its output and holds the lock until its input ends.
//
// Usage: browser_lock_holder chromium|firefox FOLDER
//
// Windows: Chromium's "lockfile", open for writing and shared for reading
// only; Firefox's "parent.lock", open sharing nothing. Both files stay when
// it ends, as after a browser that crashed (Firefox leaves its file always).
// Elsewhere: Chromium's link "SingletonLock" naming "host-PID"; Firefox's
// fcntl write lock on ".parentlock" and its link "lock" naming
// "127.0.0.1:+PID". The links stay when it ends, naming a process gone.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "platform/paths.h"
#else
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace tidora::test {
namespace {

#ifdef _WIN32

// The lock's handle; it closes when the process ends.
HANDLE take_lock(const std::string& kind, const std::string& folder) {
    const std::wstring wide_folder = platform::path_from_utf8(folder).native();
    if (kind == "chromium")
        return CreateFileW((wide_folder + L"\\lockfile").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (kind == "firefox")
        return CreateFileW((wide_folder + L"\\parent.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                           0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return INVALID_HANDLE_VALUE;
}

bool say_ready() {
    const char line[] = "ready\n";
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, nullptr) &&
           written == sizeof line - 1;
}

void wait_for_end_of_input() {
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) &&
           read > 0) {
    }
}

int hold(const std::string& kind, const std::string& folder) {
    if (take_lock(kind, folder) == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot take the %s lock in %s: error %lu\n", kind.c_str(),
                     folder.c_str(), GetLastError());
        return 1;
    }
    if (!say_ready())
        return 1;
    wait_for_end_of_input();
    return 0;
}

#else

bool take_lock(const std::string& kind, const std::string& folder) {
    const std::string process = std::to_string(getpid());
    if (kind == "chromium") {
        char host[HOST_NAME_MAX + 1] = {};
        return gethostname(host, sizeof host - 1) == 0 &&
               symlink((std::string(host) + "-" + process).c_str(),
                       (folder + "/SingletonLock").c_str()) == 0;
    }
    if (kind == "firefox") {
        if (symlink(("127.0.0.1:+" + process).c_str(), (folder + "/lock").c_str()) != 0)
            return false;
        // Kept open for the rest of the process: closing it drops the lock.
        const int file =
            open((folder + "/.parentlock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return file >= 0 && fcntl(file, F_SETLK, &lock) == 0;
    }
    return false;
}

void wait_for_end_of_input() {
    char buffer[64];
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0 || (count < 0 && errno != EINTR))
            return;
    }
}

int hold(const std::string& kind, const std::string& folder) {
    if (!take_lock(kind, folder)) {
        std::fprintf(stderr, "cannot take the %s lock in %s: %s\n", kind.c_str(), folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const char line[] = "ready\n";
    if (write(STDOUT_FILENO, line, sizeof line - 1) != sizeof line - 1)
        return 1;
    wait_for_end_of_input();
    return 0;
}

#endif

} // namespace
} // namespace tidora::test

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: browser_lock_holder chromium|firefox FOLDER\n");
        return 2;
    }
#ifdef _WIN32
    // The arguments as given, not in the ANSI code page, so that any folder
    // name arrives whole.
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 3)
        return 2;
    const std::string folder = tidora::platform::path_to_utf8(arguments[2]);
    LocalFree(arguments);
    return tidora::test::hold(argv[1], folder);
#else
    return tidora::test::hold(argv[1], argv[2]);
#endif
}
