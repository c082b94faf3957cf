// What only Windows shows of where walks start and how they delete. These run
// under wine here, and wine cannot show everything:
// - junctions (mklink /J) and links made by Windows itself: wine makes neither;
//   a host symbolic link inside its drive stands in, which wine shows as a
//   folder with the reparse-point attribute and resolves when opened;
// - a link to a file: wine shows a host link to a file as a plain file with
//   its target's size, so that no open through such a link happens cannot be
//   observed here;
// - oplocks: wine grants none, so an open for deletion never meets one;
// - the redirection trust policy: wine accepts the call and changes nothing;
// - names with unpaired surrogates: wine can neither create nor list them
//   (it shows U+FFFD), so that case runs only on Windows; the conversion
//   that keeps them is tested in the platform tests;
// - deletion with POSIX semantics: wine refuses it, so every deletion takes
//   the fallback that clears the read-only attribute;
// - a standard user: IsUserAnAdmin is always 1, so standard runs are reached
//   here only by saying so.
#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "engine/categories.h"
#include "engine/clean.h"
#include "engine/measure.h"
#include "tests/engine/test_environment.h"
#include "tests/engine/test_tree.h"
#include "tests/platform/windows_test_support.h"

namespace tidora {
namespace {

namespace fs = test::fs;
using test::TempTree;
using test::write_file;

struct LogRecorder {
    std::vector<std::pair<std::string, std::string>> lines;
    LogCallback callback() {
        return [this](const std::string& message, const std::string& tag) {
            lines.emplace_back(message, tag);
        };
    }
};

std::string shell_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        result = test::windows::utf8(path);
    CoTaskMemFree(path);
    return result;
}

TEST(WindowsStartFolder, ElevatedFoldersComeFromTheSystemNotTheEnvironment) {
    const test::ScopedEnvironment environment{{"WINDIR", "C:\\Program Files"},
                                              {"TEMP", "C:\\Program Files"},
                                              {"LOCALAPPDATA", "C:\\Program Files"},
                                              {"APPDATA", "C:\\Program Files"}};
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string system_folder = test::windows::utf8(std::wstring(windows, length));
    const std::string local = shell_folder(FOLDERID_LocalAppData);
    const std::string roaming = shell_folder(FOLDERID_RoamingAppData);
    ASSERT_FALSE(local.empty());
    ASSERT_FALSE(roaming.empty());

    const std::vector<Category> categories = build_categories(Elevation::elevated);
    const auto paths = [&](const char* key) {
        std::vector<std::string> found;
        for (const Category& category : categories)
            if (category.key == key)
                for (const CategoryFolder& folder : category.folders)
                    found.push_back(folder.path);
        return found;
    };
    EXPECT_EQ(paths("user_temp"), std::vector<std::string>{local + "\\Temp"});
    EXPECT_EQ(paths("win_temp"), std::vector<std::string>{system_folder + "\\Temp"});
    EXPECT_EQ(paths("prefetch"), std::vector<std::string>{system_folder + "\\Prefetch"});
    EXPECT_EQ(paths("thumbnails"),
              std::vector<std::string>{local + "\\Microsoft\\Windows\\Explorer"});
    EXPECT_EQ(paths("app_caches").front(), roaming + "\\discord\\Cache");
    EXPECT_EQ(paths("shader_cache").back(), local + "\\AMD\\DxcCache");
}

// The shell names the user's folders from the user's own registry values,
// which a standard user may point anywhere. Elevated, a folder outside the
// profile the system records for the account is not used: its templates stay
// as written and name no folder.
TEST(WindowsStartFolder, ElevatedUserFoldersOutsideTheProfileAreNotUsed) {
    const wchar_t* key =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY folders = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &folders),
              ERROR_SUCCESS);
    wchar_t saved[MAX_PATH] = {};
    DWORD saved_type = 0;
    DWORD saved_size = sizeof saved;
    const bool had_value =
        RegQueryValueExW(folders, L"Local AppData", nullptr, &saved_type,
                         reinterpret_cast<BYTE*>(saved), &saved_size) == ERROR_SUCCESS;
    const std::wstring elsewhere = L"C:\\Windows\\System32\\tidora-elsewhere";
    RegSetValueExW(folders, L"Local AppData", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE*>(elsewhere.c_str()),
                   static_cast<DWORD>((elsewhere.size() + 1) * sizeof(wchar_t)));
    const std::string redirected = shell_folder(FOLDERID_LocalAppData);
    const std::vector<Category> categories = build_categories(Elevation::elevated);
    if (had_value)
        RegSetValueExW(folders, L"Local AppData", 0, saved_type,
                       reinterpret_cast<const BYTE*>(saved), saved_size);
    else
        RegDeleteValueW(folders, L"Local AppData");
    RegCloseKey(folders);
    if (redirected != test::windows::utf8(elsewhere))
        GTEST_SKIP() << "the shell here does not read the user's folder values: " << redirected;

    ASSERT_EQ(categories.front().folders.size(), 1u);
    EXPECT_EQ(categories.front().folders.front().path, "%LOCALAPPDATA%\\Temp");
    for (const Category& category : categories)
        for (const CategoryFolder& folder : category.folders)
            EXPECT_EQ(folder.path.find("tidora-elsewhere"), std::string::npos) << folder.path;
}

