// The directory-handle layer as the engine relies on it, on every system.
#include "platform/directory.h"
#include "platform/paths.h"
#include "platform/system_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>

#include "tests/engine/test_tree.h"

#ifndef _WIN32
#include <sys/sysmacros.h>
#endif

namespace tidora::platform {
namespace {

namespace fs = test::fs;
using test::TempTree;
using test::utf8;
using test::write_file;

// Lists a folder as a map from name to kind, so that tests can compare whole listings whatever
// order the system returns the names in.
std::map<std::string, EntryKind> list(const Directory& dir) {
    // The vector starts with an entry that is not in the folder. If read_entries appended instead
    // of replacing the contents, "stale" would turn up in the map and break the comparisons.
    std::vector<DirEntry> entries{DirEntry{"stale", EntryKind::file, false, 0}};
    EXPECT_TRUE(dir.read_entries(entries));
    std::map<std::string, EntryKind> kinds;
    for (const DirEntry& entry : entries) {
        kinds[entry.name] = entry.kind;
    }
    // A map keeps one entry per name, so a name listed twice leaves the map smaller than the
    // vector.
    EXPECT_EQ(kinds.size(), entries.size()) << "a name was listed twice";
    return kinds;
}

TEST(DirectoryTest, ListsFilesAndFoldersButNotTheDotEntries) {
    TempTree tree;
    write_file(tree / "file", 3);
    write_file(tree / platform::path_from_utf8("Ünïcødé name") / "inner", 1);
    auto dir = Directory::open(utf8(tree.root()));
    ASSERT_TRUE(dir);
    const auto kinds = list(*dir);
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"file", EntryKind::file},
                                                       {"Ünïcødé name", EntryKind::directory}}));
    // Both listings go through one handle. A read position left at the end by the first would make
    // the second come back empty.
    EXPECT_EQ(list(*dir), kinds) << "a second listing starts from the beginning";
}

