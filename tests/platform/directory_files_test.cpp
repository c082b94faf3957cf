// The files a folder handle reads, appends to and replaces, against whatever
// someone who may write into the folder plants at their names.
#include "platform/directory.h"
#include "platform/system_kind.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/test_tree.h"
#include "tests/platform/links.h"
#include "tests/platform/windows_test_support.h"

#ifndef _WIN32
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tidora::platform {
namespace {

namespace fs = test::fs;
using test::read_file;
using test::TempTree;
using test::utf8;
using test::write_file;

using test::make_link;

void remove_tree(const fs::path& path) {
    test::remove_without_following(path);
}

// What stands at a name before the call, and whether it can be made here.
struct Planted {
    const char* what;
    std::function<bool(const fs::path& at, const fs::path& outside_file)> plant;
};

std::vector<Planted> planted_entries() {
    return {
        {"link to a file outside",
         [](const fs::path& at, const fs::path& outside_file) {
             return make_link(outside_file, at, false);
         }},
        {"link to a folder outside",
         [](const fs::path& at, const fs::path& outside_file) {
             return make_link(outside_file.parent_path(), at, true);
         }},
#ifndef _WIN32
        // Under wine the test cannot see when the host has made a link
        // that leads nowhere.
        {"dangling link",
         [](const fs::path& at, const fs::path& outside_file) {
             return make_link(outside_file.parent_path() / "created_through_link", at, false);
         }},
#endif
        {"hard link to a file outside",
         [](const fs::path& at, const fs::path& outside_file) {
             std::error_code error;
             fs::create_hard_link(outside_file, at, error);
             return !error;
         }},
        {"folder", [](const fs::path& at, const fs::path&) { return fs::create_directory(at); }},
#ifndef _WIN32
        // Opening a pipe without a writer would stall a blocking open.
        {"pipe", [](const fs::path& at, const fs::path&) { return mkfifo(at.c_str(), 0600) == 0; }},
#endif
    };
}

class DirectoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tree_ / "folder");
        fs::create_directories(tree_ / "outside");
    }
    void TearDown() override { remove_tree(tree_ / "folder"); }
    // The folder's handle, opened again for each case, as the program opens
    // it once at start-up.
    Directory folder() const {
        auto directory = Directory::open(utf8(tree_ / "folder"));
        EXPECT_TRUE(directory.has_value());
        return std::move(*directory);
    }
    fs::path in_folder(const std::string& name) const { return tree_ / "folder" / name; }
    fs::path outside_file() const { return tree_ / "outside" / "precious"; }
    // A fresh folder and a fresh file outside it for the next case.
    void reset() {
        remove_tree(tree_ / "folder");
        remove_tree(tree_ / "outside");
        fs::create_directories(tree_ / "folder");
        fs::create_directories(tree_ / "outside");
        write_file(outside_file(), "precious");
    }
    void expect_outside_untouched() {
        EXPECT_EQ(read_file(outside_file()), "precious");
        EXPECT_FALSE(fs::exists(tree_ / "outside" / "created_through_link"));
    }

    TempTree tree_;
};

TEST_F(DirectoryFiles, ReplacementNeedsANewTemporaryFile) {
    for (const Planted& entry : planted_entries()) {
        SCOPED_TRACE(entry.what);
        reset();
        write_file(in_folder("settings.json"), "old");
        if (!entry.plant(in_folder("settings.json.tmp"), outside_file()))
            continue; // wine makes no links of its own
        EXPECT_FALSE(folder().replace_file_contents("settings.json", "new", "settings.json.tmp"));
        expect_outside_untouched();
        EXPECT_EQ(read_file(in_folder("settings.json")), "old");
        EXPECT_TRUE(fs::exists(fs::symlink_status(in_folder("settings.json.tmp"))))
            << "what was planted is not ours to remove";
    }
    reset();
    write_file(in_folder("settings.json"), "old");
    EXPECT_TRUE(folder().replace_file_contents("settings.json", "new", "settings.json.tmp"));
    EXPECT_EQ(read_file(in_folder("settings.json")), "new");
    EXPECT_FALSE(fs::exists(fs::symlink_status(in_folder("settings.json.tmp"))));
}