// An exclusion naming where a linked folder really leads keeps that folder:
// the user picked the target in the folder chooser, TEMP names the link.
TEST(WindowsStartFolder, AnExclusionNamingTheLinksTargetHolds) {
    TempTree tree;
    write_file(tree / "real/keep/kept.txt", 3);
    write_file(tree / "real/gone.txt", 5);
    const std::wstring link = (tree / "link").wstring();
    if (!test::windows::make_link((tree / "real").wstring(), link, true))
        GTEST_SKIP() << "links cannot be made here";
    const std::string folder = test::utf8(tree / "link");
    const ExclusionList exclusions{test::utf8(tree / "real/keep")};
    const CleanResult r = clean_folder_contents(folder, {}, exclusions, Elevation::standard);
    EXPECT_EQ(r.deleted, 1u);
    EXPECT_EQ(r.excluded, 1u);
    EXPECT_TRUE(fs::exists(tree / "real/keep/kept.txt"));
    EXPECT_FALSE(fs::exists(tree / "real/gone.txt"));
    test::windows::remove_tree(link);
}

// A folder reached through a link somewhere on its path: elevated, the final
// path of the open folder differs from the one named, and nothing happens.
TEST(WindowsStartFolder, AHostLinkStandingInForAJunctionIsRefusedWhenElevated) {
    struct LinkCase {
        const char* relative;
        Elevation elevation;
        const char* leads_to; // nullptr: accepted
    };
    const LinkCase cases[] = {
        {"link\\sub", Elevation::elevated, "real\\sub"},
        {"link", Elevation::elevated, "real"},
        {"link\\sub", Elevation::standard, nullptr},
        {"real\\sub", Elevation::elevated, nullptr},
    };
    set_language("en");
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(std::string(c.relative) +
                     (c.elevation == Elevation::elevated ? " elevated" : " standard"));
        TempTree tree;
        write_file(tree / "real/sub/file.txt", 10);
        const std::wstring link = (tree / "link").wstring();
        if (!test::windows::make_link((tree / "real").wstring(), link, true))
            GTEST_SKIP() << "links cannot be made here";
        const std::string folder = test::utf8(tree / c.relative);

        const Measurement m = folder_size_and_count(folder, -1.0, {}, c.elevation);
        LogRecorder log;
        const CleanResult r = clean_folder_contents(folder, log.callback(), {}, c.elevation);
        const bool refused = c.leads_to != nullptr;
        EXPECT_EQ(m.bytes, refused ? 0u : 10u);
        EXPECT_EQ(r.deleted, refused ? 0u : 1u);
        EXPECT_EQ(fs::exists(tree / "real/sub/file.txt"), refused);
        if (refused) {
            const std::string target = test::utf8(tree / c.leads_to);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].second, "warn");
            // The final path comes back in the system's spelling of the name.
            EXPECT_EQ(CompareStringOrdinal(test::windows::wide(log.lines[0].first).c_str(), -1,
                                           test::windows::wide("  Refused: " + folder +
                                                               " leads to " + target +
                                                               " through a link or junction; "
                                                               "nothing is deleted there.")
                                               .c_str(),
                                           -1, TRUE),
                      CSTR_EQUAL)
                << log.lines[0].first;
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
        // std::filesystem would walk through the link when removing the tree.
        test::windows::remove_tree(link);
    }
    set_language("de");
}

