// Keeping recent files, and the preview of what a clean would delete, on real
// trees. Files are aged by moving the engine's now forward and stamping some
// of them later than their creation: a change time cannot be set back on
// Linux, so back-dating alone would never make a file old.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "engine/clean.h"
#include "engine/clock.h"
#include "engine/measure.h"
#include "platform/directory.h"
#include "platform/system_kind.h"
#include "tests/engine/test_tree.h"
#include "tests/platform/links.h"

namespace tidora {
namespace {

namespace fs = test::fs;
using std::chrono::hours;
using std::chrono::minutes;
using test::TempTree;
using test::utf8;
using test::write_file;
using Clock = std::chrono::system_clock;

// The engine's now, fixed for the life of the object.
class EngineNow {
public:
    explicit EngineNow(Clock::time_point now) {
        set_engine_clock([now] { return now; });
    }
    ~EngineNow() { set_engine_clock({}); }
    EngineNow(const EngineNow&) = delete;
    EngineNow& operator=(const EngineNow&) = delete;
};

void set_last_write(const fs::path& path, Clock::time_point when) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

// Every entry below `folder` (links not followed), as generic relative paths.
std::set<std::string> entries_below(const fs::path& folder) {
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        found.insert(it->path().lexically_relative(folder).generic_string());
    }
    return found;
}

// The files (every entry that is no real folder) below `folder`.
std::set<std::string> files_below(const fs::path& folder) {
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!fs::is_directory(it->symlink_status())) {
            found.insert(it->path().lexically_relative(folder).generic_string());
        }
    }
    return found;
}

struct AgedFile {
    const char* path;
    std::uint64_t size;
    minutes age; // at the moment of the walks; negative: stamped after it
};

// Created at the start of the test, which is 1000 hours before the walks'
// now; each file's last write is then stamped `age` before that now.
const AgedFile AGED_FILES[] = {
    {"fresh.tmp", 1, minutes(30)},          {"a/day.tmp", 20, hours(23)},
    {"a/older.tmp", 300, hours(25)},        {"b/c/d/week.tmp", 4000, hours(100)},
    {"b/c/ancient.tmp", 50000, hours(900)}, {"e/future.tmp", 600000, -hours(5)},
    {"f/only_old.tmp", 7, hours(900)},
};

