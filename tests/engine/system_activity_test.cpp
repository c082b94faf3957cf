// What other programs of the system are doing decides what a clean may
// touch: Windows Update's rule, and the folders where Outlook keeps the
// attachments it opened, which no walk enters, measures, lists or deletes.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/clean.h"
#include "engine/kept_places.h"
#include "engine/measure.h"
#include "engine/windows_update.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/system_activity.h"
#include "platform/system_kind.h"
#include "tests/engine/test_tree.h"

namespace tidora {
namespace {

namespace fs = test::fs;
using platform::ServiceState;
using test::TempTree;
using test::utf8;
using test::write_file;

TEST(WindowsUpdateRule, CleansOnlyAStoppedServiceWithNoRestartPending) {
    struct Case {
        ServiceState service;
        std::optional<bool> restart_pending;
        const char* hold; // the line's key; empty: cleaned
    };
    const std::optional<bool> unknown;
    const Case cases[] = {
        {ServiceState::stopped, false, ""},
        {ServiceState::stopped, true, "log_skipped_update_restart"},
        {ServiceState::stopped, unknown, "log_skipped_update_unknown"},
        // No service at all: nothing downloads into the folder, but a
        // restart may still wait for what is staged there.
        {ServiceState::absent, false, ""},
        {ServiceState::absent, true, "log_skipped_update_restart"},
        {ServiceState::absent, unknown, "log_skipped_update_unknown"},
        {ServiceState::running, false, "log_skipped_update_running"},
        {ServiceState::running, true, "log_skipped_update_running"},
        {ServiceState::running, unknown, "log_skipped_update_running"},
        {ServiceState::unknown, false, "log_skipped_update_unknown"},
        {ServiceState::unknown, true, "log_skipped_update_unknown"},
        {ServiceState::unknown, unknown, "log_skipped_update_unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.service));
        SCOPED_TRACE(c.restart_pending ? (*c.restart_pending ? "pending" : "none") : "unknown");
        EXPECT_EQ(windows_update_hold_key({c.service, c.restart_pending}), c.hold);
    }
}

// Only Windows Update's category asks; the seam stands for the system.
TEST(WindowsUpdateRule, OnlyItsOwnCategoryIsHeld) {
    set_windows_update_activity(WindowsUpdateActivity{ServiceState::running, false});
    EXPECT_EQ(category_hold_key("win_update"), "log_skipped_update_running");
    for (const char* key : {"user_temp", "win_temp", "prefetch", "iecache"})
        EXPECT_EQ(category_hold_key(key), "") << key;
    set_windows_update_activity(WindowsUpdateActivity{ServiceState::stopped, false});
    EXPECT_EQ(category_hold_key("win_update"), "");
    set_windows_update_activity(std::nullopt);
}

// The system's own answer: elsewhere than Windows there is no such service
// and no restart to wait for, so the rule lets the folder (which does not
// exist there) be cleaned; on Windows the answer is one of the four states.
TEST(WindowsUpdateRule, TheSystemAnswers) {
    const WindowsUpdateActivity activity = windows_update_activity();
    if (!platform::IS_WINDOWS) {
        EXPECT_EQ(activity.service, ServiceState::absent);
        EXPECT_EQ(activity.restart_pending, false);
        EXPECT_TRUE(platform::outlook_secure_temp_folders().empty());
    }
}

// Resets the Outlook folders the engine sees when the test ends.
struct OutlookFolders {
    explicit OutlookFolders(std::vector<std::string> folders) {
        set_outlook_folders(std::move(folders));
    }
    ~OutlookFolders() { set_outlook_folders(std::nullopt); }
    OutlookFolders(const OutlookFolders&) = delete;
    OutlookFolders& operator=(const OutlookFolders&) = delete;
};

std::set<std::string> files_below(const fs::path& folder) {
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!fs::is_directory(it->symlink_status()))
            found.insert(it->path().lexically_relative(folder).generic_string());
    }
    return found;
}

// A folder Outlook's settings name, at the cleaned folder's top and deeper
// down, spelt with the trailing separator the registry value has: nothing in
// it is measured, listed or deleted, while everything beside it goes, and the
// folders above it stay as they are not empty. A relative value names no
// place and keeps nothing.
TEST(KeptPlaces, OutlooksAttachmentFoldersAreNeitherEnteredNorDeleted) {
    TempTree tree;
    const fs::path cache = tree / "INetCache";
    write_file(cache / "Content.Outlook" / "X1Y2Z3" / "offer.docx", 100);
    write_file(cache / "Content.Outlook" / "X1Y2Z3" / "deep" / "edited.xlsx", 200);
    write_file(cache / "Content.Outlook" / "other.tmp", 10);
    write_file(cache / "Low" / "Outlook Secure" / "kept.pdf", 300);
    write_file(cache / "IE" / "page.htm", 1000);
    write_file(cache / "top.dat", 2000);
    const std::string separator(1, platform::PATH_SEPARATOR);
    const OutlookFolders outlook({utf8(cache / "Content.Outlook" / "X1Y2Z3") + separator,
                                  utf8(cache / "Low" / "Outlook Secure"), "relative\\ignored"});
    const std::chrono::hours keep_none{0};

    EXPECT_EQ(folder_size_and_count(utf8(cache), -1.0, {}, Elevation::detect, keep_none).bytes,
              3010u);
    std::set<std::string> listed;
    const PreviewResult preview = list_deletable_files(
        utf8(cache),
        [&](const DeletableFile& file) {
            listed.insert(fs::path(file.path).lexically_relative(cache).generic_string());
        },
        {}, {}, Elevation::detect, keep_none);
    EXPECT_EQ(listed,
              (std::set<std::string>{"Content.Outlook/other.tmp", "IE/page.htm", "top.dat"}));

    const CleanResult result =
        clean_folder_contents(utf8(cache), {}, {}, Elevation::detect, keep_none);
    EXPECT_EQ(result.deleted, 3u);
    EXPECT_EQ(result.freed, 3010u);
    EXPECT_EQ(result.skipped, 0u);
    EXPECT_EQ(files_below(cache), (std::set<std::string>{"Content.Outlook/X1Y2Z3/deep/edited.xlsx",
                                                         "Content.Outlook/X1Y2Z3/offer.docx",
                                                         "Low/Outlook Secure/kept.pdf"}));
    EXPECT_EQ(preview.files, 3u);
}

// The user's exclusions still count beside the kept places; a kept place met
// at the cleaned folder's top counts as excluded, as an excluded folder does.
TEST(KeptPlaces, AddToTheUsersExclusions) {
    TempTree tree;
    write_file(tree / "a" / "one.tmp", 1);
    write_file(tree / "b" / "two.tmp", 1);
    write_file(tree / "c" / "three.tmp", 1);
    const OutlookFolders outlook({utf8(tree / "a")});
    const ExclusionMatcher matcher = walk_exclusions({utf8(tree / "b")});
    EXPECT_TRUE(matcher.matches(utf8(tree / "a" / "one.tmp")));
    EXPECT_TRUE(matcher.matches(utf8(tree / "b" / "two.tmp")));
    EXPECT_FALSE(matcher.matches(utf8(tree / "c" / "three.tmp")));
    const CleanResult result = clean_folder_contents(utf8(tree.root()), {}, {utf8(tree / "b")},
                                                     Elevation::detect, std::chrono::hours{0});
    EXPECT_EQ(result.deleted, 1u);
    EXPECT_EQ(result.excluded, 2u);
    EXPECT_TRUE(fs::exists(tree / "a" / "one.tmp"));
    EXPECT_TRUE(fs::exists(tree / "b" / "two.tmp"));
    EXPECT_FALSE(fs::exists(tree / "c"));
}

#ifdef _WIN32
// Content.Outlook inside the user's INet cache is kept without any value in
// the registry: here the cache is found through LOCALAPPDATA, as a standard
// process finds the category's folder.
TEST(KeptPlaces, TheINetCachesContentOutlookIsKeptOnWindows) {
    TempTree tree;
    const std::optional<std::string> saved = platform::get_env("LOCALAPPDATA");
    _wputenv_s(L"LOCALAPPDATA", (tree.root()).wstring().c_str());
    const OutlookFolders outlook({});
    const fs::path cache = tree / "Microsoft" / "Windows" / "INetCache";
    write_file(cache / "Content.Outlook" / "AB12CD34" / "reply.docx", 10);
    write_file(cache / "IE" / "page.htm", 20);
    const CleanResult result =
        clean_folder_contents(utf8(cache), {}, {}, Elevation::standard, std::chrono::hours{0});
    _wputenv_s(L"LOCALAPPDATA", saved ? platform::path_from_utf8(*saved).wstring().c_str() : L"");
    EXPECT_EQ(result.deleted, 1u);
    EXPECT_EQ(result.excluded, 1u);
    EXPECT_TRUE(fs::exists(cache / "Content.Outlook" / "AB12CD34" / "reply.docx"));
    EXPECT_FALSE(fs::exists(cache / "IE"));
}
#endif

} // namespace
} // namespace tidora
