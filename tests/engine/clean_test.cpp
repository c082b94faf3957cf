/*
 * Builds small trees on disk, cleans them and compares three things: the returned counts, the
 * collected log lines and what is left on disk. File sizes often differ by decimal place, so a
 * wrong byte sum shows which file was miscounted. The recycle bin tests mostly feed ready-made
 * shell answers to the function that judges them, so that no real bin is touched. Log texts follow
 * a language setting the tests share: a test that expects English sets it first, while others rely
 * on German being in force. Link and permission tests are built off Windows, short name and
 * placeholder tests on it.
 */
#include "engine/clean.h"
#include "engine/measure.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/messages.h"
#include "platform/shell.h"
#include "platform/system_kind.h"
#include "tests/engine/test_environment.h"
#include "tests/engine/test_tree.h"

#ifdef _WIN32
#include <windows.h>

#include "tests/platform/windows_test_support.h"
#endif

namespace tidora {
namespace {

namespace fs = test::fs;
using test::TempTree;
using test::utf8;
using test::write_file;

using LogLines = std::vector<std::pair<std::string, std::string>>;

struct Recorder {
    // Message first, tag second, in order of arrival. Comparing the whole vector therefore checks
    // the text, the tag, the order and the number of lines at once.
    LogLines lines;
    LogCallback callback() {
        // The lambda keeps a pointer to this recorder, so the recorder has to stay alive, at the
        // same address, for as long as the callback may be called.
        return [this](const std::string& message, const std::string& tag) {
            lines.emplace_back(message, tag);
        };
    }
};

// Compares four counters with EXPECT, so that one mismatch does not hide the others. The remaining
// fields of CleanResult, such as kept_recent or skipped_denied, are not looked at here; a test
// that cares about them has to check them itself.
void expect_counts(const CleanResult& r, std::uint64_t freed, std::uint64_t deleted,
                   std::uint64_t skipped, std::uint64_t excluded) {
    EXPECT_EQ(r.freed, freed);
    EXPECT_EQ(r.deleted, deleted);
    EXPECT_EQ(r.skipped, skipped);
    EXPECT_EQ(r.excluded, excluded);
}

TEST(CleanTest, DeletesEverythingBelowButKeepsTheFolder) {
    TempTree tree;
    // The sizes add up to 10 + 0 + 200 + 3000 = 3210. The empty file adds no bytes but still
    // counts as deleted, which makes four.
    write_file(tree / "root/a", 10);
    write_file(tree / "root/empty", 0);
    write_file(tree / "root/sub/b", 200);
    write_file(tree / "root/sub/deep/er/c", 3000);
    // Folders holding nothing but folders must go as well, from the innermost outwards. They leave
    // the deleted count at 4, since it counts files and not folders.
    fs::create_directories(tree / "root/hollow/x/y/z");
    fs::create_directories(tree / "root/hollow/w");
    Recorder log;
    const CleanResult r = clean_folder_contents(utf8(tree / "root"), log.callback());
    expect_counts(r, 3210, 4, 0, 0);
    EXPECT_TRUE(fs::is_directory(tree / "root"));
    EXPECT_TRUE(fs::is_empty(tree / "root"));
    EXPECT_TRUE(log.lines.empty());
}

TEST(CleanTest, AReadOnlyFileIsDeletedAndCounted) {
    TempTree tree;
    write_file(tree / "root/sub/read_only", 64);
    // Set after writing, as the file could not be filled otherwise. On POSIX the folder's rights
    // decide whether a name may be removed, while Windows refuses a plain delete of a file with
    // the read-only attribute.
    fs::permissions(tree / "root/sub/read_only", fs::perms::owner_read);
    expect_counts(clean_folder_contents(utf8(tree / "root"), {}), 64, 1, 0, 0);
    EXPECT_TRUE(fs::is_empty(tree / "root"));
}

TEST(CleanTest, AMissingFolderIsReportedAndNothingHappens) {
    set_language("en");
    TempTree tree;
    write_file(tree / "file", 5);
    // A path that does not exist, a path to a file and an empty path get the same answer: zero
    // counts and one info line that ends with the folder exactly as it was passed.
    for (const std::string& folder : {utf8(tree / "missing"), utf8(tree / "file"), std::string()}) {
        Recorder log;
        const CleanResult r = clean_folder_contents(folder, log.callback());
        expect_counts(r, 0, 0, 0, 0);
        EXPECT_EQ(log.lines, (LogLines{{"  not present, nothing to do: " + folder, "info"}}));
    }
    // The file was handed over as if it were a folder and must survive that.
    EXPECT_TRUE(fs::exists(tree / "file"));
    // Later tests compare German lines without choosing a language themselves.
    set_language("de");
}

TEST(CleanTest, AnExcludedFolderIsLeftAloneSilently) {
    TempTree tree;
    write_file(tree / "root/a", 10);
    Recorder log;
    // The exclusion names the parent of the cleaned folder, so the starting folder itself is
    // protected. The clean then ends before it counts anything: excluded stays 0, unlike when an
    // excluded entry is met inside the folder.
    const CleanResult r =
        clean_folder_contents(utf8(tree / "root"), log.callback(), {utf8(tree.root())});
    expect_counts(r, 0, 0, 0, 0);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(fs::exists(tree / "root/a"));
}

TEST(CleanTest, AnExcludedTopLevelFolderCountsOnceAndStaysWhole) {
    TempTree tree;
    for (const char* name : {"one", "two", "three"}) {
        write_file(tree / "root/keep" / name, 10);
    }
    const CleanResult r =
        clean_folder_contents(utf8(tree / "root"), {}, {utf8(tree / "root/keep")});
    // Three files lie in the excluded folder but the count is 1: the folder is counted as a single
    // entry, not by what it holds.
    expect_counts(r, 0, 0, 0, 1);
    EXPECT_EQ(test::count_entries(tree / "root/keep"), 3u);
}

TEST(CleanTest, AProtectedFileKeepsTheFoldersAboveIt) {
    TempTree tree;
    write_file(tree / "root/top", 1);
    write_file(tree / "root/a/other", 20);
    write_file(tree / "root/a/b/keep.txt", 300);
    write_file(tree / "root/a/b/gone", 4000);
    const CleanResult r =
        clean_folder_contents(utf8(tree / "root"), {}, {utf8(tree / "root/a/b/keep.txt")});
    // Freed is 1 + 20 + 4000 = 4021; the 300 bytes of the protected file are missing from it.
    // Siblings of that file go, at its own level and above, and just the folders leading to it
    // stay.
    expect_counts(r, 4021, 3, 0, 1);
    EXPECT_EQ(test::read_file(tree / "root/a/b/keep.txt"), std::string(300, 'x'));
    EXPECT_EQ(test::count_entries(tree / "root"), 3u); // a, a/b, a/b/keep.txt
}

TEST(CleanTest, AnExcludedDeepFolderIsUntouchedEvenWhenEmpty) {
    TempTree tree;
    fs::create_directories(tree / "root/a/keep");
    write_file(tree / "root/a/b/file", 5);
    const CleanResult r =
        clean_folder_contents(utf8(tree / "root"), {}, {utf8(tree / "root/a/keep")});
    // The excluded folder is empty and lies below the top level, and it adds nothing to the
    // excluded count. It would otherwise have gone like any hollow folder, so its presence on disk
    // is the real check.
    expect_counts(r, 5, 1, 0, 0);
    EXPECT_TRUE(fs::is_directory(tree / "root/a/keep"));
    EXPECT_FALSE(fs::exists(tree / "root/a/b"));
}

TEST(CleanTest, SafeRemoveFileReturnsTheSizeItFreed) {
    TempTree tree;
    write_file(tree / "f", 123);
    write_file(tree / "empty", 0);
    fs::create_directories(tree / "dir");
    // The return value alone cannot tell success from failure: an empty file that was removed, a
    // missing path and a folder that was refused all give 0. That is why the disk is checked next
    // to it.
    EXPECT_EQ(safe_remove_file(utf8(tree / "f")), 123u);
    EXPECT_FALSE(fs::exists(tree / "f"));
    EXPECT_EQ(safe_remove_file(utf8(tree / "empty")), 0u);
    EXPECT_FALSE(fs::exists(tree / "empty"));
    EXPECT_EQ(safe_remove_file(utf8(tree / "missing")), 0u);
    EXPECT_EQ(safe_remove_file(utf8(tree / "dir")), 0u);
    EXPECT_TRUE(fs::is_directory(tree / "dir"));
}

TEST(CleanTest, ResultsAddUp) {
    // Aggregate initialisation goes by field order, so these five values are freed, deleted,
    // skipped, excluded and kept_recent. A field inserted further up would shift the numbers
    // silently.
    CleanResult total{1, 2, 3, 4, 5};
    total.kept_special = 6;
    total.skipped_denied = 1;
    // The sixth value is refused, the eighth kept_special, the ninth skipped_denied and the tenth
    // kept_placeholders. Each sum shows both of its parts, as in 5 + 50 = 55 or 1 + 2 = 3, so a
    // field that was overwritten instead of added stands out.
    total += CleanResult{10, 20, 30, 40, 50, true, false, 60, 2, 7};
    expect_counts(total, 11, 22, 33, 44);
    EXPECT_EQ(total.kept_recent, 55u);
    EXPECT_EQ(total.kept_special, 66u);
    EXPECT_EQ(total.skipped_denied, 3u);
    EXPECT_EQ(total.kept_placeholders, 7u);
    EXPECT_TRUE(total.refused);
    // A default result has refused unset. Adding it must not clear the flag: once one part was
    // refused, the total stays refused.
    total += CleanResult{};
    EXPECT_TRUE(total.refused);
}

// One answer of the shell with the verdict and the log lines it must lead to. An empty list of
// lines means that the case has to stay silent.
struct ShellCase {
    platform::RecycleBinResult shell;
    bool emptied;
    LogLines lines;
};

TEST(RecycleBinTest, ReadsEveryAnswerOfTheShell) {
    // The sign of the code does not decide: two negative codes count as emptied just as 0 does,
    // while another negative one and the positive 1 give a warning that quotes the code. When the
    // first member is false, the error text is logged and the code is ignored.
    const ShellCase cases[] = {
        {{true, 0, ""}, true, {}},
        {{true, -2147418113, ""}, true, {}},
        {{true, -2147024894, ""}, true, {}},
        {{true, -2147467259, ""}, false, {{"  Papierkorb: Rückgabecode -2147467259", "warn"}}},
        {{true, 1, ""}, false, {{"  Papierkorb: Rückgabecode 1", "warn"}}},
        {{false, 0, "shell32 missing"},
         false,
         {{"  Papierkorb konnte nicht geleert werden: shell32 missing", "err"}}},
    };
    for (const ShellCase& c : cases) {
        Recorder log;
        // The code is streamed into the failure message because the loop would otherwise not say
        // which row failed.
        EXPECT_EQ(recycle_bin_outcome(c.shell, log.callback()).emptied, c.emptied)
            << c.shell.hresult;
        EXPECT_EQ(log.lines, c.lines) << c.shell.hresult;
    }
}

// The three lines speak the interface's language, as every other line of a
// clean does.
TEST(RecycleBinTest, ItsLinesSpeakTheCurrentLanguage) {
    struct Case {
        std::string_view language;
        platform::RecycleBinResult shell;
        std::string line;
    };
    // The last row holds a line feed in the error text. It has to arrive as the visible sign ␊, so
    // that one event stays one line in the log.
    const Case cases[] = {
        {"en", {true, 1, ""}, "  Recycle bin: return code 1"},
        {"en",
         {false, 0, "shell32 missing"},
         "  The recycle bin could not be emptied: shell32 missing"},
        {"de", {false, 0, "a\nb"}, "  Papierkorb konnte nicht geleert werden: a␊b"},
    };
    // Kept as a string of its own, since the language changes several times before it is put back
    // at the end.
    const std::string before(CURRENT_LANG());
    for (const Case& c : cases) {
        set_language(c.language);
        Recorder log;
        recycle_bin_outcome(c.shell, log.callback());
        // ASSERT and not EXPECT, because the next line reads the first element and an empty log
        // would make that an access out of range.
        ASSERT_EQ(log.lines.size(), 1u) << c.line;
        EXPECT_EQ(log.lines[0].first, c.line);
    }
    // The table ends with a German row, so English has to be chosen again for the line below.
    set_language("en");
    // On Windows this call would empty the real recycle bin of the machine running the test.
    if (!platform::IS_WINDOWS) {
        Recorder log;
        empty_recycle_bin(log.callback());
        EXPECT_EQ(log.lines,
                  (LogLines{{"  Emptying the recycle bin is only available on Windows.", "warn"}}));
    }
    set_language(before);
}

TEST(RecycleBinTest, OffWindowsOnlyAWarningIsLogged) {
    if (platform::IS_WINDOWS) {
        GTEST_SKIP() << "would empty this machine's recycle bin";
    }
    Recorder log;
    EXPECT_FALSE(empty_recycle_bin(log.callback()).emptied);
    // The German text is expected although no language is set here, so this test depends on the
    // others leaving German in force.
    EXPECT_EQ(log.lines,
              (LogLines{{"  Papierkorb-Reinigung nur unter Windows verfügbar.", "warn"}}));
}

// A file with another name keeps its data under that name: the clean counts
// it deleted, as its name is gone, but frees nothing of it, so the freed
// bytes say what the disk really won.
TEST(CleanTest, AFileWithAnotherHardLinkIsDeletedButFreesNothing) {
    TempTree tree;
    write_file(tree / "root/single", 100);
    write_file(tree / "root/sub/linked", 3000);
    write_file(tree / "root/top_linked", 500);
    // The second names lie outside the cleaned folder, so they survive it. One linked file sits at
    // the top and one in a subfolder, which covers both depths.
    fs::create_hard_link(tree / "root/sub/linked", tree / "kept_name");
    fs::create_hard_link(tree / "root/top_linked", tree / "kept_top");
    const CleanResult r = clean_folder_contents(utf8(tree / "root"), {});
    // Three names are gone, but only the 100 bytes of the file with a single name are counted;
    // 3000 and 500 are left out.
    expect_counts(r, 100, 3, 0, 0);
    EXPECT_EQ(test::count_entries(tree / "root"), 0u);
    EXPECT_EQ(fs::file_size(tree / "kept_name"), 3000u);
    EXPECT_EQ(fs::file_size(tree / "kept_top"), 500u);

    write_file(tree / "alone", 70);
    fs::create_hard_link(tree / "alone", tree / "twin");
    // The order matters: while both names exist, removing one frees 0 bytes. That leaves the twin
    // as the last name, so the second removal returns the full 70.
    EXPECT_EQ(safe_remove_file(utf8(tree / "alone")), 0u);
    EXPECT_FALSE(fs::exists(tree / "alone"));
    EXPECT_EQ(safe_remove_file(utf8(tree / "twin")), 70u) << "the last name frees the data";
}

#ifndef _WIN32

TEST(CleanTest, LinksAreRemovedAsLinksAndTheirTargetsStay) {
    TempTree tree;
    write_file(tree / "outside/kept", 50);
    write_file(tree / "outside/file", 70);
    write_file(tree / "root/sub/own", 9);
    fs::create_directory_symlink(tree / "outside", tree / "root/top_dir_link");
    fs::create_symlink(tree / "outside/file", tree / "root/top_file_link");
    // The target does not exist, so asking for its size fails; the link must still be removed.
    fs::create_symlink(tree / "nowhere", tree / "root/top_dangling");
    fs::create_directory_symlink(tree / "outside", tree / "root/sub/deep_dir_link");
    fs::create_symlink(tree / "outside/file", tree / "root/sub/deep_file_link");
    fs::create_symlink(tree / "nowhere", tree / "root/sub/deep_dangling");

    const CleanResult r = clean_folder_contents(utf8(tree / "root"), {});
    // Links to files count their target's size, a dangling one 0 bytes; links
    // to folders free nothing. The link to a folder deep inside cannot be
    // removed as an empty folder here, so it and its parent stay.
    expect_counts(r, 70 + 9 + 70, 6, 0, 0);
    EXPECT_EQ(test::count_entries(tree / "outside"), 2u);
    EXPECT_EQ(test::read_file(tree / "outside/kept"), std::string(50, 'x'));
    EXPECT_EQ(test::read_file(tree / "outside/file"), std::string(70, 'x'));
    EXPECT_TRUE(fs::is_symlink(tree / "root/sub/deep_dir_link"));
    // What remains is sub and the folder link inside it.
    EXPECT_EQ(test::count_entries(tree / "root"), 2u);
}

TEST(CleanTest, AFolderReachedThroughALinkIsCleanedAndTheLinkStays) {
    // Has to be in force before the clean starts and until it ends, hence a named object that
    // lives as long as the test.
    const test::ScopedTrustRules standard_user(TrustRules::standard_user); // root trusts no link
    TempTree tree;
    write_file(tree / "real/a", 10);
    fs::create_directory_symlink(tree / "real", tree / "link");
    // Here the link is the starting folder and not something found on the way, so it is followed:
    // the file behind it goes, while the link itself is kept.
    expect_counts(clean_folder_contents(utf8(tree / "link"), {}), 10, 1, 0, 0);
    EXPECT_TRUE(fs::is_symlink(tree / "link"));
    EXPECT_TRUE(fs::is_empty(tree / "real"));
}

TEST(CleanTest, SafeRemoveFileRemovesALinkNotItsTarget) {
    TempTree tree;
    write_file(tree / "target", 40);
    fs::create_directories(tree / "folder");
    fs::create_symlink(tree / "target", tree / "link");
    fs::create_directory_symlink(tree / "folder", tree / "folder_link");
    // Returns the 40 bytes of the target although the target stays; a link to a folder returns 0.
    EXPECT_EQ(safe_remove_file(utf8(tree / "link")), 40u);
    EXPECT_EQ(safe_remove_file(utf8(tree / "folder_link")), 0u);
    // Asks about the name itself. A check with exists would follow the link and answer for its
    // target.
    EXPECT_FALSE(fs::is_symlink(tree / "link"));
    EXPECT_FALSE(fs::is_symlink(tree / "folder_link"));
    EXPECT_TRUE(fs::exists(tree / "target"));
    EXPECT_TRUE(fs::is_directory(tree / "folder"));
}

TEST(CleanTest, WhatCannotBeRemovedOrListedIsSkippedAndTheRestCleaned) {
    TempTree tree;
    write_file(tree / "root/ok", 10);
    write_file(tree / "root/stuck/held", 20);
    write_file(tree / "root/stuck/inner/held_too", 30);
    write_file(tree / "root/locked/hidden", 40);
    write_file(tree / "unlistable/x", 50);
    // Opens the whole tree first, so that the unprivileged run may delete in it. The three folders
    // are narrowed afterwards; in the opposite order this call would undo their limits.
    TempTree::make_writable(tree.root());
    // Read and execute without write: the folder can be listed and entered, but no name in it can
    // be removed.
    fs::permissions(tree / "root/stuck", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(tree / "root/locked", fs::perms::none);
    // Others may enter and write but not read, so the folder cannot be listed and the file in it
    // is never found.
    fs::permissions(tree / "unlistable", fs::perms::others_exec | fs::perms::others_write);

    const std::string root = utf8(tree / "root");
    const std::string unlistable = utf8(tree / "unlistable");
    // Permission bits do not stop root, so the clean runs without privileges. The results come
    // back as text, and the checks are made out here.
    const auto output = test::run_unprivileged([&] {
        set_language("en");
        std::string text, lines;
        const LogCallback keep_lines = [&lines](const std::string& message,
                                                const std::string& tag) {
            lines += ";" + tag + message;
        };
        for (const std::string& folder : {root, unlistable}) {
            const CleanResult r = clean_folder_contents(folder, keep_lines);
            text += std::to_string(r.freed) + " " + std::to_string(r.deleted) + " " +
                    std::to_string(r.skipped) + " " + std::to_string(r.excluded) + ";";
        }
        return text + lines;
    });
    if (!output) {
        GTEST_SKIP() << "cannot drop privileges";
    }
    // stuck/held cannot go (its folder is read-only); stuck/inner can be
    // emptied but not removed; locked cannot be opened at all, so it stays,
    // counted as skipped and named; the unlistable folder itself says nothing.
    EXPECT_EQ(*output, "40 2 2 0;0 0 0 0;;warn  Skipped: " + utf8(tree / "root/locked") +
                           " could not be opened or listed; what it holds stays.");
    EXPECT_TRUE(fs::exists(tree / "root/stuck/held"));
    EXPECT_FALSE(fs::exists(tree / "root/ok"));
    EXPECT_TRUE(fs::exists(tree / "unlistable/x"));
}

// Files the system refuses for want of rights are counted apart from those
// in use, so that the count line can tell the user which they are.
TEST(CleanTest, FilesRefusedForWantOfRightsAreCountedAsDenied) {
    TempTree tree;
    write_file(tree / "root/ok", 10);
    write_file(tree / "root/read_only/a", 20);
    write_file(tree / "root/read_only/b", 30);
    TempTree::make_writable(tree.root());
    fs::permissions(tree / "root/read_only", fs::perms::owner_read | fs::perms::owner_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    const std::string root = utf8(tree / "root");
    const auto output = test::run_unprivileged([&] {
        const CleanResult r = clean_folder_contents(root, {});
        return std::to_string(r.deleted) + " " + std::to_string(r.skipped) + " " +
               std::to_string(r.skipped_denied);
    });
    if (!output) {
        // Where skipping is not allowed, missing privileges fail the test instead of letting it
        // pass unnoticed.
        ASSERT_TRUE(test::may_skip()) << "cannot drop privileges";
        GTEST_SKIP() << "cannot drop privileges";
    }
    // One file deleted, two skipped, two denied: the denied files are contained in skipped as
    // well, so the two numbers must not be added.
    EXPECT_EQ(*output, "1 2 2");
    EXPECT_TRUE(fs::exists(tree / "root/read_only/a"));
}

#endif

#ifdef _WIN32
// TEMP often reaches the user's folder through an 8.3 short name, while an
// exclusion holds the long name the folder chooser returned. The protected
// file must survive cleaning and be left out of the size all the same.
TEST(ShortNames, ExclusionWithTheLongNameProtectsAFolderReachedByItsShortName) {
    TempTree tree;
    const fs::path long_folder = tree / "Temporary Folder With A Long Name";
    write_file(long_folder / "keep" / "a.txt", 10);
    write_file(long_folder / "b.txt", 20);
    wchar_t short_name[MAX_PATH] = {};
    // Returns the length without the closing null, or 0 on failure. A volume without short names
    // hands the long path back, which the comparison below catches.
    const DWORD length = GetShortPathNameW(long_folder.wstring().c_str(), short_name, MAX_PATH);
    const fs::path short_folder(std::wstring(short_name, length));
    if (length == 0 || short_folder == long_folder)
        GTEST_SKIP() << "this volume makes no short names";

    const ExclusionList exclusions{utf8(long_folder / "keep")};
    // Only b.txt is measured. The 10 bytes under keep are left out, although the walk sees them
    // below the short name and the exclusion spells the long one.
    EXPECT_EQ(folder_size_and_count(utf8(short_folder), -1, exclusions).bytes, 20u);
    const CleanResult result = clean_folder_contents(
        utf8(short_folder), [](const auto&, const auto&) {}, exclusions);
    // The folder keep counts as one excluded entry, whatever it holds.
    EXPECT_EQ(result.excluded, 1u);
    EXPECT_EQ(result.deleted, 1u);
    EXPECT_TRUE(fs::exists(long_folder / "keep" / "a.txt"));
    EXPECT_FALSE(fs::exists(long_folder / "b.txt"));
}

// A cloud storage program's placeholders stay wherever a clean meets them,
// at the top or deep down, a file or an empty folder: deleting one would
// delete it in the cloud. They are counted apart and named once per folder.
TEST(CloudFiles, PlaceholdersAreNeitherDeletedNorEnteredAndNamedOnce) {
    platform::expose_placeholders();
    set_language("en");
    TempTree tree;
    write_file(tree / "root/plain.txt", 10);
    write_file(tree / "root/cloud.txt", 20);
    write_file(tree / "root/sub/cloud_deep.txt", 30);
    fs::create_directories(tree / "root/cloud_folder");
    constexpr DWORD CLOUD = 0x9000001A;
    // One file at the top, one file deeper down and one empty folder, so each kind of place is met
    // once.
    for (const char* name : {"cloud.txt", "sub/cloud_deep.txt", "cloud_folder"}) {
        if (!test::windows::set_reparse_tag((tree / "root" / name).wstring(), CLOUD)) {
            // wine 8 keeps no reparse points of its own and refuses
            // FSCTL_SET_REPARSE_POINT; the rule's table is tested apart.
            if (test::windows::running_under_wine())
                GTEST_SKIP() << "wine refuses FSCTL_SET_REPARSE_POINT";
            FAIL() << "FSCTL_SET_REPARSE_POINT failed with error " << GetLastError();
        }
    }
    const std::string root = utf8(tree / "root");
    // Only the plain file counts towards the size; the 20 and 30 bytes of the tagged files are
    // left out, so the preview agrees with what the clean frees.
    EXPECT_EQ(folder_size_and_count(root, -1).bytes, 10u);
    Recorder log;
    const CleanResult r = clean_folder_contents(root, log.callback());
    expect_counts(r, 10, 1, 0, 0);
    // The three have a counter of their own and appear neither as skipped nor as excluded.
    EXPECT_EQ(r.kept_placeholders, 3u);
    EXPECT_EQ(r.kept_special, 0u);
    EXPECT_FALSE(fs::exists(tree / "root/plain.txt"));
    EXPECT_TRUE(test::windows::path_exists((tree / "root/cloud.txt").wstring()));
    EXPECT_TRUE(test::windows::path_exists((tree / "root/sub/cloud_deep.txt").wstring()));
    EXPECT_TRUE(test::windows::path_exists((tree / "root/cloud_folder").wstring()));
    // One line covers all three, the one in the subfolder included, and it names the folder the
    // clean started from.
    EXPECT_EQ(log.lines, (LogLines{{"  Left in " + root +
                                        ": 3 cloud or offline files; they are never opened or "
                                        "deleted, which would download them or delete them "
                                        "in the cloud.",
                                    "info"}}));
    set_language("de");
}
#endif

} // namespace
} // namespace tidora
