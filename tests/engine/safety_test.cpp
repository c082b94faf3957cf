// The walks must never reach outside the folder they were given, whatever the
// tree holds and however it changes while they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "core/messages.h"
#include "engine/clean.h"
#include "engine/measure.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/system_kind.h"
#include "tests/engine/test_tree.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tidora {
namespace {

namespace fs = test::fs;
using test::TempTree;
using test::utf8;
using test::write_file;

TEST(SafetyTest, NamesWithSpacesAndNonAsciiLettersAreHandled) {
    TempTree tree;
    const fs::path odd = platform::path_from_utf8("root/Ordner mit Leerzeichen/Ünïcødé ß ☃");
    write_file(tree / odd / "größe.txt", 11);
    // Windows drops trailing spaces from names, so only POSIX gets one.
    const char* kept = platform::IS_WINDOWS ? "root/ keep me" : "root/ keep me ";
    write_file(tree / kept, 22);
    const std::string root = utf8(tree / "root");
    const ExclusionList keep{utf8(tree / kept)};
    EXPECT_EQ(folder_size_and_count(root, 4.0, keep).bytes, 11u);
    const CleanResult r = clean_folder_contents(root, {}, keep);
    EXPECT_EQ(r.deleted, 1u);
    EXPECT_EQ(r.excluded, 1u);
    EXPECT_EQ(test::count_entries(tree / "root"), 1u);
}

#ifndef _WIN32

// Creates `name` in the folder `dir_fd` with `size` bytes, by descriptor.
void make_file_at(int dir_fd, const char* name, std::size_t size) {
    const int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    const std::string content(size, 'n');
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(size));
    close(fd);
}

TEST(SafetyTest, NamesThatAreNoValidTextAreHandled) {
    TempTree tree;
    fs::create_directories(tree / "root");
    write_file(tree / "root/line\nbreak", 3);
    write_file(tree / "root/bad\xff\xfe utf8/inner\x80", 5);
    write_file(tree / "root/tab\there", 7);
    write_file(tree / "root/kept\n", 13);
    const std::string root = utf8(tree / "root");
    const ExclusionList keep{root + "/kept\n"};
    const Measurement m = folder_size_and_count(root, 4.0, keep);
    EXPECT_EQ(m.bytes, 15u);
    EXPECT_EQ(m.files, 3u);
    const CleanResult r = clean_folder_contents(root, {}, keep);
    EXPECT_EQ(r.freed, 15u);
    EXPECT_EQ(r.deleted, 3u);
    EXPECT_EQ(r.excluded, 1u);
    EXPECT_EQ(test::count_entries(tree / "root"), 1u);
}

// A chain of folders whose path is far longer than any path the system
// accepts, with a file every 100 levels; built and checked by descriptor.
class DeepChain {
public:
    static constexpr int LEVELS = 400;
    static constexpr const char* NAME = "a_rather_long_folder_name"; // 400 * 26 characters

    explicit DeepChain(const fs::path& root) {
        fs::create_directories(root);
        int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < LEVELS && fd >= 0; ++level) {
            if (level % 100 == 0) {
                make_file_at(fd, "file", 10);
            }
            mkdirat(fd, NAME, 0755);
            const int child = openat(fd, NAME, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            fd = child;
        }
        if (fd >= 0) {
            make_file_at(fd, "bottom", 1);
            close(fd);
        }
    }

