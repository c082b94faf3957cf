// What a clean leaves to others: the sockets, FIFOs and device nodes that
// running programs talk through, and other users' entries in a folder that
// every user shares (/tmp, /var/tmp, /dev/shm).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "engine/clean.h"
#include "engine/measure.h"
#include "tests/engine/test_tree.h"

#ifndef _WIN32
#include <sys/sysmacros.h>
#endif

namespace tidora {
namespace {

#ifndef _WIN32

namespace fs = test::fs;
using test::TempTree;
using test::utf8;
using test::write_file;

// Every entry below `folder` (links not followed), as generic relative paths.
std::set<std::string> entries_below(const fs::path& folder) {
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        found.insert(it->path().lexically_relative(folder).generic_string());
    }
    return found;
}

// The files a preview of `folder` lists, relative to it.
std::set<std::string> listed_below(const fs::path& folder, PreviewResult& result) {
    std::set<std::string> listed;
    result = list_deletable_files(
        utf8(folder),
        [&](const DeletableFile& file) {
            listed.insert(fs::path(file.path).lexically_relative(folder).generic_string());
        },
        {}, {}, Elevation::standard);
    return listed;
}

// Sockets, FIFOs and device nodes stay wherever they are, at the top and
// deep down: neither measured nor listed, counted as kept, never as skipped;
// the folders holding them stay too, and the files beside them go.
TEST(SpecialEntriesTest, SocketsFifosAndDeviceNodesAreNeverDeletedAndCountAsKept) {
    TempTree tree;
    const fs::path root = tree / "root";
    write_file(root / "top.tmp", 10);
    write_file(root / "run/deep/file.tmp", 20);
    ASSERT_EQ(mkfifo((root / "top.fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root / "run/deep/fifo").c_str(), 0600), 0);
    const int top_socket = test::listen_at(root / "agent.sock");
    const int deep_socket = test::listen_at(root / "run/deep/x0");
    ASSERT_GE(top_socket, 0);
    ASSERT_GE(deep_socket, 0);
    std::set<std::string> left{"top.fifo", "agent.sock",    "run",
                               "run/deep", "run/deep/fifo", "run/deep/x0"};
    if (mknod((root / "run/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        left.insert("run/null");
    } else {
        ASSERT_TRUE(test::may_skip()) << "no device node could be made: " << std::strerror(errno);
        std::cout << "[ NOTE     ] without a device node: this user may not make one\n";
    }
    const std::uint64_t specials = left.size() - 2; // less the two folders

    const Measurement m = folder_size_and_count(utf8(root), -1.0);
    EXPECT_EQ(m.files, 2u);
    EXPECT_EQ(m.bytes, 30u);
    PreviewResult preview;
    EXPECT_EQ(listed_below(root, preview), (std::set<std::string>{"top.tmp", "run/deep/file.tmp"}));
    EXPECT_EQ(preview.kept_special, specials);
    const CleanResult r = clean_folder_contents(utf8(root), {});
    EXPECT_EQ(r.deleted, 2u);
    EXPECT_EQ(r.freed, 30u);
    EXPECT_EQ(r.kept_special, specials);
    EXPECT_EQ(r.skipped, 0u);
    EXPECT_EQ(r.kept_recent, 0u);
    EXPECT_EQ(entries_below(root), left);
    close(top_socket);
    close(deep_socket);
}

constexpr uid_t NOBODY = 65534;
constexpr uid_t OTHER_USER = 12345;

bool make_owned_file(const fs::path& path, std::size_t size, uid_t owner) {
    write_file(path, size);
    return lchown(path.c_str(), owner, owner) == 0;
}

bool make_owned_folder(const fs::path& path, fs::perms mode, uid_t owner) {
    std::error_code error;
    fs::create_directories(path, error);
    fs::permissions(path, mode, error);
    return !error && lchown(path.c_str(), owner, owner) == 0;
}

// What one walk of a shared folder found, as text to compare.
std::string walk_report(const fs::path& folder, const std::string& name) {
    const Measurement m = folder_size_and_count(utf8(folder), -1.0, {}, Elevation::standard);
    PreviewResult preview;
    std::string report = name + " measured " + std::to_string(m.files) + " " +
                         std::to_string(m.bytes) + "\n" + name + " listed";
    for (const std::string& file : listed_below(folder, preview)) {
        report += " " + file;
    }
    const CleanResult r = clean_folder_contents(utf8(folder), {}, {}, Elevation::standard);
    report += "\n" + name + " deleted " + std::to_string(r.deleted) + " freed " +
              std::to_string(r.freed) + " skipped " + std::to_string(r.skipped) + " special " +
              std::to_string(r.kept_special) + " excluded " + std::to_string(r.excluded) + "\n" +
              name + " left";
    for (const std::string& entry : entries_below(folder)) {
        report += " " + entry;
    }
    return report + "\n";
}

// In a folder every user shares, a user cleans only what is theirs: another
// user's files, folder, FIFO and socket are neither measured, listed, counted
// nor entered, even where the kernel would let the clean delete them (a file
// of the user's own inside the other user's world-writable folder). A folder
// of the user's own is cleaned as usual, another user's file in it included,
// and a shared folder below it is shared again. Root is no exception inside
// a folder of its own: another user's work in a shared subfolder stays.
TEST(SharedFolderTest, OnlyTheUsersOwnEntriesAreMeasuredListedAndDeleted) {
    TempTree tree;
    const fs::path mount = fs::canonical(tree.root()) / "mount";
    fs::create_directories(mount);
    TempTree::make_writable(tree.root());
    const fs::perms shared = fs::perms::all | fs::perms::sticky_bit;
    const auto output = test::run_with_own_mounts([&]() -> std::string {
        if (!test::mount_tmpfs(mount)) {
            return "skip: no tmpfs could be mounted";
        }
        // The mount's own root is refused as a folder to clean, so the shared
        // folders lie one level down.
        const fs::path tmp = mount / "tmp";
        const fs::path root_work = mount / "root_work";
        if (!make_owned_folder(tmp, shared, 0)) {
            return "skip: no shared folder could be made";
        }
        const int socket = test::listen_at(tmp / "agent.sock");
        const int other_socket = test::listen_at(tmp / ".X0");
        const bool prepared = socket >= 0 && other_socket >= 0 &&
                              lchown((tmp / "agent.sock").c_str(), NOBODY, NOBODY) == 0 &&
                              lchown((tmp / ".X0").c_str(), OTHER_USER, OTHER_USER) == 0 &&
                              mkfifo((tmp / "mine.fifo").c_str(), 0600) == 0 &&
                              lchown((tmp / "mine.fifo").c_str(), NOBODY, NOBODY) == 0 &&
                              mkfifo((tmp / "their.fifo").c_str(), 0666) == 0 &&
                              lchown((tmp / "their.fifo").c_str(), OTHER_USER, OTHER_USER) == 0 &&
                              make_owned_file(tmp / "mine.tmp", 1, NOBODY) &&
                              make_owned_file(tmp / "theirs.tmp", 1000, OTHER_USER) &&
                              make_owned_folder(tmp / "their_dir", fs::perms::all, OTHER_USER) &&
                              make_owned_file(tmp / "their_dir/work.txt", 2000, OTHER_USER) &&
                              make_owned_file(tmp / "their_dir/mine_there.tmp", 4000, NOBODY) &&
                              make_owned_folder(tmp / "my_dir/sub", fs::perms::owner_all, NOBODY) &&
                              make_owned_folder(tmp / "my_dir", fs::perms::owner_all, NOBODY) &&
                              make_owned_file(tmp / "my_dir/a.tmp", 10, NOBODY) &&
                              make_owned_file(tmp / "my_dir/sub/b.tmp", 20, NOBODY) &&
                              make_owned_file(tmp / "my_dir/given.tmp", 40, OTHER_USER) &&
                              make_owned_folder(tmp / "my_dir/spool", shared, NOBODY) &&
                              make_owned_file(tmp / "my_dir/spool/my.tmp", 100, NOBODY) &&
                              make_owned_file(tmp / "my_dir/spool/their.tmp", 8000, OTHER_USER) &&
                              make_owned_folder(root_work / "spool", shared, 0) &&
                              make_owned_file(root_work / "plain.tmp", 200, 0) &&
                              make_owned_file(root_work / "spool/root.tmp", 400, 0) &&
                              make_owned_file(root_work / "spool/their.tmp", 16000, OTHER_USER);
        if (!prepared) {
            return std::string("skip: the tree of two users could not be made (") +
                   std::strerror(errno) + "); this needs root";
        }
        std::string report = walk_report(root_work, "root");
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {
            return "skip: cannot become nobody";
        }
        report += walk_report(tmp, "nobody");
        close(socket);
        close(other_socket);
        return report;
    });
    if (!output || output->starts_with("skip: ")) {
        const std::string why =
            output ? output->substr(6) : "this system gives a process no mount namespace";
        ASSERT_TRUE(test::may_skip()) << why;
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(*output, "root measured 2 600\n"
                       "root listed plain.tmp spool/root.tmp\n"
                       "root deleted 2 freed 600 skipped 0 special 0 excluded 0\n"
                       "root left spool spool/their.tmp\n"
                       "nobody measured 5 171\n"
                       "nobody listed mine.tmp my_dir/a.tmp my_dir/given.tmp my_dir/spool/my.tmp "
                       "my_dir/sub/b.tmp\n"
                       "nobody deleted 5 freed 171 skipped 0 special 2 excluded 0\n"
                       "nobody left .X0 agent.sock mine.fifo my_dir my_dir/spool "
                       "my_dir/spool/their.tmp their.fifo their_dir their_dir/mine_there.tmp "
                       "their_dir/work.txt theirs.tmp\n");
}

#endif

} // namespace
} // namespace tidora
