/*
 * Checks the folder measuring and the recycle bin sums against real trees whose sizes are known in
 * advance. Most tests lay out the same sample in a temporary tree, pass its root as a UTF-8 string
 * to the measuring call and compare bytes, file count and, where time matters, the limit flag. The
 * expected totals are derived from that sample, so a change to one of its sizes or files shifts
 * the numbers in many tests at once. The tests built on symbolic links and permission bits compile
 * only off Windows.
 */
#include "engine/measure.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/system_kind.h"
#include "tests/engine/test_environment.h"
#include "tests/engine/test_tree.h"

namespace tidora {
namespace {

using test::TempTree;
using test::utf8;
using test::write_file;
using test::fs::path;

// root: 10 + 20 bytes; sub: 300; sub/deep: 4000 and an empty file.
void build_sample(const TempTree& tree) {
    write_file(tree / "root/a", 10);
    write_file(tree / "root/b", 20);
    write_file(tree / "root/sub/c", 300);
    write_file(tree / "root/sub/deep/d", 4000);
    write_file(tree / "root/sub/deep/empty", 0);
    // A folder without files adds nothing: the totals stay at 4330 bytes and 5 files, the
    // zero-byte file being counted but not this folder.
    test::fs::create_directories(tree / "root/empty_dir");
}

TEST(MeasureTest, SumsEveryFileBelowTheFolder) {
    TempTree tree;
    build_sample(tree);
    const Measurement m = folder_size_and_count(utf8(tree / "root"));
    EXPECT_EQ(m.bytes, 4330u);
    EXPECT_EQ(m.files, 5u);
    EXPECT_FALSE(m.limit_reached);
}

TEST(MeasureTest, AnythingButAnExistingFolderMeasuresNothing) {
    TempTree tree;
    write_file(tree / "file", 50);
    // A plain file as the start folder yields 0, not its own 50 bytes: only what lies below a
    // folder is summed.
    for (const std::string& folder : {std::string(), utf8(tree / "file"), utf8(tree / "missing")}) {
        const Measurement m = folder_size_and_count(folder);
        EXPECT_EQ(m.bytes, 0u) << folder;
        EXPECT_EQ(m.files, 0u) << folder;
        EXPECT_FALSE(m.limit_reached) << folder;
    }
}

// One set of exclusions with the totals that remain once they are left out. Excluding
// root/sub/deep, for instance, takes away 4000 bytes and two files, one of them empty: 4330
// becomes 330 and 5 becomes 3.
struct ExcludedCase {
    const char* name;
    std::vector<path> excluded; // relative to the tree
    std::uint64_t bytes;
    std::uint64_t files;
};

TEST(MeasureTest, LeavesOutWhatTheExclusionsProtect) {
    const ExcludedCase cases[] = {
        {"the folder itself", {"root"}, 0, 0},
        {"a parent of the folder", {"."}, 0, 0},
        {"a deep subfolder", {"root/sub/deep"}, 330, 3},
        {"a file", {"root/sub/c"}, 4030, 4},
        {"a file and a folder", {"root/a", "root/sub"}, 20, 1},
        {"a name that only shares a prefix", {"root/su", "root/sub/dee"}, 4330, 5},
        {"paths elsewhere", {"elsewhere/a", "root2"}, 4330, 5},
    };
    TempTree tree;
    build_sample(tree);
    // Measuring changes nothing on disk, so the cases can share one tree.
    for (const ExcludedCase& c : cases) {
        ExclusionList exclusions;
        for (const path& relative : c.excluded) {
            exclusions.push_back(utf8(tree.root() / relative));
        }
        const Measurement m = folder_size_and_count(utf8(tree / "root"), 4.0, exclusions);
        EXPECT_EQ(m.bytes, c.bytes) << c.name;
        EXPECT_EQ(m.files, c.files) << c.name;
    }
}

TEST(MeasureTest, ExclusionsWrittenDifferentlyStillMatch) {
    TempTree tree;
    build_sample(tree);
    const std::string root = utf8(tree / "root");
    // The first path reduces to root/sub/deep and the second to root/a, which leaves b and c: 20 +
    // 300 = 320 bytes in two files. A plain text comparison would miss both and give 4330.
    const Measurement m =
        folder_size_and_count(root, 4.0, {root + "/sub/./deep/../deep/", root + "//a"});
    EXPECT_EQ(m.bytes, 320u);
    EXPECT_EQ(m.files, 2u);
}

TEST(MeasureTest, AnExpiredLimitStillCountsTheStartFoldersOwnFiles) {
    TempTree tree;
    build_sample(tree);
    // With no time at all, a and b are still counted (10 + 20), but the subfolders are not, and
    // the flag marks the result as partial.
    const Measurement m = folder_size_and_count(utf8(tree / "root"), 0.0);
    EXPECT_EQ(m.bytes, 30u);
    EXPECT_EQ(m.files, 2u);
    EXPECT_TRUE(m.limit_reached);
}

TEST(MeasureTest, ANegativeLimitMeansNoLimit) {
    TempTree tree;
    build_sample(tree);
    // Below zero the limit is off, whereas exactly 0.0 has expired at once.
    const Measurement m = folder_size_and_count(utf8(tree / "root"), -1.0);
    EXPECT_EQ(m.files, 5u);
    EXPECT_FALSE(m.limit_reached);
}

TEST(MeasureTest, RecycleBinIsEmptyOffWindows) {
    if (platform::IS_WINDOWS) {
        GTEST_SKIP() << "the bins of this machine's drives are not ours to assume";
    }
    EXPECT_EQ(recycle_bin_size(), 0u);
}

TEST(MeasureTest, RecycleBinSumsTheBinsOfEveryDriveGiven) {
    TempTree tree;
    write_file(tree / "C/$Recycle.Bin/S-1-5-21/$Rabc.txt", 1000);
    write_file(tree / "C/$Recycle.Bin/S-1-5-21/$Iabc.txt", 50);
    write_file(tree / "D/$Recycle.Bin/S-1-5-21/$Rdir/inner", 200);
    write_file(tree / "F/$Recycle.Bin/S-1-5-18/$Rold", 7);
    write_file(tree / "F/not-the-bin", 90000);
    write_file(tree / "G/files", 30000); // a drive without a bin
    const std::string separator(1, platform::PATH_SEPARATOR);
    // Roots as the drive list gives them, with their separator, and without.
    const std::vector<std::string> roots = {utf8(tree / "C") + separator, utf8(tree / "D"),
                                            utf8(tree / "F") + separator, utf8(tree / "G"),
                                            utf8(tree / "missing") + separator};
    // 1000 + 50 from C, 200 from the nested file on D and 7 from F. The 90000 bytes beside F's bin
    // stay out, and the drives without a bin or without a folder add 0.
    EXPECT_EQ(recycle_bin_size(roots), 1257u);
    EXPECT_EQ(recycle_bin_size(std::vector<std::string>{}), 0u);
}

TEST(MeasureTest, RecycleBinDrivesAreTheExistingOnesFromCToH) {
    const std::vector<std::string> roots = recycle_bin_drive_roots();
    if (!platform::IS_WINDOWS) {
        EXPECT_TRUE(roots.empty());
        return;
    }
    // Has to stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), "C:\\");
    for (const std::string& root : roots) {
        ASSERT_EQ(root.size(), 3u);
        EXPECT_TRUE(root[0] >= 'C' && root[0] <= 'H') << root;
        EXPECT_TRUE(platform::drive_root_exists(root[0])) << root;
    }
}

#ifndef _WIN32

TEST(MeasureTest, LinksToFoldersAreNeverEnteredAndLinksToFilesCountTheirTarget) {
    TempTree tree;
    build_sample(tree);
    write_file(tree / "outside/big", 100000);
    test::fs::create_directory_symlink(tree / "outside", tree / "root/to_outside");
    // This link points back to a folder above it, so following it would count the same files again
    // and again.
    test::fs::create_directory_symlink(tree / "root/sub", tree / "root/sub/deep/loop");
    test::fs::create_symlink(tree / "outside/big", tree / "root/to_big");
    test::fs::create_symlink(tree / "nowhere", tree / "root/dangling");
    const Measurement m = folder_size_and_count(utf8(tree / "root"));
    // Only to_big adds to the sample: its target's 100000 bytes and one file. The dangling link
    // counts neither bytes nor a file.
    EXPECT_EQ(m.bytes, 4330u + 100000u);
    EXPECT_EQ(m.files, 6u);
}

TEST(MeasureTest, AStartFolderReachedThroughALinkIsMeasured) {
    const test::ScopedTrustRules standard_user(TrustRules::standard_user); // root trusts no link
    TempTree tree;
    build_sample(tree);
    test::fs::create_directory_symlink(tree / "root", tree / "link");
    EXPECT_EQ(folder_size_and_count(utf8(tree / "link")).bytes, 4330u);
}

TEST(MeasureTest, AFolderThatCannotBeListedIsPassedOverAndItsSiblingsMeasured) {
    TempTree tree;
    build_sample(tree);
    write_file(tree / "root/locked/hidden", 7000);
    TempTree::make_writable(tree.root());
    // Comes after the file is written, because a folder without permissions no longer lets an
    // ordinary user create anything in it.
    test::fs::permissions(tree / "root/locked", test::fs::perms::none);
    const std::string root = utf8(tree / "root");
    // Root passes over permission bits, so the folder is closed only to a process without those
    // privileges. The four numbers come back as one string and are compared outside.
    const auto output = test::run_unprivileged([&] {
        const Measurement whole = folder_size_and_count(root);
        const Measurement locked = folder_size_and_count(root + "/locked");
        return std::to_string(whole.bytes) + " " + std::to_string(whole.files) + " " +
               std::to_string(locked.bytes) + " " + std::to_string(locked.files);
    });
    if (!output) {
        GTEST_SKIP() << "cannot drop privileges";
    }
    // The hidden 7000 bytes are missing from the whole, the siblings are complete, and the locked
    // folder measured by itself gives zeros.
    EXPECT_EQ(*output, "4330 5 0 0");
}

#endif

} // namespace
} // namespace tidora