TEST_F(DirectoryFiles, ReplacementSwapsWhateverFileIsAtTheNameAndRemovesItsTemporaryOnFailure) {
    for (const Planted& entry : planted_entries()) {
        SCOPED_TRACE(entry.what);
        reset();
        if (!entry.plant(in_folder("settings.json"), outside_file()))
            continue;
        const bool replaced =
            folder().replace_file_contents("settings.json", "new", "settings.json.1.tmp");
        expect_outside_untouched();
        EXPECT_FALSE(fs::exists(fs::symlink_status(in_folder("settings.json.1.tmp"))));
        // A folder cannot be renamed over, nor can a link to one on Windows;
        // every other entry is swapped whole.
        const std::string what = entry.what;
        if (what != "link to a folder outside" || !platform::IS_WINDOWS) {
            EXPECT_EQ(replaced, what != "folder");
        }
        if (replaced) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(in_folder("settings.json"))));
            EXPECT_EQ(read_file(in_folder("settings.json")), "new");
        }
    }
}

TEST_F(DirectoryFiles, AppendingAndReadingRefuseWhatIsNoSingleRegularFile) {
    for (const Planted& entry : planted_entries()) {
        SCOPED_TRACE(entry.what);
        reset();
        if (!entry.plant(in_folder("log.txt"), outside_file()))
            continue;
        EXPECT_FALSE(folder().append_to_file("log.txt", "a line\n"));
        EXPECT_EQ(folder().read_whole_file("log.txt", false), std::nullopt);
        expect_outside_untouched();
    }
}

TEST_F(DirectoryFiles, AFileIsCreatedAppendedToAndReadBack) {
    reset();
    Directory directory = folder();
    EXPECT_EQ(directory.read_whole_file("log.txt", false), std::nullopt);
    EXPECT_TRUE(directory.append_to_file("log.txt", "one\n"));
    EXPECT_TRUE(directory.append_to_file("log.txt", "two\n"));
    EXPECT_EQ(directory.read_whole_file("log.txt", false), "one\ntwo\n");
    EXPECT_EQ(directory.read_whole_file("log.txt", true), "one\ntwo\n");
    for (const char* outside_the_folder : {"", ".", "..", "../outside/precious"})
        EXPECT_FALSE(directory.append_to_file(outside_the_folder, "x")) << outside_the_folder;
    expect_outside_untouched();
}

#ifndef _WIN32
// Reading through a link is a choice of the caller (a standard user's own
// dotfiles); a pipe stays refused even then, and never stalls the read.
TEST_F(DirectoryFiles, ReadingThroughALinkFollowsItToARegularFileOnly) {
    reset();
    fs::create_symlink(outside_file(), in_folder("linked"));
    ASSERT_EQ(mkfifo((tree_ / "outside" / "pipe").c_str(), 0600), 0);
    fs::create_symlink(tree_ / "outside" / "pipe", in_folder("to_pipe"));
    EXPECT_EQ(folder().read_whole_file("linked", true), "precious");
    EXPECT_EQ(folder().read_whole_file("to_pipe", true), std::nullopt);
}
#endif