    // Levels of the chain still present below `root`.
    static int depth(const fs::path& root) {
        int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int levels = 0;
        while (fd >= 0) {
            const int child = openat(fd, NAME, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            fd = child;
            levels += fd >= 0 ? 1 : 0;
        }
        return levels;
    }

    // Paths this long cannot be removed by path, so the chain is cut into
    // pieces of 100 levels that lie side by side in `root`.
    static void cut_into_pieces(const fs::path& root) {
        const int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fs::path piece = root;
        for (int k = 0; root_fd >= 0; ++k) {
            int fd = open(piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (int level = 0; level < 99 && fd >= 0; ++level) {
                const int child = openat(fd, NAME, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                close(fd);
                fd = child;
            }
            if (fd < 0) {
                break;
            }
            const std::string cut = "cut" + std::to_string(k);
            const bool moved = renameat(fd, NAME, root_fd, cut.c_str()) == 0;
            close(fd);
            if (!moved) {
                break;
            }
            piece = root / cut;
        }
        if (root_fd >= 0) {
            close(root_fd);
        }
    }
};

TEST(SafetyTest, NestingFarBeyondThePathLimitIsMeasuredAndCleaned) {
    TempTree tree;
    DeepChain chain(tree / "root");
    ASSERT_EQ(DeepChain::depth(tree / "root"), DeepChain::LEVELS);
    const std::string root = utf8(tree / "root");

    const Measurement m = folder_size_and_count(root, -1.0);
    EXPECT_EQ(m.files, 5u);
    EXPECT_EQ(m.bytes, 41u);

    const CleanResult r = clean_folder_contents(root, {});
    EXPECT_EQ(r.deleted, 5u);
    EXPECT_EQ(r.freed, 41u);
    EXPECT_EQ(DeepChain::depth(tree / "root"), 0);
    DeepChain::cut_into_pieces(tree / "root");
}

TEST(SafetyTest, ExclusionsHoldFarBeyondThePathLimit) {
    TempTree tree;
    DeepChain chain(tree / "root");
    std::string deep = utf8(tree / "root");
    for (int level = 0; level < 250; ++level) {
        deep += std::string("/") + DeepChain::NAME;
    }
    const CleanResult r = clean_folder_contents(utf8(tree / "root"), {}, {deep});
    EXPECT_EQ(r.deleted, 3u); // the files of levels 0, 100 and 200
    EXPECT_EQ(r.excluded, 0u);
    EXPECT_EQ(DeepChain::depth(tree / "root"), DeepChain::LEVELS);
    DeepChain::cut_into_pieces(tree / "root");
}

TEST(SafetyTest, MeasuringCountsNoFileTwiceThroughLinks) {
    TempTree tree;
    write_file(tree / "root/a/file", 100);
    fs::create_directory_symlink(tree / "root/a", tree / "root/b");
    fs::create_directory_symlink(tree / "root", tree / "root/a/up");
    const Measurement m = folder_size_and_count(utf8(tree / "root"));
    EXPECT_EQ(m.files, 1u);
    EXPECT_EQ(m.bytes, 100u);
}

// Builds the cleaned tree of one round: thirty folders of files and the
// folder `swap` that the attacker keeps exchanging for a link.
void build_round(const fs::path& root) {
    for (int folder = 0; folder < 30; ++folder) {
        const fs::path dir = root / ("d" + std::to_string(folder)) / "inner";
        fs::create_directories(dir);
        for (int file = 0; file < 100; ++file) {
            write_file(dir / ("f" + std::to_string(file)), 1);
        }
    }
    for (const fs::path& swap : {root / "swap", root / "d7/inner/swap"}) {
        for (int file = 0; file < 20; ++file) {
            write_file(swap / "nested" / ("s" + std::to_string(file)), 1);
        }
    }
}

TEST(SafetyTest, AFolderSwappedForALinkMidRunNeverLeadsOutside) {
    TempTree tree;
    const fs::path victim = tree / "victim";
    for (int file = 0; file < 50; ++file) {
        write_file(victim / ("precious" + std::to_string(file)), 8, 'v');
    }
    write_file(victim / "nested/precious", 8, 'v');
    write_file(victim / "swap/nested/s0", 8, 'v'); // same names as the swapped folder
    const std::size_t victim_entries = test::count_entries(victim);

    // Several workers race the attacker; every other round they hold so few
    // handles that folders are closed and opened again by name all the time.
    const WalkOptions walks[] = {{4, 64}, {2, 7}};
    for (int round = 0; round < 40; ++round) {
        const fs::path root = tree / ("round" + std::to_string(round));
        build_round(root);
        std::atomic<bool> stop{false};
        std::thread attacker([&] {
            const fs::path swaps[] = {root / "swap", root / "d7/inner/swap"};
            const fs::path targets[] = {victim, victim / "nested"};
            while (!stop.load()) {
                for (int i = 0; i < 2; ++i) {
                    const std::string place = swaps[i].string();
                    const std::string away = place + ".away";
                    rename(place.c_str(), away.c_str());
                    symlink(targets[i].c_str(), place.c_str());
                    std::this_thread::yield();
                    unlink(place.c_str());
                    if (rename(away.c_str(), place.c_str()) != 0) {
                        mkdir(place.c_str(), 0755); // keep offering a real folder
                    }
                }
            }
        });
        clean_folder_contents(utf8(root), {}, {}, Elevation::detect, std::chrono::hours{0}, {},
                              walks[round % 2]);
        stop = true;
        attacker.join();

        ASSERT_EQ(test::count_entries(victim), victim_entries) << "round " << round;
        for (int file = 0; file < 50; ++file) {
            ASSERT_EQ(test::read_file(victim / ("precious" + std::to_string(file))), "vvvvvvvv");
        }
        ASSERT_EQ(test::read_file(victim / "nested/precious"), "vvvvvvvv");
    }
}

// A disk or share mounted inside a cleaned folder is not the folder's: the
// walks stop at the device boundary, as du -x and rm --one-file-system do,
// whether the mount sits at the top level or deeper. Each such folder is named
// once in the log; everything else is measured and cleaned as before.
TEST(SafetyTest, WalksStayOnTheStartFoldersFileSystem) {
    TempTree tree;
    const fs::path root = fs::canonical(tree.root()) / "temp";
    write_file(root / "own.tmp", 10);
    write_file(root / "sub/own.tmp", 20);
    fs::create_directories(root / "usb");
    fs::create_directories(root / "sub/share");
    TempTree::make_writable(tree.root());
    const auto output = test::run_with_own_mounts([&] {
        if (!test::mount_tmpfs(root / "usb") || !test::mount_tmpfs(root / "sub/share")) {
            return std::string("no mount");
        }
        write_file(root / "usb/photo.jpg", 1000);
        write_file(root / "usb/album/photo.jpg", 1000);
        write_file(root / "sub/share/report.doc", 1000);
        set_language("en");
        std::string seen = "measured " + std::to_string(folder_size_and_count(utf8(root)).bytes);
        const CleanResult r = clean_folder_contents(
            utf8(root), [&](const std::string& message, const std::string& tag) {
                seen += "\n" + tag + message;
            });
        seen += "\ndeleted " + std::to_string(r.deleted) + " skipped " + std::to_string(r.skipped) +
                " left " +
                std::to_string(test::count_entries(root / "usb") +
                               test::count_entries(root / "sub/share"));
        return seen;
    });
    if (!output || *output == "no mount") {
        GTEST_SKIP() << "this system gives a process no mount namespace of its own";
    }
    // Listing order decides which mount is met first.
    const std::string usb = "info  Skipped: " + utf8(root / "usb") +
                            " is on another file system; nothing there is measured or deleted.";
    const std::string share = "info  Skipped: " + utf8(root / "sub/share") +
                              " is on another file system; nothing there is measured or deleted.";
    EXPECT_EQ(output->rfind("measured 30\n", 0), 0u) << *output;
    EXPECT_NE(output->find("\n" + usb + "\n"), std::string::npos) << *output;
    EXPECT_NE(output->find("\n" + share + "\n"), std::string::npos) << *output;
    EXPECT_TRUE(output->ends_with("\ndeleted 2 skipped 0 left 4")) << *output;
    EXPECT_EQ(std::count(output->begin(), output->end(), '\n'), 3) << *output;
}

// A folder of the same disk mounted a second time inside the cleaned folder
// (a build root or container tree with /home bound into it) is as much
// someone's data as another disk: neither measured nor cleaned, at the top
// level or deeper, and named once. Both ways of telling are tried: openat2's
// refusal to cross a mount, and the comparison of mounts by statx where the
// kernel or a container's filter refuses openat2.
class BindMountTest : public ::testing::TestWithParam<bool> {};

TEST_P(BindMountTest, AFolderMountedInsideIsNeitherMeasuredNorCleaned) {
    const bool by_statx = GetParam();
    TempTree tree;
    const fs::path top = fs::canonical(tree.root());
    const fs::path home = top / "home";
    const fs::path root = top / "temp";
    write_file(home / "Documents/thesis.odt", 100, 't');
    write_file(home / ".ssh/id_ed25519", 10, 'k');
    write_file(root / "own.tmp", 10);
    write_file(root / "chroot/own.tmp", 20);
    for (const char* mount_point : {"home", "chroot/home", "chroot/usb"}) {
        fs::create_directories(root / mount_point);
    }
    TempTree::make_writable(tree.root());
    const auto output = test::run_with_own_mounts([&] {
        const auto bind = [&](const fs::path& target) {
            return mount(home.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
        };
        if (!bind(root / "home") || !bind(root / "chroot/home") ||
            !test::mount_tmpfs(root / "chroot/usb")) {
            return std::string("no mount");
        }
        write_file(root / "chroot/usb/photo.jpg", 1000);
        platform::check_mounts_by_statx(by_statx);
        set_language("en");
        std::string seen = "measured " + std::to_string(folder_size_and_count(utf8(root)).bytes);
        const CleanResult r = clean_folder_contents(
            utf8(root), [&](const std::string& message, const std::string& tag) {
                seen += "\n" + tag + message;
            });
        seen += "\ndeleted " + std::to_string(r.deleted) + " skipped " + std::to_string(r.skipped);
        return seen;
    });
    if (!output || *output == "no mount") {
        ASSERT_FALSE(platform::get_env("CI")) << "no mount namespace for the test";
        GTEST_SKIP() << "this system gives a process no mount namespace of its own";
    }
    const auto mounted = [&](const char* path) {
        return "\ninfo  Skipped: " + utf8(root / path) +
               " is a folder mounted there; nothing there is measured or deleted.\n";
    };
    EXPECT_EQ(output->rfind("measured 30\n", 0), 0u) << *output;
    EXPECT_NE(output->find(mounted("home")), std::string::npos) << *output;
    EXPECT_NE(output->find(mounted("chroot/home")), std::string::npos) << *output;
    EXPECT_NE(output->find("\ninfo  Skipped: " + utf8(root / "chroot/usb") +
                           " is on another file system; nothing there is measured or deleted.\n"),
              std::string::npos)
        << *output;
    EXPECT_TRUE(output->ends_with("\ndeleted 2 skipped 0")) << *output;
    EXPECT_EQ(std::count(output->begin(), output->end(), '\n'), 4) << *output;
    EXPECT_EQ(test::read_file(home / "Documents/thesis.odt"), std::string(100, 't'));
    EXPECT_EQ(test::read_file(home / ".ssh/id_ed25519"), std::string(10, 'k'));
    EXPECT_EQ(test::count_entries(home), 4u);
}

INSTANTIATE_TEST_SUITE_P(Ways, BindMountTest, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "ByStatx" : "ByOpenat2");
});

#endif

} // namespace
} // namespace tidora
