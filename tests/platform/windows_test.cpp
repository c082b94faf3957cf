// Behaviour of the platform layer that only Windows shows: read-only files,
// paths beyond MAX_PATH, UTF-16 names, reparse points, the shell calls.
// These run under wine here; where wine differs from Windows the test says so.
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/windows_text.h"
#include "tests/platform/windows_test_support.h"
#include "tests/support/write_file.h"

namespace tidora::platform {
namespace {

using test::write_file;
using test::windows::attributes_of;
using test::windows::long_form;
using test::windows::make_folder;
using test::windows::make_link;
using test::windows::path_exists;
using test::windows::remove_tree;
using test::windows::running_under_wine;
using test::windows::set_reparse_tag;
using test::windows::utf8;
using test::windows::wide;

const DirEntry* find_entry(const std::vector<DirEntry>& entries, const std::string& name) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const DirEntry& entry) { return entry.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

class WindowsDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = std::wstring(temp) + L"tidora_windows_" + wide(name) + L"_" +
                std::to_wstring(GetCurrentProcessId());
        make_folder(root_);
    }
    void TearDown() override { remove_tree(root_); }

    std::wstring at(const std::wstring& relative) const { return root_ + L"\\" + relative; }
    std::optional<Directory> open_root() const { return Directory::open(utf8(root_)); }

    std::wstring root_;
};

