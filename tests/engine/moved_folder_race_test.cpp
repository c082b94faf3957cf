// Folders moved out of the cleaned folder by another thread while real cleans
// run, round after round: every file written into a moved folder after its
// move stays. Apart from the quick tests, as it takes its time; the sanitizer
// stages of the full run build and run it.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/clean.h"
#include "tests/engine/test_tree.h"

namespace tidora {
namespace {

namespace fs = test::fs;
using test::TempTree;
using test::utf8;
using test::write_file;

constexpr int FOLDERS = 16;

void build_round(const fs::path& root) {
    for (int folder = 0; folder < FOLDERS; ++folder) {
        const fs::path dir = root / ("d" + std::to_string(folder));
        for (const char* sub : {"a", "b/c", "b/d"}) {
            for (int file = 0; file < 25; ++file) {
                write_file(dir / sub / ("f" + std::to_string(file)), 1);
            }
        }
    }
}

TEST(MovedFolderRaceTest, FilesWrittenIntoFoldersMovedOutMidRunAllStay) {
    TempTree tree;
    const fs::path top = fs::canonical(tree.root());
    const WalkOptions walks[] = {WalkOptions{4, 64}, WalkOptions{2, 5}, WalkOptions{1}};
    std::size_t moved_in_all = 0;
    for (int round = 0; round < 60; ++round) {
        const fs::path root = top / ("round" + std::to_string(round));
        const fs::path rescued = top / ("rescued" + std::to_string(round));
        build_round(root);
        fs::create_directories(rescued);
        std::atomic<bool> done{false};
        std::vector<fs::path> written;
        // Moves the folders out one after another while the clean runs, each
        // at a different moment of it, and writes a file into every folder
        // of what it moved.
        std::thread mover([&] {
            for (int folder = round % 3; folder < FOLDERS && !done.load(); folder += 2) {
                const std::string name = "d" + std::to_string(folder);
                std::error_code error;
                fs::rename(root / name, rescued / name, error);
                if (error) {
                    continue; // already gone: the clean removed it
                }
                std::vector<fs::path> folders{rescued / name};
                for (auto it = fs::recursive_directory_iterator(rescued / name, error);
                     !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                    if (it->is_directory()) {
                        folders.push_back(it->path());
                    }
                }
                for (const fs::path& moved : folders) {
                    // A folder the clean emptied and confirmed just before
                    // the move may still be removed, being empty: a write into
                    // it then fails, and only what was written is checked.
                    std::ofstream file(moved / "late.txt", std::ios::binary);
                    file << "llll";
                    file.close();
                    if (file) {
                        written.push_back(moved / "late.txt");
                    }
                }
                std::this_thread::yield();
            }
        });
        clean_folder_contents(utf8(root), {}, {}, Elevation::detect, std::chrono::hours{0}, {},
                              walks[round % 3]);
        done = true;
        mover.join();
        for (const fs::path& file : written) {
            ASSERT_EQ(test::read_file(file), "llll") << utf8(file) << " in round " << round;
        }
        moved_in_all += written.size();
    }
    // The race is real only if some moves came in time.
    EXPECT_GT(moved_in_all, 0u);
}

} // namespace
} // namespace tidora