TEST_F(DirectoryFiles, AChildFolderIsCreatedOrOpenedButNeverThroughALink) {
    reset();
    fs::create_directories(tree_ / "outside" / "folder");
    Directory directory = folder();
    auto created = directory.open_or_create_child("Tidora");
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(created->append_to_file("log.txt", "x"));
    EXPECT_EQ(read_file(in_folder("Tidora/log.txt")), "x");
    EXPECT_TRUE(directory.open_or_create_child("Tidora").has_value());

    if (!make_link(tree_ / "outside" / "folder", in_folder("to_folder"), true))
        GTEST_SKIP() << "links cannot be made here";
    std::vector<std::string> refused = {"to_folder", "a_file", "..", "a/b"};
    if (!platform::IS_WINDOWS) {
        ASSERT_TRUE(make_link(tree_ / "outside" / "missing", in_folder("dangling"), true));
        refused.push_back("dangling");
    }
    write_file(in_folder("a_file"), "x");
    for (const std::string& name : refused)
        EXPECT_FALSE(directory.open_or_create_child(name).has_value()) << name;
    EXPECT_FALSE(fs::exists(tree_ / "outside" / "missing"));
    EXPECT_TRUE(fs::is_empty(tree_ / "outside" / "folder"));
}

TEST_F(DirectoryFiles, ALockIsTakenOnlyOnASingleRegularFileOfItsOwn) {
    for (const Planted& entry : planted_entries()) {
        SCOPED_TRACE(entry.what);
        reset();
        if (!entry.plant(in_folder("run.lock"), outside_file()))
            continue;
        FileLockAttempt attempt = folder().try_lock_file("run.lock");
        EXPECT_FALSE(attempt.lock.has_value());
        EXPECT_FALSE(attempt.busy);
        expect_outside_untouched();
    }
    reset();
    EXPECT_FALSE(folder().try_lock_file("../outside/precious").lock.has_value());
}

// Two opens of the file exclude each other as two processes do: flock and
// LockFileEx both tie the lock to the open file, not to the process, so a
// second folder handle stands for another process here.
TEST_F(DirectoryFiles, ALockShutsOutEveryOtherOpenOfItsFileUntilItEnds) {
    reset();
    Directory directory = folder();
    FileLockAttempt first = directory.try_lock_file("run.lock");
    ASSERT_TRUE(first.lock.has_value());
    EXPECT_TRUE(fs::is_regular_file(in_folder("run.lock")));
    for (const Directory& other : {folder(), std::move(directory)}) {
        FileLockAttempt second = other.try_lock_file("run.lock");
        EXPECT_FALSE(second.lock.has_value());
        EXPECT_TRUE(second.busy);
    }
    // Moved, the lock is still the one held.
    FileLock moved = std::move(*first.lock);
    first.lock.reset();
    EXPECT_TRUE(folder().try_lock_file("run.lock").busy);

    { FileLock ends = std::move(moved); }
    FileLockAttempt after = folder().try_lock_file("run.lock");
    EXPECT_TRUE(after.lock.has_value());
    EXPECT_EQ(read_file(in_folder("run.lock")), "");
}

#ifndef _WIN32
// The system ends the lock with the process that held it, however it ends:
// here the holder is killed, so nothing of its own runs on the way out.
TEST_F(DirectoryFiles, ALockEndsWithTheProcessThatHeldIt) {
    reset();
    const std::string folder_path = utf8(tree_ / "folder");
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        std::optional<Directory> directory = Directory::open(folder_path);
        FileLockAttempt attempt =
            directory ? directory->try_lock_file("run.lock") : FileLockAttempt{};
        const char held = attempt.lock ? 'y' : 'n';
        if (write(channel[1], &held, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(channel[1]);
    // The child says whether it holds the lock; a child that died first
    // closes the pipe, and one that hangs is given a deadline.
    pollfd ready{channel[0], POLLIN, 0};
    char held = 0;
    if (poll(&ready, 1, 30000) == 1 && read(channel[0], &held, 1) != 1)
        held = 0;
    close(channel[0]);
    const bool busy_while_held = folder().try_lock_file("run.lock").busy;
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    ASSERT_EQ(held, 'y');
    EXPECT_TRUE(busy_while_held);
    EXPECT_TRUE(folder().try_lock_file("run.lock").lock.has_value());
}
#endif

} // namespace
} // namespace tidora::platform