TEST(KeepRecentTest, FilesWithinTheSettingStayWithTheirFoldersAndTheSizeIsWhatTheCleanFrees) {
    struct Case {
        int hours;
        std::set<std::string> kept;
    };
    const Case cases[] = {
        {0, {}},
        {1, {"fresh.tmp", "e/future.tmp"}},
        {24, {"fresh.tmp", "a/day.tmp", "e/future.tmp"}},
        {200, {"fresh.tmp", "a/day.tmp", "a/older.tmp", "b/c/d/week.tmp", "e/future.tmp"}},
        // A year: beyond the files' own creation, so every one stays.
        {8760,
         {"fresh.tmp", "a/day.tmp", "a/older.tmp", "b/c/d/week.tmp", "b/c/ancient.tmp",
          "e/future.tmp", "f/only_old.tmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hours) + " hours");
        TempTree tree;
        const Clock::time_point now = Clock::now() + hours(1000);
        std::uint64_t freed = 0;
        for (const AgedFile& file : AGED_FILES) {
            write_file(tree / "root" / file.path, file.size);
            set_last_write(tree / "root" / file.path, now - file.age);
            freed += c.kept.count(file.path) ? 0 : file.size;
        }
        fs::create_directories(tree / "root/empty/x/y");
        const EngineNow engine_now(now);
        const std::string root = utf8(tree / "root");

        const Measurement m =
            folder_size_and_count(root, -1.0, {}, Elevation::standard, hours(c.hours));
        EXPECT_EQ(m.bytes, freed);
        EXPECT_EQ(m.files, std::size(AGED_FILES) - c.kept.size());
        EXPECT_EQ(m.kept_recent, c.kept.size());

        const CleanResult r =
            clean_folder_contents(root, {}, {}, Elevation::standard, hours(c.hours));
        EXPECT_EQ(r.freed, freed);
        EXPECT_EQ(r.deleted, std::size(AGED_FILES) - c.kept.size());
        EXPECT_EQ(r.kept_recent, c.kept.size());
        EXPECT_EQ(r.skipped, 0u);

        // What stays is the kept files and the folders on the way to them,
        // and, once the setting reaches back beyond the tree's own making,
        // the empty folders too: they are as recent as the rule asks.
        std::set<std::string> left = c.kept;
        if (hours(c.hours) > hours(1000)) {
            left.insert({"empty", "empty/x", "empty/x/y"});
        }
        for (const std::string& file : c.kept) {
            for (fs::path folder = fs::path(file).parent_path(); !folder.empty();
                 folder = folder.parent_path()) {
                left.insert(folder.generic_string());
            }
        }
        EXPECT_EQ(entries_below(tree / "root"), left);
    }
}

// The newest time stamp of the entry at `path` as the engine reads it: from
// its parent's listing where that gives it (Windows), else from the entry.
Clock::time_point newest_stamp(const fs::path& path) {
    const std::optional<platform::Directory> parent =
        platform::Directory::open(utf8(path.parent_path()));
    std::vector<platform::DirEntry> entries;
    if (!parent || !parent->read_entries(entries)) {
        ADD_FAILURE() << "cannot list " << path.parent_path();
        return Clock::time_point::max();
    }
    const std::string name = utf8(path.filename());
    for (const platform::DirEntry& entry : entries) {
        if (entry.name == name && entry.time_known) {
            return entry.newest_time;
        }
    }
    const std::optional<platform::EntryInfo> info = parent->entry_info(name, false);
    EXPECT_TRUE(info) << path;
    return info ? info->newest_time : Clock::time_point::max();
}

// The newest stamp of `folder` and everything below it.
Clock::time_point newest_stamp_below(const fs::path& folder) {
    Clock::time_point newest = newest_stamp(folder);
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        newest = std::max(newest, newest_stamp(it->path()));
    }
    return newest;
}

// Waits until what the file system stamps now lies after `moment`, which its
// clock's coarse steps may take a moment to reach.
void wait_for_stamps_after(const fs::path& probe, Clock::time_point moment) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0;; ++round) {
        write_file(probe, static_cast<std::size_t>(round % 2));
        if (newest_stamp(probe) > moment) {
            return;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file system's clock stands";
    }
}

