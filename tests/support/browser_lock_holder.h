// Starts browser_lock_holder (a stand-in for a running browser, see its
// source) for a test and ends it. A test target that uses this depends on the
// program and defines TIDORA_BROWSER_LOCK_HOLDER: its path, or on Windows its
// file name beside the test program (so that it is found under wine too).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace tidora::test {

class BrowserLockHolder {
public:
    // Starts a holder of `kind` ("chromium" or "firefox") over `folder` and
    // waits up to ten seconds for it to say that it holds the lock.
    BrowserLockHolder(const std::string& kind, const std::filesystem::path& folder) {
        ready_ = start(kind, folder) && wait_for_ready();
    }
    ~BrowserLockHolder() { release(); }
    BrowserLockHolder(const BrowserLockHolder&) = delete;
    BrowserLockHolder& operator=(const BrowserLockHolder&) = delete;

    // Whether the holder holds its lock.
    bool ready() const { return ready_; }

    // Ends the holder's input and waits up to ten seconds for it to end,
    // which drops the lock; true when it ended by itself with status 0.
    bool release();

private:
    static constexpr std::chrono::seconds DEADLINE{10};

    bool start(const std::string& kind, const std::filesystem::path& folder);
    bool wait_for_ready();

    bool ready_ = false;
#ifdef _WIN32
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
#else
    pid_t process_ = -1;
    int input_ = -1;
    int output_ = -1;
#endif
};

#ifdef _WIN32

inline bool BrowserLockHolder::start(const std::string& kind, const std::filesystem::path& folder) {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring program =
        std::filesystem::path(own).parent_path().native() + L"\\" TIDORA_BROWSER_LOCK_HOLDER;
    std::wstring command = L"\"" + program + L"\" " + std::wstring(kind.begin(), kind.end()) +
                           L" \"" + folder.native() + L"\"";
    // The holder's ends of both pipes are inherited; ours are not, so that
    // closing our end of its input is the end of its input.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_input = nullptr;
    HANDLE child_output = nullptr;
    if (!CreatePipe(&child_input, &input_, &inherited, 0))
        return false;
    if (!CreatePipe(&output_, &child_output, &inherited, 0)) {
        CloseHandle(child_input);
        return false;
    }
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &started);
    CloseHandle(child_input);
    CloseHandle(child_output);
    if (!created)
        return false;
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    return true;
}

inline bool BrowserLockHolder::wait_for_ready() {
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    std::string said;
    while (std::chrono::steady_clock::now() < deadline) {
        DWORD available = 0;
        if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0) {
            Sleep(10);
            continue;
        }
        char buffer[64];
        DWORD read = 0;
        if (!ReadFile(output_, buffer, sizeof buffer, &read, nullptr))
            return false;
        said.append(buffer, read);
        if (said.find('\n') != std::string::npos)
            return said == "ready\n";
    }
    return false;
}

inline bool BrowserLockHolder::release() {
    if (input_ != nullptr) {
        CloseHandle(input_);
        input_ = nullptr;
    }
    if (output_ != nullptr) {
        CloseHandle(output_);
        output_ = nullptr;
    }
    if (process_ == nullptr)
        return false;
    const auto milliseconds = std::chrono::milliseconds(DEADLINE).count();
    bool ended = WaitForSingleObject(process_, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process_, 1);
    DWORD status = 1;
    ended = ended && GetExitCodeProcess(process_, &status) && status == 0;
    CloseHandle(process_);
    process_ = nullptr;
    return ended;
}

#else

inline bool BrowserLockHolder::start(const std::string& kind, const std::filesystem::path& folder) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        return false;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const std::string program = TIDORA_BROWSER_LOCK_HOLDER;
    const std::string folder_text = folder.string();
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(kind.c_str()),
                         const_cast<char*>(folder_text.c_str()), nullptr};
    const int failed =
        posix_spawn(&process_, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    output_ = output[0];
    if (failed != 0)
        process_ = -1;
    return failed == 0;
}

inline bool BrowserLockHolder::wait_for_ready() {
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    std::string said;
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        pollfd waiting{output_, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (poll(&waiting, 1, static_cast<int>(left.count()) + 1) <= 0)
            continue;
        char buffer[64];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        said.append(buffer, static_cast<std::size_t>(count));
        if (said.find('\n') != std::string::npos)
            return said == "ready\n";
    }
    return false;
}

inline bool BrowserLockHolder::release() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
    if (process_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(process_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        usleep(10'000);
    if (ended == 0) {
        kill(process_, SIGKILL);
        waitpid(process_, &status, 0);
    }
    process_ = -1;
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif

} // namespace tidora::test
