// The walk shares its folders out among several workers: whatever their
// number, and however few handles they may hold, the same files are counted
// and the same files deleted.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/clean.h"
#include "engine/measure.h"
#include "platform/paths.h"
#include "tests/engine/test_tree.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tidora {
namespace {

namespace fs = test::fs;
using test::TempTree;
using test::utf8;
using test::write_file;

// A reproducible random tree: nested folders of uneven width and depth,
// files of varied sizes, empty folders, and (off Windows, where wine makes
// none) links to a folder and a file beside the tree. Links into the tree
// would make the counts depend on the order of work: a link whose target
// went first dangles, and goes as a file of unknown size. Holds exclusions
// that name some of its folders and files.
class RandomTree {
public:
    RandomTree(const fs::path& root, std::uint32_t seed) : random_(seed) {
        fs::create_directories(root);
        outside_ = root.parent_path() / "outside";
        write_file(outside_ / "file", 7);
        fill(root, 0);
    }
    const ExclusionList& exclusions() const { return exclusions_; }

private:
    void fill(const fs::path& folder, int depth) {
        const int files = pick(6);
        for (int file = 0; file < files; ++file) {
            const fs::path path = folder / ("f" + std::to_string(file));
            write_file(path, static_cast<std::size_t>(pick(3000)));
            remember(path);
        }
        const int folders = depth >= 6 ? 0 : pick(depth < 2 ? 6 : 4);
        for (int sub = 0; sub < folders; ++sub) {
            const fs::path path = folder / ("d" + std::to_string(sub));
            fs::create_directories(path);
            remember(path);
            fill(path, depth + 1);
        }
#ifndef _WIN32
        if (pick(4) == 0) {
            fs::create_symlink(pick(2) == 0 ? outside_ : outside_ / "file", folder / "link");
        }
#endif
    }

    void remember(const fs::path& path) {
        if (pick(40) == 0) {
            exclusions_.push_back(utf8(path));
        }
    }

    int pick(int bound) {
        return static_cast<int>(random_() % static_cast<std::uint32_t>(bound));
    }

    std::mt19937 random_;
    fs::path outside_;
    ExclusionList exclusions_;
};

// Every path below `root`, relative to it, links as links (fs::relative
// would name a link by its target).
std::set<std::string> paths_below(const fs::path& root) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        paths.insert(utf8(it->path().lexically_relative(root)));
    }
    return paths;
}

struct WalkOutcome {
    Measurement measured;
    CleanResult cleaned;
    std::set<std::string> deleted; // files and folders gone after the clean
};

// Every field of both outcomes, one by one, so that a failure names the
// field and both values.
void expect_same_outcome(const WalkOutcome& actual, const WalkOutcome& expected) {
    EXPECT_EQ(actual.measured.bytes, expected.measured.bytes);
    EXPECT_EQ(actual.measured.files, expected.measured.files);
    EXPECT_EQ(actual.measured.limit_reached, expected.measured.limit_reached);
    EXPECT_EQ(actual.measured.kept_recent, expected.measured.kept_recent);
    EXPECT_EQ(actual.cleaned.freed, expected.cleaned.freed);
    EXPECT_EQ(actual.cleaned.deleted, expected.cleaned.deleted);
    EXPECT_EQ(actual.cleaned.skipped, expected.cleaned.skipped);
    EXPECT_EQ(actual.cleaned.excluded, expected.cleaned.excluded);
    EXPECT_EQ(actual.cleaned.kept_recent, expected.cleaned.kept_recent);
    EXPECT_EQ(actual.cleaned.refused, expected.cleaned.refused);
    EXPECT_EQ(actual.cleaned.stopped, expected.cleaned.stopped);
    EXPECT_EQ(actual.cleaned.kept_special, expected.cleaned.kept_special);
    EXPECT_EQ(actual.cleaned.skipped_denied, expected.cleaned.skipped_denied);
    EXPECT_EQ(actual.cleaned.kept_placeholders, expected.cleaned.kept_placeholders);
    EXPECT_EQ(actual.deleted, expected.deleted);
}