// A fresh folder is a program's lock or work area, made before anything is
// put in it: with the age rule on it stays, even when empty. A folder that
// was old when the walk listed it goes once its old files are gone, although
// deleting them renews its times: the stamp read at the listing decides. The
// engine's now puts the cut right after the old tree's newest stamp, so that
// anything stamped later, the old folders' renewed times too, is recent.
TEST(KeepRecentTest, FoldersRecentWhenListedStayAndThoseOldWhenListedGoOnceEmptied) {
    struct Case {
        int hours;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {1, {"build.lock", "fresh", "mkdtemp"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hours) + " hours");
        TempTree tree;
        const fs::path root = tree / "root";
        write_file(root / "old/a.tmp", 10);
        write_file(root / "old/b/c.tmp", 20);
        write_file(root / "old/d/e/f.tmp", 30);
        fs::create_directories(root / "old/empty");
        const Clock::time_point cut = newest_stamp_below(root / "old");
        wait_for_stamps_after(tree / "probe", cut);

        fs::create_directory(root / "build.lock");
        fs::create_directory(root / "fresh");
        std::string made = "mkdtemp";
#ifndef _WIN32
        std::string pattern = utf8(root / "tmp.XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        made = fs::path(pattern).filename().string();
#else
        fs::create_directory(root / made);
#endif
        const EngineNow engine_now(cut + Clock::duration(1) + hours(1));
        const std::string folder = utf8(root);

        std::set<std::string> listed;
        const PreviewResult preview = list_deletable_files(
            folder,
            [&](const DeletableFile& file) {
                listed.insert(fs::path(file.path).lexically_relative(root).generic_string());
            },
            {}, {}, Elevation::standard, hours(c.hours));
        const Measurement m =
            folder_size_and_count(folder, -1.0, {}, Elevation::standard, hours(c.hours));
        const CleanResult r =
            clean_folder_contents(folder, {}, {}, Elevation::standard, hours(c.hours));

        const std::set<std::string> old_files{"old/a.tmp", "old/b/c.tmp", "old/d/e/f.tmp"};
        EXPECT_EQ(listed, old_files);
        EXPECT_EQ(preview.files, 3u);
        EXPECT_EQ(m.files, 3u);
        EXPECT_EQ(m.bytes, 60u);
        EXPECT_EQ(r.deleted, 3u);
        EXPECT_EQ(r.freed, 60u);
        EXPECT_EQ(r.kept_recent, 0u) << "the counts are of files";
        EXPECT_EQ(r.skipped, 0u);
        std::set<std::string> left;
        for (const std::string& entry : entries_below(root)) {
            left.insert(entry == made ? "mkdtemp" : entry);
        }
        EXPECT_EQ(left, c.left);
    }
}

// The newest of a file's time stamps decides: its last write set far back
// leaves it recent for its creation (Windows) or status change (elsewhere).
TEST(KeepRecentTest, BackDatingTheLastWriteAloneDoesNotMakeAFileOld) {
#ifdef _WIN32
    if (test::windows::running_under_wine())
        GTEST_SKIP() << "wine keeps no creation time: it reports the last write for it";
#endif
    TempTree tree;
    write_file(tree / "root/sub/backdated.tmp", 10);
    set_last_write(tree / "root/sub/backdated.tmp", Clock::now() - hours(10000));
    const std::string root = utf8(tree / "root");
    EXPECT_EQ(folder_size_and_count(root, -1.0, {}, Elevation::standard, hours(1)).bytes, 0u);
    const CleanResult r = clean_folder_contents(root, {}, {}, Elevation::standard, hours(1));
    EXPECT_EQ(r.kept_recent, 1u);
    EXPECT_EQ(r.deleted, 0u);
    EXPECT_TRUE(fs::exists(tree / "root/sub/backdated.tmp"));
}

// The preview walks as the clean does: the files it names are exactly those
// the clean then deletes, and its counts are the clean's.
TEST(PreviewTest, ListsExactlyWhatTheCleanThenDeletes) {
    TempTree tree;
    const Clock::time_point now = Clock::now() + hours(1000);
    for (const AgedFile& file : AGED_FILES) {
        write_file(tree / "root" / file.path, file.size);
        set_last_write(tree / "root" / file.path, now - file.age);
    }
    write_file(tree / "root/keep/a.txt", 5);        // an excluded folder
    write_file(tree / "root/b/c/keep.log", 6);      // an excluded file deep down
    write_file(tree / "root/g/h/i/j/deep.tmp", 70); // nested, old
    write_file(tree / "outside/target.txt", 800);
    fs::create_directories(tree / "outside/folder");
    bool links = false;
    if constexpr (!platform::IS_WINDOWS) {
        // wine cannot remove a host link by handle, so links are tried here only.
        links = test::make_link(tree / "outside/target.txt", tree / "root/file_link", false) &&
                test::make_link(tree / "outside/folder", tree / "root/folder_link", true) &&
                test::make_link(tree / "outside/target.txt", tree / "root/g/deep_link", false) &&
                test::make_link(tree / "nowhere", tree / "root/g/dangling", false) &&
                test::make_link(tree / "outside/folder", tree / "root/g/h/deep_folder_link", true);
        ASSERT_TRUE(links);
    }
    const std::string root = utf8(tree / "root");
    const ExclusionList exclusions{utf8(tree / "root/keep"), utf8(tree / "root/b/c/keep.log")};
    const EngineNow engine_now(now);
    const std::set<std::string> before = files_below(tree / "root");

    std::set<std::string> listed;
    std::uint64_t listed_bytes = 0;
    const std::string prefix = root + platform::PATH_SEPARATOR;
    const PreviewResult preview = list_deletable_files(
        root,
        [&](const DeletableFile& file) {
            ASSERT_EQ(file.path.rfind(prefix, 0), 0u) << file.path;
            const std::string relative = fs::path(file.path.substr(prefix.size())).generic_string();
            EXPECT_TRUE(listed.insert(relative).second) << relative;
            listed_bytes += file.size;
            EXPECT_LT(file.newest_time, now - hours(24)) << relative; // only old files go
        },
        {}, exclusions, Elevation::standard, hours(24));
    EXPECT_EQ(files_below(tree / "root"), before); // nothing deleted

    const Measurement m =
        folder_size_and_count(root, -1.0, exclusions, Elevation::standard, hours(24));
    const CleanResult r =
        clean_folder_contents(root, {}, exclusions, Elevation::standard, hours(24));
    const std::set<std::string> after = files_below(tree / "root");
    std::set<std::string> deleted;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(deleted, deleted.end()));
    EXPECT_EQ(listed, deleted);
    EXPECT_EQ(preview.files, r.deleted);
    EXPECT_EQ(preview.bytes, r.freed);
    EXPECT_EQ(listed_bytes, r.freed);
    EXPECT_EQ(preview.bytes, m.bytes);
    EXPECT_EQ(preview.kept_recent, r.kept_recent);
    EXPECT_EQ(preview.excluded, r.excluded);
    EXPECT_FALSE(preview.refused);
    EXPECT_EQ(r.skipped, 0u);
    EXPECT_EQ(r.kept_recent, 3u); // fresh, day and future
    EXPECT_EQ(r.excluded, 2u);
    EXPECT_EQ(listed.count("g/h/i/j/deep.tmp"), 1u);
    if (links) {
        // Links go as links, sized as the clean counts them; the deep link to
        // a folder is no file and stays.
        EXPECT_EQ(listed.count("file_link") + listed.count("folder_link") +
                      listed.count("g/deep_link") + listed.count("g/dangling"),
                  4u);
        EXPECT_EQ(before.count("g/h/deep_folder_link"), 1u);
        EXPECT_EQ(listed.count("g/h/deep_folder_link"), 0u);
        EXPECT_EQ(test::read_file(tree / "outside/target.txt"), std::string(800, 'x'));
    }
}