// Clearing the read-only attribute of a file clears it for all its names, and
// another name may lie outside the cleaned folder: such a file stays.
TEST(WindowsStartFolder, AReadOnlyFileWithAnotherHardLinkKeepsItsFlagEverywhere) {
    TempTree tree;
    write_file(tree / "cleaned/shared.txt", 10);
    write_file(tree / "cleaned/alone.txt", 20);
    fs::create_directories(tree / "outside");
    const std::wstring shared = (tree / "cleaned/shared.txt").wstring();
    const std::wstring other_name = (tree / "outside/other_name.txt").wstring();
    ASSERT_TRUE(CreateHardLinkW(other_name.c_str(), shared.c_str(), nullptr));
    for (const fs::path& file : {tree / "cleaned/shared.txt", tree / "cleaned/alone.txt"})
        ASSERT_TRUE(SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY));

    const CleanResult r =
        clean_folder_contents(test::utf8(tree / "cleaned"), {}, {}, Elevation::elevated);
    EXPECT_FALSE(fs::exists(tree / "cleaned/alone.txt")); // one name: cleared and deleted
    EXPECT_NE(GetFileAttributesW(other_name.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(test::read_file(tree / "outside/other_name.txt"), std::string(10, 'x'));
    // Windows deletes the name while ignoring the flag; where that is refused
    // (wine) the file is skipped and stays.
    const bool shared_stays = fs::exists(tree / "cleaned/shared.txt");
    if (test::windows::running_under_wine()) {
        EXPECT_TRUE(shared_stays);
    }
    EXPECT_EQ(r.deleted, shared_stays ? 1u : 2u);
    EXPECT_EQ(r.skipped, shared_stays ? 1u : 0u);
    EXPECT_EQ(r.freed, shared_stays ? 20u : 30u);
}

// NTFS names are 16-bit units without further rules; a name with a lone
// surrogate must reach the deleting open unchanged, or the file would stay
// while counted as deleted.
TEST(WindowsStartFolder, ANameWithAnUnpairedSurrogateIsDeletedAndCountedOnce) {
    TempTree tree;
    write_file(tree / "cleaned/plain.txt", 4);
    const std::wstring odd = (tree / "cleaned").wstring() + L"\\odd" + wchar_t(0xD800) + L".txt";
    HANDLE file = CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this system cannot name a file with an unpaired surrogate (wine)";
    DWORD written = 0;
    WriteFile(file, "1234567", 7, &written, nullptr);
    CloseHandle(file);

    const Measurement m =
        folder_size_and_count(test::utf8(tree / "cleaned"), -1.0, {}, Elevation::elevated);
    EXPECT_EQ(m.files, 2u);
    EXPECT_EQ(m.bytes, 11u);
    const CleanResult r =
        clean_folder_contents(test::utf8(tree / "cleaned"), {}, {}, Elevation::elevated);
    EXPECT_EQ(r.deleted, 2u);
    EXPECT_EQ(r.freed, 11u);
    EXPECT_EQ(r.skipped, 0u);
    EXPECT_EQ(GetFileAttributesW(odd.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
} // namespace tidora
