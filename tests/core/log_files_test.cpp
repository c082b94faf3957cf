/*
 * Checks the activity log and the crash log by writing entries and reading the files back whole.
 * append_log_file adds one line to LOG_FILE(), while log_crash adds a block to CRASH_LOG_FILE()
 * and also returns the block's text, which the tests compare with the file. The time in a crash
 * header is not known beforehand, so its shape is checked instead of its value.
 */
#include "core/log_files.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/state_folder.h"
#include "test_folder.h"
#include "tests/platform/windows_test_support.h"

namespace tidora {
namespace {

using test::read_file;

class LogFiles : public test::StateFolderTest {};

// The file's text with CR LF read back as LF, so one expectation fits all systems.
std::string read_lines(const std::filesystem::path& path) {
    std::string text = read_file(path);
    std::string lines;
    // Drops a CR only where an LF follows, so "a\r\nb\rc" becomes "a\nb\rc". A stray CR stays in
    // the text and still fails a comparison.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    return lines;
}

// "===== dd.mm.yyyy HH:MM:SS ====="
bool is_crash_header(std::string_view line) {
    // A 0 in the shape stands for any digit, and the other characters must match exactly. The date
    // itself is not checked: 99.99.9999 would pass too.
    const std::string_view shape = "===== 00.00.0000 00:00:00 =====";
    if (line.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        bool digit_expected = shape[i] == '0';
        bool is_digit = line[i] >= '0' && line[i] <= '9';
        if (digit_expected ? !is_digit : line[i] != shape[i])
            return false;
    }
    return true;
}

TEST_F(LogFiles, ActivityLogGrowsByOneLinePerEntry) {
    append_log_file("[01.02.2025 10:00:00] Reinigung gestartet ...");
    // The braces must reach the file as written: the log takes finished text and fills no
    // placeholders.
    append_log_file("[01.02.2025 10:00:01] Ärger – {size}");
    EXPECT_EQ(read_file(LOG_FILE()),
              test::system_lines("[01.02.2025 10:00:00] Reinigung gestartet ...\n"
                                 "[01.02.2025 10:00:01] Ärger – {size}\n"));
}

TEST_F(LogFiles, TwoFailuresAppendTwoBlocksWithHeaders) {
    std::string first = log_crash("std::runtime_error", "boom", " 0# alpha\n 1# beta\n");
    std::string second = log_crash("unknown exception", "", " 0# gamma");

    // The empty line before a block goes to the file but is not part of the returned text, hence
    // the "\n" put before both.
    EXPECT_EQ(read_lines(CRASH_LOG_FILE()), "\n" + first + "\n" + second);
    for (const std::string& block : {first, second}) {
        EXPECT_TRUE(is_crash_header(block.substr(0, block.find('\n')))) << block;
        EXPECT_EQ(block.back(), '\n');
    }
    EXPECT_NE(first.find("\nstd::runtime_error: boom\n"), std::string::npos) << first;
    // Frames are indented by two more spaces: " 1# beta" comes in with one space and stands with
    // three.
    EXPECT_NE(first.find("  0# alpha\n   1# beta\n"), std::string::npos) << first;
    // With an empty message the headline is the kind alone, without a colon.
    EXPECT_NE(second.find("\nunknown exception\n"), std::string::npos) << second;
}

TEST_F(LogFiles, AFailureQuotingANameKeepsItsHeadlineOnOneLine) {
    // The message holds a line break followed by text shaped like a crash header. Written raw, it
    // would look like the start of a second block, so both the break and the escape character must
    // appear as visible signs.
    const std::string block = log_crash(
        "std::filesystem::filesystem_error",
        "cannot remove: \"/tmp/a\n===== 01.01.2025 10:00:00 =====\x1b[2J\"", " 0# alpha\n");
    EXPECT_NE(block.find("\nstd::filesystem::filesystem_error: cannot remove: "
                         "\"/tmp/a␊===== 01.01.2025 10:00:00 =====␛[2J\"\nChain of calls"),
              std::string::npos)
        << block;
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
    // Relies on the text ending in a line break, as a block does; without one, end would be npos
    // and start would wrap round to 0.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    constexpr std::size_t BLOCK_LINES = 44;
    // 8 threads times 25 blocks times 44 lines make 8800, so a lost or torn block shows here
    // before the lines are looked at.
    ASSERT_EQ(lines.size(), std::size_t{THREADS} * BLOCKS * BLOCK_LINES);
    for (std::size_t first = 0; first < lines.size(); first += BLOCK_LINES) {
        ASSERT_EQ(lines[first], "");
        ASSERT_TRUE(is_crash_header(lines[first + 1])) << lines[first + 1];
        // The headline tells which thread wrote the block, and the 40 frames from the fifth line
        // on must carry the same tag.
        std::string tag = lines[first + 2].substr(0, lines[first + 2].find(':'));
        ASSERT_EQ(lines[first + 2], tag + ": message of " + tag);
        for (std::size_t frame = 4; frame < BLOCK_LINES; ++frame)
            ASSERT_NE(lines[first + frame].find(tag + "_frame"), std::string::npos)
                << "line " << first + frame;
    }
}

TEST_F(LogFiles, WritesThatCannotHappenAreSkipped) {
    const std::filesystem::path folder = state_folder();
    // The folder is gone while the program holds it open. Under wine the host
    // removes it: mingw's remove_all would wait for the program's handle.
#ifdef _WIN32
    test::windows::remove_tree(folder.native());
#else
    std::filesystem::remove_all(folder);
#endif
    // With a file in the folder's place, the folder cannot simply be created again, so both writes
    // have to fail.
    test::write_file(folder, "now a file");
    EXPECT_NO_THROW(append_log_file("line"));
    // The block is still returned when it cannot be written, so the caller has the text to show.
    std::string block = log_crash("kind", "message", "");
    EXPECT_NE(block.find("kind: message"), std::string::npos);
    EXPECT_EQ(read_file(folder), "now a file");
}

} // namespace
} // namespace tidora