TEST_F(WindowsDirectory, ReadOnlyFileIsRemovedAsTheAttributeIsCleared) {
    write_file(at(L"locked.txt"), "12345");
    ASSERT_TRUE(SetFileAttributesW(at(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    const auto root = open_root();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->remove_file("locked.txt"));
    EXPECT_FALSE(path_exists(at(L"locked.txt")));
}

TEST_F(WindowsDirectory, ReadOnlyFolderIsRemovedOnlyWhenEmptyAndKeepsItsFlagOtherwise) {
    make_folder(at(L"empty"));
    make_folder(at(L"full"));
    write_file(at(L"full\\inside.txt"), "x");
    for (const wchar_t* name : {L"empty", L"full"})
        ASSERT_TRUE(SetFileAttributesW(at(name).c_str(), FILE_ATTRIBUTE_READONLY));

    // wine keeps no read-only flag on folders; Windows does.
    const bool flag_kept = (attributes_of(at(L"full")) & FILE_ATTRIBUTE_READONLY) != 0;

    const auto root = open_root();
    ASSERT_TRUE(root);
    // Removing "a file" never takes a real folder, however empty.
    EXPECT_FALSE(root->remove_file("empty"));
    EXPECT_TRUE(path_exists(at(L"empty")));
    EXPECT_TRUE(root->remove_empty_directory("empty"));
    EXPECT_FALSE(path_exists(at(L"empty")));
    EXPECT_FALSE(root->remove_empty_directory("full"));
    EXPECT_TRUE(path_exists(at(L"full\\inside.txt")));
    if (flag_kept) {
        EXPECT_NE(attributes_of(at(L"full")) & FILE_ATTRIBUTE_READONLY, 0u);
    }
}

TEST_F(WindowsDirectory, FileHeldOpenWithoutDeleteSharingStays) {
    write_file(at(L"busy.txt"), "abc");
    HANDLE holder = CreateFileW(at(L"busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    const auto root = open_root();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->remove_file("busy.txt"));
    EXPECT_TRUE(root->entry_exists("busy.txt"));
    CloseHandle(holder);
    EXPECT_TRUE(root->remove_file("busy.txt"));
    EXPECT_FALSE(root->entry_exists("busy.txt"));
}

// A file's newest time is the later of its last write and its creation, in
// the listing and in entry_info alike: one written long after its creation
// has the time of that write, one created after its last write (copied, or
// stamped back) the time of its creation. wine keeps no creation time: it
// reports the last write for it and ignores a creation time set, so there
// only the last write's part can be seen.
TEST_F(WindowsDirectory, TheLaterOfLastWriteAndCreationIsTheNewestTime) {
    using Clock = std::chrono::system_clock;
    const auto filetime = [](Clock::time_point when) {
        const auto steps =
            std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(
                when.time_since_epoch())
                .count() +
            116444736000000000LL;
        return FILETIME{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    };
    const auto time_point = [](const FILETIME& stamp) {
        const long long steps =
            (static_cast<long long>(stamp.dwHighDateTime) << 32 | stamp.dwLowDateTime) -
            116444736000000000LL;
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<long long, std::ratio<1, 10000000>>(steps)));
    };
    struct Case {
        const wchar_t* name;
        std::chrono::hours creation_shift, last_write_shift; // from now
        bool creation_newer;
    };
    for (const Case& c :
         {Case{L"created_later.txt", -std::chrono::hours(24), -std::chrono::hours(240), true},
          Case{L"written_later.txt", -std::chrono::hours(480), -std::chrono::hours(24), false}}) {
        SCOPED_TRACE(utf8(c.name));
        write_file(at(c.name), "12345");
        HANDLE file = CreateFileW(at(c.name).c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const Clock::time_point now = Clock::now();
        const FILETIME creation_set = filetime(now + c.creation_shift);
        const FILETIME last_write_set = filetime(now + c.last_write_shift);
        ASSERT_TRUE(SetFileTime(file, &creation_set, nullptr, &last_write_set));
        FILETIME creation_read{}, last_write_read{};
        ASSERT_TRUE(GetFileTime(file, &creation_read, nullptr, &last_write_read));
        CloseHandle(file);
        const Clock::time_point creation = time_point(creation_read);
        const Clock::time_point written = time_point(last_write_read);
        EXPECT_EQ(written, time_point(last_write_set));
        if (!running_under_wine()) {
            EXPECT_EQ(creation, time_point(creation_set));
            ASSERT_EQ(creation > written, c.creation_newer);
        }
        const Clock::time_point newest = std::max(creation, written);

        // A fresh handle: under wine, later listings of a handle miss files
        // created after its first.
        const auto root = open_root();
        ASSERT_TRUE(root);

        std::vector<DirEntry> entries;
        ASSERT_TRUE(root->read_entries(entries));
        const DirEntry* entry = find_entry(entries, utf8(c.name));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->time_known);
        EXPECT_EQ(entry->newest_time, newest);
        const std::optional<EntryInfo> info = root->entry_info(utf8(c.name));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->newest_time, newest);
        EXPECT_EQ(info->size, 5u);
    }
}

TEST_F(WindowsDirectory, NamesOutsideTheFolderAreRefused) {
    make_folder(at(L"sub"));
    write_file(at(L"sub\\file.txt"), "x");
    write_file(at(L"stream.txt"), "x");
    const auto root = open_root();
    ASSERT_TRUE(root);
    const auto sub = root->open_child("sub");
    ASSERT_TRUE(sub.has_value());

    for (const char* name : {"..\\stream.txt", "../stream.txt", "..", ".", "", "file.txt:alt"}) {
        EXPECT_FALSE(sub->remove_file(name)) << name;
        EXPECT_FALSE(sub->open_child(name).has_value()) << name;
    }
    EXPECT_TRUE(path_exists(at(L"stream.txt")));
    EXPECT_TRUE(path_exists(at(L"sub\\file.txt")));
}

TEST_F(WindowsDirectory, PathsBeyondMaxPathAreWalkedAndDeleted) {
    // Eight levels of 40 characters put the file well past 260 characters.
    const std::wstring level(40, L'd');
    std::wstring deepest = root_;
    for (int i = 0; i < 8; ++i) {
        deepest += L"\\" + level;
        make_folder(deepest);
    }
    write_file(deepest + L"\\deep.txt", "0123456789");
    ASSERT_GT(deepest.size(), 300u);

    // Callers pass forward slashes as often as backslashes.
    std::string path = utf8(deepest);
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_TRUE(is_existing_directory(path));
    EXPECT_EQ(entry_kind(path + "/deep.txt"), EntryKind::file);

    {
        auto directory = Directory::open(path);
        ASSERT_TRUE(directory.has_value());
        std::vector<DirEntry> entries;
        ASSERT_TRUE(directory->read_entries(entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "deep.txt");
        EXPECT_TRUE(entries[0].size_known);
        EXPECT_EQ(entries[0].size, 10u);
        EXPECT_EQ(directory->entry_size("deep.txt"), 10u);
        EXPECT_TRUE(directory->remove_file("deep.txt"));
        EXPECT_FALSE(path_exists(deepest + L"\\deep.txt"));
    } // without POSIX deletion (wine) a folder goes when its last handle closes

    // The same depth reached by handles alone, from the top.
    std::optional<Directory> walked = Directory::open(utf8(root_));
    for (int i = 0; i < 7 && walked; ++i)
        walked = walked->open_child(utf8(level));
    ASSERT_TRUE(walked.has_value());
    EXPECT_TRUE(walked->remove_empty_directory(utf8(level)));
    EXPECT_FALSE(path_exists(deepest));
}

TEST_F(WindowsDirectory, NonAsciiNamesSurviveTheRoundTrip) {
    // Outside the basic plane, too: the emoji takes two UTF-16 units.
    const std::string folder = "Grüße 日本";
    const std::string file = "😀 café.txt";
    make_folder(at(wide(folder)));
    write_file(at(wide(folder) + L"\\" + wide(file)), "1234567");

    {
        auto directory = Directory::open(utf8(root_) + "\\" + folder);
        ASSERT_TRUE(directory.has_value());
        std::vector<DirEntry> entries;
        ASSERT_TRUE(directory->read_entries(entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, file);
        EXPECT_EQ(entries[0].size, 7u);
        EXPECT_EQ(directory->entry_size(file), 7u);
        EXPECT_TRUE(directory->remove_file(file));
    }

    const auto root = open_root();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->remove_empty_directory(folder));
    EXPECT_FALSE(path_exists(at(wide(folder))));
}

TEST_F(WindowsDirectory, LinksAreListedAsLinksAndNeverEntered) {
    make_folder(at(L"outside"));
    write_file(at(L"outside\\precious.txt"), "keep me");
    make_folder(at(L"cleaned"));
    if (!make_link(at(L"outside"), at(L"cleaned\\to_folder"), true) ||
        !make_link(at(L"outside\\precious.txt"), at(L"cleaned\\to_file"), false))
        GTEST_SKIP() << "symbolic links cannot be made here";

    const std::string cleaned = utf8(at(L"cleaned"));
    EXPECT_EQ(entry_kind(cleaned + "\\to_folder"), EntryKind::link_to_directory);
    // wine shows a host link to a file as a plain file.
    const EntryKind file_link_kind =
        running_under_wine() ? EntryKind::file : EntryKind::link_to_file;
    EXPECT_EQ(entry_kind(cleaned + "\\to_file"), file_link_kind);
    EXPECT_TRUE(is_existing_directory(cleaned + "\\to_folder"));

    auto directory = Directory::open(cleaned);
    ASSERT_TRUE(directory.has_value());
    std::vector<DirEntry> entries;
    ASSERT_TRUE(directory->read_entries(entries));
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_NE(find_entry(entries, "to_folder"), nullptr);
    EXPECT_EQ(find_entry(entries, "to_folder")->kind, EntryKind::link_to_directory);
    ASSERT_NE(find_entry(entries, "to_file"), nullptr);
    EXPECT_EQ(find_entry(entries, "to_file")->kind, file_link_kind);

    EXPECT_FALSE(directory->open_child("to_folder").has_value());
    EXPECT_EQ(directory->entry_size("to_file"), 7u);

    // On Windows both links go as links, the way a clean run removes them at
    // the top of a folder. wine opens a host link's target whatever it is
    // asked, so the link cannot be removed by handle there; it must then
    // stay, and the target with it.
    const bool file_link_removed = directory->remove_file("to_file");
    const bool folder_link_removed = directory->remove_file("to_folder");
    if (!running_under_wine()) {
        EXPECT_TRUE(file_link_removed);
        EXPECT_TRUE(folder_link_removed);
    }
    EXPECT_EQ(directory->entry_exists("to_file"), !file_link_removed);
    EXPECT_EQ(directory->entry_exists("to_folder"), !folder_link_removed);
    EXPECT_TRUE(path_exists(at(L"outside\\precious.txt")));
    EXPECT_TRUE(path_exists(at(L"outside")));

    // A link given as the path itself is followed.
    make_folder(at(L"through"));
    if (!make_link(at(L"outside"), at(L"through\\link"), true))
        return;
    auto through = Directory::open(utf8(at(L"through\\link")));
    ASSERT_TRUE(through.has_value());
    ASSERT_TRUE(through->read_entries(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "precious.txt");
}

// A cloud storage program's placeholder is a reparse point of a cloud tag:
// it is listed as special, never as a link or a folder, and no removal takes
// it, since that would delete it in the cloud. An empty placeholder folder
// is the dangerous case: removed "as an empty folder" or "as a link", the
// whole cloud folder would go.
TEST_F(WindowsDirectory, CloudPlaceholdersAreListedAsSuchAndNeverRemoved) {
    expose_placeholders();
    make_folder(at(L"cleaned"));
    write_file(at(L"cleaned\\cloud.txt"), "only a placeholder");
    make_folder(at(L"cleaned\\cloud_folder"));
    write_file(at(L"cleaned\\plain.txt"), "plain");
    constexpr DWORD CLOUD_3 = 0x9000301A; // the tag OneDrive gives its files
    if (!set_reparse_tag(at(L"cleaned\\cloud.txt"), CLOUD_3) ||
        !set_reparse_tag(at(L"cleaned\\cloud_folder"), CLOUD_3)) {
        // wine 8 keeps no reparse points of its own and refuses
        // FSCTL_SET_REPARSE_POINT; there the rule is checked by its table
        // (ReparsePointsTest) alone.
        if (running_under_wine())
            GTEST_SKIP() << "wine refuses FSCTL_SET_REPARSE_POINT (error " << GetLastError() << ")";
        FAIL() << "FSCTL_SET_REPARSE_POINT failed with error " << GetLastError();
    }

    const std::string cleaned = utf8(at(L"cleaned"));
    auto directory = Directory::open(cleaned);
    ASSERT_TRUE(directory.has_value());
    std::vector<DirEntry> entries;
    ASSERT_TRUE(directory->read_entries(entries));
    for (const char* name : {"cloud.txt", "cloud_folder"}) {
        const DirEntry* entry = find_entry(entries, name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->kind, EntryKind::special) << name;
        EXPECT_TRUE(entry->placeholder) << name;
        EXPECT_EQ(entry_kind(cleaned + "\\" + name), EntryKind::special) << name;
        EXPECT_FALSE(directory->remove_file(name)) << name;
        EXPECT_FALSE(directory->remove_file_reporting(name).removed) << name;
    }
    ASSERT_NE(find_entry(entries, "plain.txt"), nullptr);
    EXPECT_FALSE(find_entry(entries, "plain.txt")->placeholder);
    EXPECT_FALSE(directory->remove_empty_directory("cloud_folder"));
    EXPECT_FALSE(directory->open_child("cloud_folder").has_value());
    EXPECT_TRUE(path_exists(at(L"cleaned\\cloud.txt")));
    EXPECT_TRUE(path_exists(at(L"cleaned\\cloud_folder")));
    EXPECT_TRUE(directory->remove_file("plain.txt"));
}

// A plain folder lies in no cloud storage program's sync root, whether the
// system has the cloud files library (Windows 10 1709 on) or not (wine).
TEST_F(WindowsDirectory, APlainFolderIsInNoSyncRoot) {
    EXPECT_FALSE(inside_sync_root(utf8(root_)));
    EXPECT_FALSE(inside_sync_root(""));
}

// Sets the access control list of `path` from its SDDL text, nothing else.
bool set_access_list(const std::wstring& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    const BOOL set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set != FALSE;
}

// A file whose access control list and folder's both deny its deletion is
// refused for want of rights, and the removal says so, apart from a file in
// use, so that the log can tell the user which it was.
TEST_F(WindowsDirectory, ARemovalRefusedForWantOfRightsSaysSo) {
    make_folder(at(L"guarded"));
    write_file(at(L"guarded\\file.txt"), "guarded");
    // Everyone is denied DELETE on the file and FILE_DELETE_CHILD on the folder.
    ASSERT_TRUE(set_access_list(at(L"guarded\\file.txt"), L"D:P(D;;SD;;;WD)(A;;FA;;;WD)"));
    ASSERT_TRUE(set_access_list(at(L"guarded"), L"D:P(D;;DC;;;WD)(A;;FA;;;WD)"));
    auto directory = Directory::open(utf8(at(L"guarded")));
    ASSERT_TRUE(directory.has_value());
    const Directory::Removal removal = directory->remove_file_reporting("file.txt");
    const bool still_there = path_exists(at(L"guarded\\file.txt"));
    set_access_list(at(L"guarded"), L"D:P(A;OICI;FA;;;WD)");
    set_access_list(at(L"guarded\\file.txt"), L"D:P(A;;FA;;;WD)");
    if (removal.removed && running_under_wine())
        GTEST_SKIP() << "wine does not hold a file's access control list against its deletion";
    EXPECT_FALSE(removal.removed);
    EXPECT_TRUE(removal.access_denied);
    EXPECT_TRUE(still_there);
}

TEST_F(WindowsDirectory, EmptyLinkTargetFolderSurvivesRemovalOfTheLink) {
    // An empty target is the dangerous case: removing "an empty folder"
    // through the link would take the target with it.
    make_folder(at(L"empty_target"));
    make_folder(at(L"cleaned"));
    if (!make_link(at(L"empty_target"), at(L"cleaned\\link"), true))
        GTEST_SKIP() << "symbolic links cannot be made here";

    auto directory = Directory::open(utf8(at(L"cleaned")));
    ASSERT_TRUE(directory.has_value());
    const bool removed = directory->remove_empty_directory("link");
    EXPECT_TRUE(path_exists(at(L"empty_target")));
    if (!running_under_wine()) {
        EXPECT_TRUE(removed);
    }
}

// Names are 16-bit units to the file system; one with a lone surrogate must
// come back from UTF-8 exactly, or the open that deletes it misses the file.
// wine cannot make such a file, so the conversion is tested on its own here.
TEST(WindowsText, NamesKeepUnpairedSurrogatesAndValidTextConvertsAsEver) {
    struct NameCase {
        std::wstring name;
        bool valid;
    };
    const NameCase cases[] = {
        {L"plain.txt", true},
        {L"Gr\u00fc\u00dfe \u65e5\u672c", true},
        {std::wstring{L'x', wchar_t(0xD83D), wchar_t(0xDE00), L'y'}, true}, // a pair: one emoji
        {std::wstring{L'a', wchar_t(0xD800), L'b'}, false},
        {std::wstring{wchar_t(0xDC00)}, false},
        {std::wstring{L'e', L'n', L'd', wchar_t(0xD83D)}, false},
        {std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, false}, // a pair the wrong way round
        {std::wstring{wchar_t(0xD800), wchar_t(0xD800), wchar_t(0xDFFF)}, false},
    };
    for (const NameCase& c : cases) {
        const std::string utf8_name = windows::narrow_name(c.name);
        EXPECT_EQ(windows::widen_name(utf8_name), c.name) << utf8_name;
        if (c.valid) {
            EXPECT_EQ(utf8_name, windows::narrow(c.name));
            EXPECT_EQ(windows::widen(utf8_name), c.name);
        } else {
            EXPECT_NE(windows::widen(windows::narrow(c.name)), c.name) << "lossy as it was";
        }
    }
    // Bytes that start nothing valid still give one replacement each.
    EXPECT_EQ(windows::widen_name("a\xff\xc3"), std::wstring(L"a\uFFFD\uFFFD"));
    EXPECT_EQ(windows::widen_name("\xe0\x80\x80"), std::wstring(3, L'\uFFFD')); // overlong
}

// ---------------------------------------------------------------- process

TEST(WindowsProcess, EnvironmentNamesIgnoreCase) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TidoraProbe", L"Straße"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"TidoraEmptyProbe", L""));
    for (const char* name : {"TIDORAPROBE", "tidoraprobe", "TidoraProbe"}) {
        EXPECT_EQ(get_env(name), "Straße") << name;
    }
    EXPECT_EQ(get_env("TidoraEmptyProbe"), "");
    EXPECT_EQ(get_env("TidoraUnsetProbe"), std::nullopt);
    SetEnvironmentVariableW(L"TidoraProbe", nullptr);
    SetEnvironmentVariableW(L"TidoraEmptyProbe", nullptr);
}

TEST(WindowsProcess, ExecutableAndArgumentsDescribeThisProgram) {
    const std::string path = executable_path();
    ASSERT_GE(path.size(), 4u);
    EXPECT_EQ(
        CompareStringOrdinal(wide(path.substr(path.size() - 4)).c_str(), -1, L".exe", -1, TRUE),
        CSTR_EQUAL);
    EXPECT_EQ(executable_folder(), path_from_utf8(path).parent_path());
    const auto arguments = command_line_arguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments[0].find("platform"), std::string::npos) << arguments[0];
}

TEST(WindowsProcess, LocaleNamesUseUnderscores) {
    for (const std::string& name : {user_interface_locale_name(), default_locale_name()}) {
        EXPECT_EQ(name.find('-'), std::string::npos) << name;
    }
    EXPECT_FALSE(user_interface_locale_name().empty());
}

TEST(WindowsText, LowerCaseComesFromTheSystem) {
    struct Case {
        std::string text;
        std::string lowered;
    };
    const Case cases[] = {
        {"", ""},
        {"C:\\Users\\MAX", "c:\\users\\max"},
        {"ẠǄＡԱÄΩЖ", "ạǆａաäωж"},
        {"ạǆａաäωж", "ạǆａաäωж"},
        // Bytes that are no UTF-8 stay as they are, around folded letters.
        {"A\xffǄ\xc3(B\xed\xa0\x80", "a\xffǆ\xc3(b\xed\xa0\x80"},
        {"\xf0\x9f\x98\x80X", "\xf0\x9f\x98\x80x"}, // an emoji outside the BMP
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lower_case_invariant(c.text), c.lowered) << c.text;
    }
}

TEST(WindowsProcess, DriveRootsExistOnlyForMountedLetters) {
    EXPECT_TRUE(drive_root_exists('C'));
    EXPECT_TRUE(drive_root_exists('c'));
    EXPECT_FALSE(drive_root_exists('1'));
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if ((drives & (1u << letter)) == 0) {
            EXPECT_FALSE(drive_root_exists(static_cast<char>('A' + letter)));
            break;
        }
    }
}

