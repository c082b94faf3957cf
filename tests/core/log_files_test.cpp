#include "core/log_files.h"

#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/state_folder.h"
#include "test_folder.h"

namespace tidora {
namespace {

using test::read_file;

class LogFiles : public test::StateFolderTest {};

// The file's text with CR LF read back as LF, so one expectation fits all systems.
std::string read_lines(const std::filesystem::path& path) {
    std::string text = read_file(path);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    return lines;
}

TEST_F(LogFiles, ActivityLogGrowsByOneLinePerEntry) {
    append_log_file("[01.02.2025 10:00:00] Reinigung gestartet ...");
    append_log_file("[01.02.2025 10:00:01] Ärger – {size}");
    EXPECT_EQ(read_file(LOG_FILE()),
              test::system_lines("[01.02.2025 10:00:00] Reinigung gestartet ...\n"
                                 "[01.02.2025 10:00:01] Ärger – {size}\n"));
}

TEST_F(LogFiles, TwoFailuresAppendTwoBlocksWithHeaders) {
    std::string first = log_crash("std::runtime_error", "boom", " 0# alpha\n 1# beta\n");
    std::string second = log_crash("unknown exception", "", " 0# gamma");

    EXPECT_EQ(read_lines(CRASH_LOG_FILE()), "\n" + first + "\n" + second);
    static const std::regex header(R"(===== \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d =====\n)");
    for (const std::string& block : {first, second}) {
        std::smatch found;
        ASSERT_TRUE(std::regex_search(block, found, header)) << block;
        EXPECT_EQ(found.position(0), 0) << block;
        EXPECT_EQ(block.back(), '\n');
    }
    EXPECT_NE(first.find("\nstd::runtime_error: boom\n"), std::string::npos) << first;
    EXPECT_NE(first.find("  0# alpha\n   1# beta\n"), std::string::npos) << first;
    EXPECT_NE(second.find("\nunknown exception\n"), std::string::npos) << second;
}

TEST_F(LogFiles, CrashBlocksFromManyThreadsNeverInterleave) {
    constexpr int THREADS = 8;
    constexpr int BLOCKS = 25;
    std::vector<std::thread> threads;
    for (int id = 0; id < THREADS; ++id) {
        threads.emplace_back([id] {
            std::string tag = "thread" + std::to_string(id);
            std::string trace;
            for (int frame = 0; frame < 40; ++frame)
                trace += " " + std::to_string(frame) + "# " + tag + "_frame\n";
            for (int i = 0; i < BLOCKS; ++i)
                log_crash(tag, "message of " + tag, trace);
        });
    }
    for (auto& thread : threads)
        thread.join();

    // Every block: empty line, header, headline, title, 40 frames of one thread.
    std::string text = read_lines(CRASH_LOG_FILE());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    constexpr std::size_t BLOCK_LINES = 44;
    ASSERT_EQ(lines.size(), std::size_t{THREADS} * BLOCKS * BLOCK_LINES);
    for (std::size_t first = 0; first < lines.size(); first += BLOCK_LINES) {
        ASSERT_EQ(lines[first], "");
        ASSERT_EQ(lines[first + 1].substr(0, 6), "===== ");
        std::string tag = lines[first + 2].substr(0, lines[first + 2].find(':'));
        ASSERT_EQ(lines[first + 2], tag + ": message of " + tag);
        for (std::size_t frame = 4; frame < BLOCK_LINES; ++frame)
            ASSERT_NE(lines[first + frame].find(tag + "_frame"), std::string::npos)
                << "line " << first + frame;
    }
}

TEST_F(LogFiles, WritesThatCannotHappenAreSkipped) {
    const std::filesystem::path folder = state_folder();
    std::filesystem::remove_all(folder);
    test::write_file(folder, "now a file");
    EXPECT_NO_THROW(append_log_file("line"));
    std::string block = log_crash("kind", "message", "");
    EXPECT_NE(block.find("kind: message"), std::string::npos);
    EXPECT_EQ(read_file(folder), "now a file");
}

} // namespace
} // namespace tidora
