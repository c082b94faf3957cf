// The command-line program as a separate process on a pseudo-terminal: the
// progress line that only a terminal gets, and Ctrl+C typed there.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/size_text.h"
#include "tests/runs/runs_test_support.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

struct Finished {
    std::string terminal; // everything the program wrote to the terminal
    int status = -1;      // its exit status, or -1 when it did not end in time
};

// Runs tidora-cli with `arguments` on a new pseudo-terminal, standard
// output and error both on it; `on_output` sees what has come so far after
// each read and may type on the terminal.
Finished run_on_terminal(const std::vector<std::string>& arguments,
                         const std::function<void(const std::string&, int)>& on_output = {}) {
    std::vector<std::string> words{TIDORA_CLI_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    Finished finished;
    if (child < 0)
        return finished;
    const auto deadline = steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (steady_clock::now() < deadline) {
        pollfd readable{terminal, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0)
            continue;
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count <= 0)
            break; // EIO: the program and its terminal are gone
        finished.terminal.append(buffer, static_cast<std::size_t>(count));
        if (on_output)
            on_output(finished.terminal, terminal);
    }
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        finished.status = WEXITSTATUS(status);
    close(terminal);
    return finished;
}

std::uint64_t regular_files_in(const fs::path& folder) {
    std::uint64_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

std::size_t files_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(folder),
                                                  fs::recursive_directory_iterator()));
}

class CliTerminalTest : public ::testing::Test {
protected:
    testing::RunsEnvironment env; // the child inherits its folders
};

TEST_F(CliTerminalTest, TheProgressLineGoesToATerminalOnly) {
    for (int i = 0; i < 5; ++i)
        testing::write_file(env.temp() / ("f" + std::to_string(i) + ".tmp"), 100);
    // The files are new: --older-than 0 keeps none of them.
    const Finished on_terminal =
        run_on_terminal({"preview", "--only", "user_temp", "--older-than", "0"});
    ASSERT_EQ(on_terminal.status, 0) << on_terminal.terminal;
    EXPECT_NE(on_terminal.terminal.find("\rListing 1 of 1, "), std::string::npos)
        << on_terminal.terminal;

    const fs::path error_file = env.root / "error.txt";
    const std::string command = std::string(TIDORA_CLI_PROGRAM) +
                                " clean --only user_temp --older-than 0 > /dev/null 2> '" +
                                error_file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream error;
    error << std::ifstream(error_file).rdbuf();
    EXPECT_EQ(error.str(), "");
    EXPECT_EQ(files_in(env.temp()), 0u);
}

// Typed once the clean has begun, Ctrl+C ends it at the next file: the run
// is logged and counted, most files are still there, and the status is 130.
TEST_F(CliTerminalTest, CtrlCStopsTheCleanAtTheNextFile) {
    constexpr int FILES = 20000;
    for (int i = 0; i < FILES; ++i)
        testing::write_file(env.temp() / std::to_string(i % 50) / (std::to_string(i) + ".tmp"), 10);
    bool typed = false;
    const Finished finished =
        run_on_terminal({"clean", "--only", "user_temp", "--older-than", "0"},
                        [&](const std::string& text, int tty) {
                            if (!typed && text.find("Cleaning 1 of 1") != std::string::npos) {
                                typed = write(tty, "\x03", 1) == 1;
                            }
                        });
    ASSERT_TRUE(typed) << finished.terminal;
    EXPECT_EQ(finished.status, 130) << finished.terminal;
    const std::size_t left = files_in(env.temp());
    EXPECT_GT(left, static_cast<std::size_t>(FILES / 2));

    const Settings saved = env.read_settings();
    const std::uint64_t freed = saved["lifetime_freed"].get<std::uint64_t>();
    std::stringstream log;
    log << std::ifstream(env.log_file()).rdbuf();
    // Each file deleted freed its 10 bytes, and each one left freed none.
    EXPECT_EQ(freed, (FILES - regular_files_in(env.temp())) * 10);
    EXPECT_NE(log.str().find(t("log_clean_stopped", {{"size", human_readable_size(freed)}})),
              std::string::npos)
        << log.str();
}

} // namespace
} // namespace tidora