TEST(WindowsMonitors, EveryMonitorIsListedWithThePrimaryAtTheOrigin) {
    const std::vector<DisplayMonitor> monitors = display_monitors();
    ASSERT_EQ(monitors.size(), static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS)));
    ASSERT_EQ(std::count_if(monitors.begin(), monitors.end(),
                            [](const DisplayMonitor& monitor) { return monitor.primary; }),
              1);
    for (const DisplayMonitor& monitor : monitors) {
        EXPECT_GT(monitor.work_area.width(), 0);
        EXPECT_GE(monitor.work_area.left, monitor.bounds.left);
        EXPECT_LE(monitor.work_area.bottom, monitor.bounds.bottom);
        if (monitor.primary) {
            EXPECT_EQ(monitor.bounds, (ScreenRect{0, 0, GetSystemMetrics(SM_CXSCREEN),
                                                  GetSystemMetrics(SM_CYSCREEN)}));
        }
    }
    // A window's monitor is one of them.
    const std::optional<ScreenRect> area =
        monitor_work_area(reinterpret_cast<NativeWindow>(GetDesktopWindow()));
    ASSERT_TRUE(area.has_value());
    EXPECT_TRUE(std::any_of(monitors.begin(), monitors.end(), [&](const DisplayMonitor& monitor) {
        return monitor.work_area == *area;
    }));
    EXPECT_EQ(monitor_work_area(0), std::nullopt);
}

// Emptying the recycle bin is real: under wine it empties the trash folder
// of XDG_DATA_HOME, which scripts/test-windows points into the build folder.
// Without that (or on a real Windows desktop) the test stays away from it.
TEST(WindowsShell, EmptyingTheRecycleBinReachesTheShell) {
    if (!running_under_wine() || !get_env("XDG_DATA_HOME"))
        GTEST_SKIP() << "would empty a real recycle bin";
    const RecycleBinResult result = empty_recycle_bin(7);
    EXPECT_TRUE(result.called) << result.failure;
    EXPECT_TRUE(result.hresult == 0 || result.hresult == -2147418113 ||
                result.hresult == -2147024894)
        << result.hresult;
}

} // namespace
} // namespace tidora::platform