// Run without a time limit: it cuts a walk where timing says, not the tree.
WalkOutcome walk_fresh_tree(const fs::path& root, std::uint32_t seed, const WalkOptions& walk,
                            std::set<std::string>* previewed = nullptr) {
    const RandomTree tree(root, seed);
    WalkOutcome outcome;
    outcome.measured = folder_size_and_count(utf8(root), -1.0, tree.exclusions(), Elevation::detect,
                                             std::chrono::hours{0}, walk);
    if (previewed != nullptr) {
        list_deletable_files(
            utf8(root),
            [&](const DeletableFile& file) {
                previewed->insert(
                    utf8(platform::path_from_utf8(file.path).lexically_relative(root)));
            },
            {}, tree.exclusions());
    }
    const std::set<std::string> before = paths_below(root);
    outcome.cleaned = clean_folder_contents(utf8(root), {}, tree.exclusions(), Elevation::detect,
                                            std::chrono::hours{0}, {}, walk);
    const std::set<std::string> after = paths_below(root);
    for (const std::string& path : before) {
        if (!after.contains(path)) {
            outcome.deleted.insert(path);
        }
    }
    fs::remove_all(root);
    fs::remove_all(root.parent_path() / "outside");
    return outcome;
}

TEST(ParallelWalkTest, AnyNumberOfWorkersCountsAndDeletesTheSameAsOne) {
    const WalkOptions variants[] = {
        {2, 64},
        {8, 64},
        {2, 7}, // so few handles that folders are closed and opened again by name all the time
    };
    TempTree temp;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        std::set<std::string> previewed;
        const WalkOutcome single = walk_fresh_tree(temp / "tree", seed, {1, 64}, &previewed);
        ASSERT_GT(single.cleaned.deleted, 0u) << "seed " << seed;
        // The preview named every file that went, and nothing else.
        EXPECT_EQ(previewed.size(), single.cleaned.deleted) << "seed " << seed;
        for (const std::string& file : previewed) {
            EXPECT_TRUE(single.deleted.contains(file)) << "seed " << seed << ": " << file;
        }
        for (const WalkOptions& walk : variants) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(walk.workers) +
                         " workers, " + std::to_string(walk.handle_cap) + " handles");
            expect_same_outcome(walk_fresh_tree(temp / "tree", seed, walk), single);
        }
    }
}

#ifndef _WIN32

// Nested folders `depth` deep below `root`, each level `width` wide with a
// file in every folder; returns the number of files.
std::size_t build_wide_and_deep(const fs::path& root, int width, int depth) {
    std::size_t files = 0;
    fs::path level = root;
    for (int step = 0; step < depth; ++step) {
        for (int sibling = 0; sibling < width; ++sibling) {
            write_file(level / ("w" + std::to_string(sibling)) / "leaf", 3);
            ++files;
        }
        level /= "deeper";
        write_file(level / "own", 5);
        ++files;
    }
    return files;
}

// Far more folders wait with their handles than the process may open: the
// walk closes its own, tries again, and still deletes every file.
TEST(ParallelWalkTest, ALowLimitOnOpenFilesStillDeletesEveryFile) {
    TempTree temp;
    const fs::path root = temp / "root";
    const std::size_t files = build_wide_and_deep(root, 40, 120);
    const auto output = test::run_in_child(
        [] {
            // Room for what is open already and a few more, far below the
            // walk's own cap.
            int highest = 0;
            for (int fd = 0; fd < 1024; ++fd) {
                if (fcntl(fd, F_GETFD) != -1) {
                    highest = fd;
                }
            }
            const rlimit limit{static_cast<rlim_t>(highest + 9), static_cast<rlim_t>(highest + 9)};
            return setrlimit(RLIMIT_NOFILE, &limit) == 0;
        },
        [&] {
            const CleanResult r =
                clean_folder_contents(utf8(root), {}, {}, Elevation::detect, std::chrono::hours{0},
                                      {}, WalkOptions{4, 64});
            return std::to_string(r.deleted) + " " + std::to_string(r.skipped);
        });
    ASSERT_TRUE(output.has_value()) << "setrlimit refused";
    EXPECT_EQ(*output, std::to_string(files) + " 0");
    EXPECT_EQ(test::count_entries(root), 0u);
}

#endif

} // namespace
} // namespace tidora