TEST(PreviewTest, AMissingOrRefusedFolderIsToldAsTheCleanTellsIt) {
    set_language("en");
    TempTree tree;
    const fs::path previous = fs::current_path();
    write_file(tree / "work/notes.txt", 7);
    fs::current_path(tree / "work");
    for (const std::string& folder : {utf8(tree / "missing"), std::string(".")}) {
        SCOPED_TRACE(folder);
        std::vector<std::pair<std::string, std::string>> preview_lines, clean_lines;
        int named = 0;
        const PreviewResult preview = list_deletable_files(
            folder, [&](const DeletableFile&) { ++named; },
            [&](const std::string& message, const std::string& tag) {
                preview_lines.emplace_back(message, tag);
            });
        const CleanResult r =
            clean_folder_contents(folder, [&](const std::string& message, const std::string& tag) {
                clean_lines.emplace_back(message, tag);
            });
        EXPECT_EQ(named, 0);
        EXPECT_EQ(preview_lines, clean_lines);
        ASSERT_EQ(preview_lines.size(), 1u);
        EXPECT_EQ(preview.refused, folder == ".");
        EXPECT_EQ(r.refused, folder == ".");
        EXPECT_EQ(preview_lines[0].second, folder == "." ? "warn" : "info");
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(tree / "work/notes.txt"));
    set_language("de");
}

} // namespace
} // namespace tidora
