// The preview run over real folders: what it walks, the largest files it
// keeps, and its stop, from the calling thread and from another one.
#include "runs/preview_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/windows_update.h"
#include "tests/runs/runs_test_support.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;
using testing::RunsEnvironment;
using testing::write_file;

class PreviewRunTest : public ::testing::Test {
protected:
    RunsEnvironment env;

    // The catalogue's categories `keys`, in that order, the administrator
    // folders moved into the test's own tree so that nothing of the system
    // is walked; files of any age are listed.
    PreviewRequest request_for(const std::vector<std::string>& keys, bool admin = false) {
        PreviewRequest request;
        const std::vector<Category> catalogue = build_categories(Elevation::standard);
        for (const std::string& key : keys)
            for (Category category : catalogue)
                if (category.key == key) {
                    if (category.admin)
                        category.folders = {
                            {(env.root / "admin" / category.key).string(), {}, {}, {}}};
                    request.categories.push_back(category);
                }
        request.settings = testing::settings_selecting(catalogue, keys);
        request.admin = admin;
        return request;
    }
};

// Sizes 100 to 500 in a shuffled order: the largest N come first, the rest
// only counted; asked for more than there are, every file is kept.
TEST_F(PreviewRunTest, KeepsTheLargestFilesAndCountsTheRest) {
    for (std::size_t size : {300, 100, 500, 200, 400})
        write_file(env.temp() / ("f" + std::to_string(size) + ".tmp"), size);
    write_file(env.temp() / "sub" / "g250.tmp", 250);
    struct Case {
        std::size_t largest;
        std::vector<std::uint64_t> kept;
        std::uint64_t other_files, other_bytes;
    };
    for (const Case& c :
         {Case{0, {}, 0, 0}, Case{1, {500}, 5, 1250}, Case{3, {500, 400, 300}, 3, 550},
          Case{10, {500, 400, 300, 250, 200, 100}, 0, 0}}) {
        SCOPED_TRACE(c.largest);
        PreviewRequest request = request_for({"user_temp"});
        request.largest = c.largest;
        std::uint64_t seen = 0;
        PreviewWatch watch;
        watch.file_listed = [&](const DeletableFile&) { ++seen; };
        const PreviewTotal total = run_preview(request, watch);
        std::vector<std::uint64_t> kept;
        for (const DeletableFile& file : total.largest)
            kept.push_back(file.size);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(total.other_files, c.other_files);
        EXPECT_EQ(total.other_bytes, c.other_bytes);
        EXPECT_EQ(seen, 6u); // the callback sees every file, kept or not
        ASSERT_EQ(total.categories.size(), 1u);
        EXPECT_EQ(total.categories[0].result.files, 6u);
        EXPECT_EQ(total.categories[0].result.bytes, 1750u);
    }
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(env.temp()), {}),
              7); // all still there
}

// What a clean would leave alone is not walked: an administrator's folder
// for a standard user, Windows Update's while it works; the recycle bin is
// given whole, and a folder the safety rules refuse is named refused.
TEST_F(PreviewRunTest, WhatACleanWouldLeaveAloneIsNotWalked) {
    write_file(env.root / "admin" / "prefetch" / "APP.pf", 2048);
    write_file(env.root / "admin" / "win_update" / "update.cab", 1024);
    // A TEMP that holds this program's own settings is never walked.
    test::set_environment("TEMP", (env.root / "appdata").string());
    write_file(env.root / "appdata" / "Tidora" / "settings.json", 2);
    set_windows_update_activity(WindowsUpdateActivity{platform::ServiceState::running, false});
    struct Case {
        const char* key;
        bool admin;
        PreviewOutcome outcome;
        std::uint64_t files;
    };
    for (const Case& c : {Case{"prefetch", false, PreviewOutcome::needs_administrator, 0},
                          Case{"prefetch", true, PreviewOutcome::listed, 1},
                          Case{"win_update", true, PreviewOutcome::held, 0},
                          Case{"recycle_bin", false, PreviewOutcome::bin_whole, 0},
                          Case{"user_temp", false, PreviewOutcome::refused, 0}}) {
        SCOPED_TRACE(std::string(c.key) + (c.admin ? " with rights" : ""));
        std::vector<std::string> warnings;
        PreviewWatch watch;
        watch.log = [&](const std::string& message, const std::string& tag) {
            if (tag == "warn")
                warnings.push_back(message);
        };
        const PreviewTotal total = run_preview(request_for({c.key}, c.admin), watch);
        ASSERT_EQ(total.categories.size(), 1u);
        EXPECT_EQ(total.categories[0].category.key, c.key);
        EXPECT_EQ(total.categories[0].outcome, c.outcome);
        EXPECT_EQ(total.categories[0].result.files, c.files);
        const bool refused = c.outcome == PreviewOutcome::refused;
        EXPECT_EQ(total.refused, refused);
        EXPECT_EQ(warnings.size(), refused ? 1u : 0u);
        EXPECT_FALSE(total.stopped);
    }
    set_windows_update_activity(std::nullopt);
    EXPECT_TRUE(fs::exists(env.root / "admin" / "prefetch" / "APP.pf"));
}

// Asked from another thread, the stop ends the run before the next file:
// the files after it are not listed and the categories after it not reached.
TEST_F(PreviewRunTest, AStopFromAnotherThreadEndsTheRunAtTheNextFile) {
    for (int i = 0; i < 20; ++i)
        write_file(env.temp() / ("f" + std::to_string(i) + ".tmp"), 10);
    const PreviewRequest request = request_for({"user_temp", "thumbnails"});
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    int listed = 0;
    PreviewWatch watch;
    watch.files.stop_requested = [&] { return stop.load(); };
    watch.file_listed = [&](const DeletableFile&) {
        std::unique_lock lock(mutex);
        ++listed;
        changed.notify_all();
        // The first file waits for the stop, so that exactly one is listed.
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return stop.load(); });
    };
    PreviewTotal total;
    std::thread worker([&] { total = run_preview(request, watch); });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return listed > 0; }));
        stop = true;
        changed.notify_all();
    }
    worker.join();
    EXPECT_TRUE(total.stopped);
    EXPECT_EQ(listed, 1);
    ASSERT_EQ(total.categories.size(), 1u); // the thumbnails were not reached
    EXPECT_TRUE(total.categories[0].result.stopped);
    EXPECT_EQ(total.categories[0].result.files, 1u);
}

} // namespace
} // namespace tidora