TEST(DirectoryTest, OpensChildFoldersOnlyAndReadsSizes) {
    TempTree tree;
    write_file(tree / "sub/data", 1234);
    write_file(tree / "file", 1);
    auto dir = Directory::open(utf8(tree.root()));
    ASSERT_TRUE(dir);
    // A regular file is refused just as a missing name is, so a caller that gets a handle knows it
    // stands for a folder.
    EXPECT_FALSE(dir->open_child("file"));
    EXPECT_FALSE(dir->open_child("missing"));
    auto sub = dir->open_child("sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->entry_size("data"), 1234u);
    // A missing entry has no size at all, which keeps it apart from an empty file, whose size is
    // 0.
    EXPECT_EQ(sub->entry_size("missing"), std::nullopt);
    EXPECT_FALSE(Directory::open(utf8(tree / "file")));
    EXPECT_FALSE(Directory::open(utf8(tree / "missing")));
    EXPECT_FALSE(Directory::open(""));
}

TEST(DirectoryTest, RemovesFilesAndOnlyEmptyFolders) {
    TempTree tree;
    write_file(tree / "full/x", 1);
    fs::create_directories(tree / "empty");
    write_file(tree / "file", 1);
    auto dir = Directory::open(utf8(tree.root()));
    ASSERT_TRUE(dir);
    // Each removal call refuses the other's kind of target: a folder with something in it is not
    // removed as an empty one, and a folder is not removed as a file. The last check of the test
    // shows that its content survived both attempts.
    EXPECT_FALSE(dir->remove_empty_directory("full"));
    EXPECT_FALSE(dir->remove_file("full"));
    EXPECT_TRUE(dir->remove_empty_directory("empty"));
    EXPECT_TRUE(dir->remove_file("file"));
    // The name is already gone, so a repeated removal reports failure rather than success.
    EXPECT_FALSE(dir->remove_file("file"));
    EXPECT_FALSE(dir->entry_exists("file"));
    EXPECT_FALSE(dir->entry_exists("empty"));
    EXPECT_TRUE(dir->entry_exists("full"));
    EXPECT_TRUE(fs::exists(tree / "full/x"));
}

// A removal tells whether the file had another name, whose data then stays,
// and whether the system refused it for want of rights.
TEST(DirectoryTest, ARemovalTellsOfOtherHardLinks) {
    TempTree tree;
    write_file(tree / "in/single", 10);
    write_file(tree / "in/linked", 20);
    // The second name lies outside the folder under test, so removing "linked" there leaves the
    // data reachable through "elsewhere".
    fs::create_hard_link(tree / "in/linked", tree / "elsewhere");
    auto dir = Directory::open(utf8(tree / "in"));
    ASSERT_TRUE(dir);
    // Other names are told by the look at the entry (POSIX) or by the
    // removal (Windows reads the count on the handle it deletes by).
    const std::optional<EntryInfo> single_info = dir->entry_info("single");
    // Both looks have to come before the removals, since afterwards there is no entry left to ask
    // about.
    const std::optional<EntryInfo> linked_info = dir->entry_info("linked");
    ASSERT_TRUE(single_info && linked_info);
    const Directory::Removal single = dir->remove_file_reporting("single");
    EXPECT_TRUE(single.removed);
    // For a file with one name, neither source may claim another. For the linked file below it is
    // enough that one of the two does, because which one knows depends on the system.
    EXPECT_FALSE(single_info->other_names || single.other_names);
    const Directory::Removal linked = dir->remove_file_reporting("linked");
    EXPECT_TRUE(linked.removed);
    EXPECT_TRUE(linked_info->other_names || linked.other_names);
    EXPECT_FALSE(linked.access_denied);
    EXPECT_FALSE(fs::exists(tree / "in/linked"));
    EXPECT_EQ(fs::file_size(tree / "elsewhere"), 20u);
    const Directory::Removal missing = dir->remove_file_reporting("missing");
    EXPECT_FALSE(missing.removed);
    // A missing file is a failure of another sort: access_denied stays false, so a caller does not
    // take it for a lack of rights.
    EXPECT_FALSE(missing.access_denied);
}

TEST(DirectoryTest, MovedHandlesKeepWorking) {
    TempTree tree;
    write_file(tree / "a", 5);
    auto opened = Directory::open(utf8(tree.root()));
    ASSERT_TRUE(opened);
    Directory moved = std::move(*opened);
    // The handle passes through two moves, and the size is read through the last owner. This fails
    // if a move leaves the open folder behind in its source.
    Directory assigned = std::move(moved);
    EXPECT_EQ(assigned.entry_size("a"), 5u);
}

TEST(DirectoryTest, KindsAndFolderTestsByPath) {
    TempTree tree;
    write_file(tree / "file", 1);
    EXPECT_EQ(entry_kind(utf8(tree / "file")), EntryKind::file);
    EXPECT_EQ(entry_kind(utf8(tree.root())), EntryKind::directory);
    // A missing path gives no kind at all, whereas the folder test below answers it with a plain
    // false, as it does the empty path.
    EXPECT_EQ(entry_kind(utf8(tree / "missing")), std::nullopt);
    EXPECT_TRUE(is_existing_directory(utf8(tree.root())));
    EXPECT_FALSE(is_existing_directory(utf8(tree / "file")));
    EXPECT_FALSE(is_existing_directory(utf8(tree / "missing")));
    EXPECT_FALSE(is_existing_directory(""));
}

#ifndef _WIN32

TEST(DirectoryTest, LinksAreClassifiedByTargetAndNeverEntered) {
    TempTree tree;
    write_file(tree / "target_file", 77);
    fs::create_directories(tree / "target_dir");
    write_file(tree / "in/real_file", 1);
    fs::create_directory_symlink(tree / "target_dir", tree / "in/dir_link");
    fs::create_symlink(tree / "target_file", tree / "in/file_link");
    fs::create_symlink(tree / "nowhere", tree / "in/dangling");
    auto dir = Directory::open(utf8(tree / "in"));
    ASSERT_TRUE(dir);
    // A link counts as link_to_directory only when its target is a folder. The dangling one has no
    // target to look at and falls under link_to_file.
    EXPECT_EQ(list(*dir), (std::map<std::string, EntryKind>{
                              {"real_file", EntryKind::file},
                              {"dir_link", EntryKind::link_to_directory},
                              {"file_link", EntryKind::link_to_file},
                              {"dangling", EntryKind::link_to_file},
                          }));
    EXPECT_FALSE(dir->open_child("dir_link"));
    // The size is read through the link, hence the 77 bytes of target_file. The dangling link has
    // no size for that reason, yet entry_exists finds it, since that call looks at the link
    // itself.
    EXPECT_EQ(dir->entry_size("file_link"), 77u);
    EXPECT_EQ(dir->entry_size("dangling"), std::nullopt);
    EXPECT_TRUE(dir->entry_exists("dangling"));

    // The target folder is empty, so a call that followed the link could succeed here. A link to a
    // folder has to be removed as a file, which takes away the link and leaves target_dir
    // standing.
    EXPECT_FALSE(dir->remove_empty_directory("dir_link"));
    EXPECT_TRUE(dir->remove_file("dir_link"));
    EXPECT_TRUE(dir->remove_file("file_link"));
    EXPECT_TRUE(dir->remove_file("dangling"));
    EXPECT_TRUE(fs::is_directory(tree / "target_dir"));
    EXPECT_EQ(fs::file_size(tree / "target_file"), 77u);

    EXPECT_EQ(entry_kind(utf8(tree / "in")), EntryKind::directory);
    fs::create_directory_symlink(tree / "target_dir", tree / "link");
    EXPECT_EQ(entry_kind(utf8(tree / "link")), EntryKind::link_to_directory);
    // This test follows the link, while entry_kind on the same path reports the link itself. Code
    // that must not enter links therefore has to ask entry_kind.
    EXPECT_TRUE(is_existing_directory(utf8(tree / "link")));
    EXPECT_TRUE(Directory::open(utf8(tree / "link"))) << "the opened path itself may be a link";
}

TEST(DirectoryTest, FinalPathResolvesLinksAndSizesNeedNotFollowThem) {
    TempTree tree;
    // The temporary folder may itself be reached through a link. The resolved root makes the
    // expected path below the one that final_path returns.
    const fs::path root = fs::canonical(tree.root());
    write_file(root / "real/file", 50);
    fs::create_directory_symlink(root / "real", root / "link");
    fs::create_symlink(root / "real/file", root / "real/file_link");
    fs::create_symlink(root / "nowhere", root / "real/dangling");

    auto through_link = Directory::open(utf8(root / "link"));
    ASSERT_TRUE(through_link);
    const auto final_path = through_link->final_path();
#ifdef __linux__
    EXPECT_EQ(final_path, utf8(root / "real"));
#endif
    EXPECT_EQ(through_link->entry_size("file_link"), 50u);
    // Not followed, a link counts as 0 bytes, not as the length of its target path, which is what
    // lstat would give. A regular file has the same size either way.
    EXPECT_EQ(through_link->entry_size("file_link", false), 0u);
    EXPECT_EQ(through_link->entry_size("file", false), 50u);
    EXPECT_EQ(through_link->entry_size("dangling"), std::nullopt);
    // Unfollowed, a dangling link is an entry of size 0, while a missing name still gives no
    // value. The two can be told apart only in this mode.
    EXPECT_EQ(through_link->entry_size("dangling", false), 0u);
    EXPECT_EQ(through_link->entry_size("missing", false), std::nullopt);
}

#endif

// A folder's identity is the same through every path that reaches it, a
// link included, and differs from its neighbour's.
TEST(DirectoryTest, AFoldersIdentityIsTheSameByEveryPath) {
    TempTree tree;
    fs::create_directories(tree / "real/sub");
    fs::create_directories(tree / "other");
    const auto real = Directory::open(utf8(tree / "real"));
    ASSERT_TRUE(real);
    const std::optional<FileIdentity> identity = real->identity();
    ASSERT_TRUE(identity);
    EXPECT_EQ(file_identity(utf8(tree / "real")), identity);
    // Joining paths does not shorten them, so the ".." reaches the system as written and is
    // resolved there.
    EXPECT_EQ(file_identity(utf8(tree / "real" / "sub" / "..")), identity);
    EXPECT_NE(file_identity(utf8(tree / "other")), identity);
    EXPECT_EQ(file_identity(utf8(tree / "missing")), std::nullopt);
#ifndef _WIN32
    fs::create_directory_symlink(tree / "real", tree / "link");
    EXPECT_EQ(file_identity(utf8(tree / "link")), identity);
    EXPECT_EQ(Directory::open(utf8(tree / "link"))->identity(), identity);
#endif
}

// For the file system the temporary folder lies on, a world-writable folder
// with the sticky bit is shared by all users; one without either is not.
TEST(DirectoryTest, OnlyAWorldWritableStickyFolderIsSharedByAllUsers) {
    TempTree tree;
    const std::pair<const char*, fs::perms> cases[] = {
        {"shared", fs::perms::all | fs::perms::sticky_bit},
        {"writable", fs::perms::all},
        {"sticky", fs::perms::owner_all | fs::perms::sticky_bit},
        {"plain", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}};
    for (const auto& [name, permissions] : cases) {
        // The mode is set in a second step because the umask would strip bits from the one given
        // at creation.
        fs::create_directories(tree / name);
        fs::permissions(tree / name, permissions);
        const auto folder = Directory::open(utf8(tree / name));
        ASSERT_TRUE(folder);
        // On Windows the expected answer is false for all four rows; elsewhere only the row with
        // both world write and the sticky bit counts as shared.
        EXPECT_EQ(folder->shared_by_all_users(), !IS_WINDOWS && std::string(name) == "shared")
            << name;
    }
}

#ifndef _WIN32

// Opening without links, by openat2 where the kernel has it and component by
// component where it has not: a link anywhere on the way, the last component
// included, fails the open; ".." and "." are taken as written.
TEST(DirectoryTest, OpeningWithoutLinksFailsAtALinkAnywhereOnTheWay) {
    TempTree tree;
    // A link above the temporary folder would fail even the paths that should open, so the root is
    // resolved first.
    const fs::path root = fs::canonical(tree.root());
    write_file(root / "real/sub/file", 5);
    // This folder exists only so that "real/x/../sub" can be walked: ".." needs a real folder to
    // step back from.
    fs::create_directories(root / "real/x");
    fs::create_directory_symlink(root / "real", root / "link");
    fs::create_directory_symlink(root / "real/sub", root / "real/sub-link");
    // The links stand once in the middle of the path and twice at its end. The last row is a
    // relative path, which is refused as well.
    const std::pair<std::string, bool> cases[] = {
        {utf8(root / "real/sub"), true},
        {utf8(root / "real/x/../sub"), true},
        {utf8(root / "real/./sub/"), true},
        {utf8(root / "link/sub"), false},
        {utf8(root / "link"), false},
        {utf8(root / "real/sub-link"), false},
        {utf8(root / "real/sub/file"), false},
        {utf8(root / "missing"), false},
        {"real/sub", false},
    };
    // The same rows run both ways, so the walk by components is tested even on a kernel that has
    // openat2, and the two ways must agree on each path.
    for (const bool by_components : {false, true}) {
        for (const auto& [path, opens] : cases) {
            SCOPED_TRACE(path + (by_components ? " by components" : ""));
            const std::optional<Directory> folder =
                Directory::open_without_links(path, by_components);
            ASSERT_EQ(folder.has_value(), opens);
            if (opens) {
                // The three paths that open are all spellings of real/sub, so one identity serves
                // for each of them.
                EXPECT_EQ(folder->identity(), file_identity(utf8(root / "real/sub")));
            }
        }
    }
}

// The newest of mtime and ctime, in the same look that reads the size, and
// a link's own times, never its target's.
TEST(DirectoryTest, EntryInfoGivesTheNewerOfModificationAndChangeOfTheEntryItself) {
    using Clock = std::chrono::system_clock;
    using std::chrono::hours;
    TempTree tree;
    // File times can be coarser than the clock or lag a little behind it. Two seconds of room at
    // either end keep a time taken during the test inside the window.
    const Clock::time_point before = Clock::now() - std::chrono::seconds(2);
    write_file(tree / "future", 30);
    write_file(tree / "backdated", 40);
    // Cut to whole seconds so that the time survives being stored in the file system and can be
    // compared for equality below.
    const Clock::time_point later =
        std::chrono::time_point_cast<std::chrono::seconds>(Clock::now() + hours(48));
    // The two files pull the times apart in opposite ways. "future" has a modification time two
    // days ahead of its change time, so the modification time must win. "backdated" has one 1000
    // hours old, but setting it moves the change time to now, so the change time must win.
    fs::last_write_time(tree / "future", std::chrono::file_clock::from_sys(later));
    fs::last_write_time(tree / "backdated",
                        std::chrono::file_clock::from_sys(Clock::now() - hours(1000)));
    fs::create_symlink(tree / "future", tree / "link");
    fs::create_symlink(tree / "nowhere", tree / "dangling");
    const Clock::time_point after = Clock::now() + std::chrono::seconds(2);
    auto dir = Directory::open(utf8(tree.root()));
    ASSERT_TRUE(dir);

    // True only for an entry that was found and whose newest time falls within the test's own run.
    const auto within = [&](const std::optional<EntryInfo>& info) {
        return info && info->newest_time >= before && info->newest_time <= after;
    };
    const std::optional<EntryInfo> future = dir->entry_info("future");
    ASSERT_TRUE(future);
    EXPECT_EQ(future->size, 30u);
    EXPECT_EQ(future->newest_time, later);
    const std::optional<EntryInfo> backdated = dir->entry_info("backdated");
    EXPECT_TRUE(within(backdated)) << "the change time counts";
    EXPECT_EQ(backdated->size, 40u);
    for (const bool through_links : {true, false}) {
        // The target's time lies 48 hours ahead, so it would fall outside the window if it were
        // taken. Following the link changes the size alone: 30 bytes from the target, or 0 for the
        // link itself.
        const std::optional<EntryInfo> link = dir->entry_info("link", through_links);
        EXPECT_TRUE(within(link)) << through_links;
        EXPECT_EQ(link->size, through_links ? 30u : 0u);
        const std::optional<EntryInfo> dangling = dir->entry_info("dangling", through_links);
        EXPECT_TRUE(within(dangling)) << through_links;
        // The look at a dangling link succeeds in both modes because the entry is there. Only its
        // size is empty when the link is followed, so callers have to check the size apart from
        // the entry.
        EXPECT_EQ(dangling->size, through_links ? std::nullopt : std::optional<std::uint64_t>(0));
    }
    EXPECT_FALSE(dir->entry_info("missing"));
}

TEST(DirectoryTest, AFolderThatIsNotListableFailsToList) {
    TempTree tree;
    fs::create_directories(tree / "locked");
    TempTree::make_writable(tree.root());
    // The owner gets no rights and others may only pass through, so whichever of the two the
    // unprivileged user counts as, reading the folder is refused.
    fs::permissions(tree / "locked", fs::perms::others_exec);
    const std::string root = utf8(tree.root());
    // The answer comes back as text, so a root that could not be opened shows up as a different
    // failure from the expected refusal of the child.
    const auto output = test::run_unprivileged([&] {
        auto dir = Directory::open(root);
        if (!dir) {
            return std::string("root not opened");
        }
        return std::string(dir->open_child("locked") ? "opened" : "refused");
    });
    if (!output) {
        GTEST_SKIP() << "cannot drop privileges";
    }
    EXPECT_EQ(*output, "refused");
}

// A file in a folder the user may not write to is refused for want of
// rights, which the removal tells apart from a file in use.
TEST(DirectoryTest, ARemovalRefusedForWantOfRightsSaysSo) {
    TempTree tree;
    write_file(tree / "read_only/file", 1);
    TempTree::make_writable(tree.root());
    // On POSIX, removing a file takes write permission on its folder, not on the file. Read and
    // execute stay set so that the folder can still be opened and the attempt gets as far as the
    // removal.
    fs::permissions(tree / "read_only", fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    const std::string folder = utf8(tree / "read_only");
    const auto output = test::run_unprivileged([&] {
        auto dir = Directory::open(folder);
        if (!dir) {
            return std::string("not opened");
        }
        // Both flags go into one string: "kept denied" means not removed for want of rights, and
        // "kept" alone would mean that the reason was lost.
        const Directory::Removal removal = dir->remove_file_reporting("file");
        return std::string(removal.removed ? "removed" : "kept") +
               (removal.access_denied ? " denied" : "");
    });
    if (!output) {
        // Where may_skip() says no, missing the chance to drop privileges fails the test instead
        // of passing quietly as skipped.
        ASSERT_TRUE(test::may_skip()) << "cannot drop privileges";
        GTEST_SKIP() << "cannot drop privileges";
    }
    EXPECT_EQ(*output, "kept denied");
    EXPECT_TRUE(fs::exists(tree / "read_only/file"));
}

// Entries that programs talk through are told apart from files in the
// listing itself (d_type), and by path; a folder that every user shares is
// known by its sticky bit and world write, and an entry by its owner.
TEST(DirectoryTest, SocketsFifosAndDeviceNodesAreSpecialAndSharedFoldersAreKnown) {
    TempTree tree;
    write_file(tree / "in/file", 1);
    ASSERT_EQ(mkfifo((tree / "in/pipe").c_str(), 0600), 0);
    // Closing the descriptor does not remove the socket's name. The entry stays in the folder
    // until it is unlinked, so it can still be listed afterwards.
    const int listening = test::listen_at(tree / "in/socket");
    ASSERT_GE(listening, 0);
    close(listening);
    std::map<std::string, EntryKind> expected{
        {"file", EntryKind::file}, {"pipe", EntryKind::special}, {"socket", EntryKind::special}};
    // Making a device node usually takes root. The node is expected in the listing only if it was
    // made, since the comparison below is exact and would fail on a name too many or too few.
    if (mknod((tree / "in/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        expected["null"] = EntryKind::special;
    } else {
        ASSERT_TRUE(test::may_skip()) << "no device node could be made: " << std::strerror(errno);
        std::cout << "[ NOTE     ] without a device node: this user may not make one\n";
    }
    auto in = Directory::open(utf8(tree / "in"));
    ASSERT_TRUE(in);
    EXPECT_EQ(list(*in), expected);
    // The listing and the look by path find the kind in different ways, so every entry is checked
    // through both.
    for (const auto& [name, kind] : expected) {
        EXPECT_EQ(entry_kind(utf8(tree / "in" / name)), kind) << name;
    }

    // Each of the two private rows lacks one of the two marks, so neither world write nor the
    // sticky bit is enough alone.
    struct SharedCase {
        const char* name;
        fs::perms mode;
        bool shared;
    };
    const SharedCase cases[] = {
        {"sticky_world_writable", fs::perms::all | fs::perms::sticky_bit, true},
        {"world_writable", fs::perms::all, false},
        {"sticky_private", fs::perms::owner_all | fs::perms::sticky_bit, false},
    };
    for (const SharedCase& c : cases) {
        fs::create_directory(tree / c.name);
        fs::permissions(tree / c.name, c.mode);
        auto dir = Directory::open(utf8(tree / c.name));
        ASSERT_TRUE(dir);
        EXPECT_EQ(dir->shared_by_all_users(), c.shared) << c.name;
    }

    // The entries were made by this very process, so they are its own. A missing name belongs to
    // nobody and gives false, not an error.
    EXPECT_TRUE(in->is_own_entry("file"));
    EXPECT_TRUE(in->is_own_entry("socket"));
    EXPECT_FALSE(in->is_own_entry("missing"));
    // Giving an entry to another user takes root, so this part runs only then. lchown changes the
    // link and not its target: the file stays the user's own, and a check that followed the link
    // would wrongly answer true for it.
    if (geteuid() == 0) {
        fs::create_symlink(tree / "in/file", tree / "in/link");
        ASSERT_EQ(lchown((tree / "in/link").c_str(), 12345, 12345), 0);
        EXPECT_FALSE(in->is_own_entry("link")) << "the link's own owner counts";
        EXPECT_TRUE(in->is_own_entry("file"));
    }
}

#endif

} // namespace
} // namespace tidora::platform
