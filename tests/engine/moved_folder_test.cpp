// A folder moved out of the cleaned folder while a clean runs (a user
// rescuing it) is no longer the clean's: what was written into it after the
// move stays, and the user is told where the clean stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "engine/clean.h"
#include "platform/system_kind.h"
#include "tests/engine/test_tree.h"
#ifdef _WIN32
#include "tests/platform/windows_test_support.h"
#endif

namespace tidora {
namespace {

namespace fs = test::fs;
using test::TempTree;
using test::utf8;
using test::write_file;

struct MoveCase {
    const char* name;
    WalkPoint point;
    const char* folder; // below the cleaned folder, '/' for the separator
    // Whether the subfolder s1 is certain to be still there at the move. When
    // s2's listing is the moment, s1 may have been emptied and removed before,
    // by another worker or by coming first in the listing, while it was still
    // inside the cleaned folder.
    bool s1_before_move;
};

// Moved when the folder itself is listed, when one of its subfolders is
// listed, and once a subfolder is emptied, right before it would be removed.
const MoveCase MOVE_CASES[] = {
    {"ItselfListed", WalkPoint::listed, "move", true},
    {"ItsSubfolderListed", WalkPoint::listed, "move/s2", false},
    {"ItsEmptiedSubfolderLeft", WalkPoint::leaving, "move/s1", true},
};

struct WalkCase {
    const char* name;
    WalkOptions options;
};

// One worker, the default workers, and so few handles that folders are
// closed and opened again by name all the time.
const WalkCase WALK_CASES[] = {
    {"OneWorker", WalkOptions{1}},
    {"DefaultWorkers", WalkOptions{}},
    {"FewHandles", WalkOptions{2, 3}},
};

std::string native(const char* path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '/', platform::PATH_SEPARATOR);
    return text;
}

// Failures name the cases, not their bytes.
void PrintTo(const MoveCase& move, std::ostream* out) {
    *out << move.name;
}
void PrintTo(const WalkCase& walk, std::ostream* out) {
    *out << walk.name;
}

class MovedFolderTest : public ::testing::TestWithParam<std::tuple<MoveCase, WalkCase>> {};

TEST_P(MovedFolderTest, WhatIsWrittenIntoAFolderMovedOutMidRunStays) {
    const auto& [move, walk] = GetParam();
    TempTree tree;
    const fs::path top = fs::canonical(tree.root());
    const fs::path root = top / "temp";
    const fs::path rescued = top / "rescued";
    write_file(root / "a.tmp", 1);
    write_file(root / "move/m.tmp", 2);
    write_file(root / "move/s1/x.tmp", 3);
    write_file(root / "move/s2/y.tmp", 4);
    write_file(root / "move/s2/deep/z.tmp", 5);
    write_file(root / "z/last.tmp", 6);
    fs::create_directories(rescued);

    // Moves the folder out once, at the chosen point, and writes a new file
    // into it and each of its subfolders but the one emptied (which must
    // stay as the empty folder it is).
    std::atomic<bool> moved{false};
    std::string move_failure;
    std::vector<fs::path> written;
    WalkOptions options = walk.options;
    options.test_hook = [&](WalkPoint point, const std::string& relative_path) {
        if (point != move.point || relative_path != native(move.folder) || moved.exchange(true)) {
            return;
        }
        // Nothing here throws: the hook runs on one of the walk's workers,
        // which an exception would leave half done. The other workers go on
        // deleting meanwhile, so a folder may be gone or, under wine, refuse
        // to be listed while its removal is pending.
        std::error_code error;
        fs::rename(root / "move", rescued / "move", error);
        if (error) {
            move_failure = error.message();
            return;
        }
        std::vector<fs::path> folders{rescued / "move"};
        for (auto it = fs::recursive_directory_iterator(rescued / "move", error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            std::error_code kind_error;
            if (it->is_directory(kind_error) && it->path().filename() != "s1") {
                folders.push_back(it->path());
            }
        }
        for (const fs::path& folder : folders) {
            written.push_back(folder / "late.txt");
            write_file(written.back(), 7, 'l');
        }
    };
    set_language("en");
    std::vector<std::string> warnings;
    const CleanResult result = clean_folder_contents(
        utf8(root),
        [&](const std::string& message, const std::string& tag) {
            if (tag == "warn") {
                warnings.push_back(message);
            }
        },
        {}, Elevation::detect, std::chrono::hours{0}, {}, options);

    ASSERT_TRUE(moved.load());
    ASSERT_EQ(move_failure, "");
    for (const fs::path& file : written) {
        EXPECT_EQ(test::read_file(file), "lllllll") << utf8(file);
    }
#ifdef _WIN32
    // wine keeps the path a folder was opened by, reports it as the final
    // path and opens children through it. So under wine a folder moved out
    // still passes the check by its path, and what it held when listed, or an
    // emptied subfolder, may still go; its subfolders can no longer be opened
    // and are named as skipped. What was written into it after the move stays
    // all the same, which is what wine can show; Windows names the new place.
    if (test::windows::running_under_wine()) {
        return;
    }
#endif
    if (move.s1_before_move) {
        EXPECT_TRUE(fs::is_directory(rescued / "move/s1"));
    }
    // Everything that stayed inside is cleaned as ever.
    EXPECT_FALSE(fs::exists(root / "a.tmp"));
    EXPECT_FALSE(fs::exists(root / "z"));
    EXPECT_EQ(result.skipped, 0u);
    // Where the clean stopped is said, once for each folder found outside;
    // how many that are depends on which worker met the move first.
    ASSERT_FALSE(warnings.empty());
    for (const std::string& line : warnings) {
        EXPECT_EQ(line.rfind("  Stopped in " + utf8(root / "move"), 0), 0u) << line;
    }
    std::vector<std::string> distinct = warnings;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (move.point == WalkPoint::listed && std::string(move.folder) == "move") {
        // Moved before anything of it went: all of it stays, said in one line.
        EXPECT_EQ(test::read_file(rescued / "move/s2/deep/z.tmp"), "xxxxx");
        EXPECT_EQ(test::count_entries(rescued / "move"), 7u + written.size());
        EXPECT_EQ(warnings.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedFolderTest,
                         ::testing::Combine(::testing::ValuesIn(MOVE_CASES),
                                            ::testing::ValuesIn(WALK_CASES)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

} // namespace
} // namespace tidora
