// The walk's own promises, with a visitor of the test's: it holds no more
// folder handles than its cap allows, and it finishes every folder exactly
// once and ends, even when finishing one fails.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/tree_walk.h"
#include "tests/engine/test_tree.h"

namespace tidora {
namespace {

namespace fs = test::fs;

// Long enough for any healthy walk of these trees on a loaded machine; a
// walk that is not over by then has stalled.
constexpr std::chrono::seconds STALL_DEADLINE{120};

// A chain of folders `depth` deep below `root`, each level with `width`
// folders beside the next one, every folder with one file and a name of its
// own across the whole tree, so that a folder left twice shows. Short names
// keep the deepest path within what Windows allows. Returns the number of
// folders (as many as files).
std::size_t build_chain_with_siblings(const fs::path& root, int width, int depth) {
    std::size_t folders = 0;
    fs::path level = root;
    for (int step = 0; step < depth; ++step) {
        for (int sibling = 0; sibling < width; ++sibling) {
            test::write_file(
                level / ("w" + std::to_string(step) + "_" + std::to_string(sibling)) / "f", 1);
            ++folders;
        }
        level /= "d" + std::to_string(step);
        test::write_file(level / "f", 1);
        ++folders;
    }
    return folders;
}

// What every worker's visitor saw, shared by all of them.
struct WalkRecord {
    std::mutex mutex;
    std::size_t files = 0;
    std::map<std::string, int> times_left; // by folder name, unique in the tree
};

// Counts files and folders left; throws from leave_folder at `throw_at`.
struct RecordingVisitor {
    std::shared_ptr<WalkRecord> record;
    std::string throw_at;

    bool visit_folder(const platform::Directory&, const std::vector<platform::DirEntry>& entries,
                      const WalkScope&, std::string&, bool) {
        std::lock_guard lock(record->mutex);
        for (const platform::DirEntry& entry : entries) {
            record->files += is_folder_kind(entry.kind) ? 0 : 1;
        }
        return true;
    }

    void leave_folder(const platform::Directory&, const std::string& name) {
        {
            std::lock_guard lock(record->mutex);
            ++record->times_left[name];
        }
        if (name == throw_at) {
            throw std::runtime_error("leaving failed");
        }
    }
};

struct WalkRun {
    bool ended = false;
    WalkStatistics statistics;
    std::string failure; // what the walk threw, if anything
};

// Walks `root` with `workers` visitors on a thread of its own and waits for
// the walk to end, at most until the deadline: a stalled walk keeps its
// thread, and everything it uses, so that the test fails instead of hanging.
WalkRun walk_in_time(const fs::path& root, const std::shared_ptr<WalkRecord>& record,
                     const std::string& throw_at, const WalkOptions& options) {
    std::optional<platform::Directory> start = platform::Directory::open(test::utf8(root));
    if (!start) {
        ADD_FAILURE() << "cannot open " << test::utf8(root);
        return {};
    }
    auto run = std::make_shared<WalkRun>();
    auto visitors = std::make_shared<std::vector<RecordingVisitor>>(
        options.workers, RecordingVisitor{record, throw_at});
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    std::thread([run, visitors, options, start = std::move(*start),
                 ended = std::move(ended)]() mutable {
        try {
            run->statistics =
                walk_tree(std::move(start), WalkScope{}, std::span(*visitors), options);
        } catch (const std::exception& error) {
            run->failure = error.what();
        }
        ended.set_value();
    }).detach();
    if (end.wait_for(STALL_DEADLINE) != std::future_status::ready) {
        return {};
    }
    run->ended = true;
    return *run;
}

// Deep and wide enough that the walk keeps many folders waiting with their
// handles, and so few handles that it must close and reopen them all the
// time: whatever the number of workers, it never holds more than its cap.
TEST(TreeWalkTest, OpenHandlesNeverPassTheCap) {
    struct Case {
        std::size_t workers;
        std::size_t handle_cap;
    };
    const Case cases[] = {{1, 3}, {2, 5}, {4, 9}, {4, 16}};
    test::TempTree temp;
    const fs::path root = temp / "root";
    const std::size_t folders = build_chain_with_siblings(root, 12, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, cap " + std::to_string(c.handle_cap));
        auto record = std::make_shared<WalkRecord>();
        const WalkRun run = walk_in_time(root, record, "", WalkOptions{c.workers, c.handle_cap});
        ASSERT_TRUE(run.ended) << "the walk stalled";
        EXPECT_EQ(run.failure, "");
        EXPECT_EQ(record->files, folders);
        EXPECT_EQ(record->times_left.size(), folders);
        EXPECT_LE(run.statistics.most_open_handles, c.handle_cap);
        // The tree is large enough to matter: the walk did use all it may.
        EXPECT_EQ(run.statistics.most_open_handles, c.handle_cap);
    }
}

// A folder's finishing step fails, in the test hook right before it is left
// or in the visitor's leave_folder: the walk still ends, throws the failure
// to its caller, and has left no folder twice.
TEST(TreeWalkTest, AFailingFinishingStepEndsTheWalkWithEveryFolderFinishedOnce) {
    struct Case {
        const char* name;
        bool from_hook; // else from leave_folder
        std::string folder;
        std::size_t workers;
    };
    const std::string deep_leaf =
        std::string("d0") + platform::PATH_SEPARATOR + "d1" + platform::PATH_SEPARATOR + "w2_3";
    const Case cases[] = {
        {"hook at a leaf", true, deep_leaf, 1},
        {"hook at a leaf", true, deep_leaf, 4},
        {"hook on the chain", true, std::string("d0") + platform::PATH_SEPARATOR + "d1", 4},
        {"leave_folder at a leaf", false, "w2_3", 1},
        {"leave_folder on the chain", false, "d1", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.workers) + " workers");
        test::TempTree temp;
        const fs::path root = temp / "root";
        build_chain_with_siblings(root, 6, 8);
        WalkOptions options{c.workers, 64};
        if (c.from_hook) {
            const std::string folder = c.folder;
            options.test_hook = [folder](WalkPoint point, const std::string& relative_path) {
                if (point == WalkPoint::leaving && relative_path == folder) {
                    throw std::runtime_error("finishing failed");
                }
            };
        }
        auto record = std::make_shared<WalkRecord>();
        const WalkRun run = walk_in_time(root, record, c.from_hook ? "" : c.folder, options);
        ASSERT_TRUE(run.ended) << "the walk stalled";
        EXPECT_EQ(run.failure, c.from_hook ? "finishing failed" : "leaving failed");
        for (const auto& [name, times] : record->times_left) {
            EXPECT_EQ(times, 1) << name;
        }
    }
}

} // namespace
} // namespace tidora
