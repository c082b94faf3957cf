// The elevated program's state folder on Windows: the system's roaming
// application data folder, whatever APPDATA says. Run under wine here, which
// always answers "administrator" and so takes this path in production.
//
// What wine cannot show: it makes no junctions and no symbolic links of its
// own (CreateSymbolicLinkW is a stub), so the links here are host links,
// which wine opens as their targets even when asked to open a reparse point
// as itself; the program's guard against that (the handle's name) is what
// these tests exercise there, not the reparse-point check Windows relies on.
// A junction planted at the folder by a standard user, and the redirection
// trust policy, can only be tried on Windows itself.
#include "core/state_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "core/settings_file.h"
#include "core/settings_model.h"
#include "core/settings_store.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "test_folder.h"
#include "tests/platform/windows_test_support.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;

class WindowsStateFolder : public test::StateFolderTest {
protected:
    void TearDown() override {
        // DeleteFileW would delete a host link's target under wine.
        for (const fs::path& link : planted_)
            test::windows::remove_tree(link.native());
        reload_state_folder(StateFolderMode::standard);
        test::StateFolderTest::TearDown();
    }
    std::vector<fs::path> planted_;
};

TEST_F(WindowsStateFolder, ElevatedTheFolderIsTheSystemsAndNeverAppData) {
    const auto roaming = platform::known_folder(platform::KnownFolder::roaming_app_data);
    ASSERT_TRUE(roaming.has_value());
    reload_state_folder(StateFolderMode::elevated);
    EXPECT_FALSE(state_folder_refused());
    EXPECT_EQ(state_folder(), platform::path_from_utf8(*roaming) / "Tidora");
    EXPECT_EQ(state_folder_location(), state_folder());
    EXPECT_NE(state_folder(), root_ / "appdata" / "Tidora");
    EXPECT_TRUE(fs::is_directory(state_folder()));
}

// Another test program may save its settings into the same folder at the
// same time, so only the planted link's target is checked.
TEST_F(WindowsStateFolder, ElevatedALinkAtTheTemporaryNameIsLeftAlone) {
    reload_state_folder(StateFolderMode::elevated);
    ASSERT_FALSE(state_folder_refused());
    const fs::path target = root_ / "precious.txt";
    test::write_file(target, "precious");
    const fs::path link = state_folder() / "settings.json.tmp";
    test::windows::remove_tree(link.native()); // left over from an interrupted run
    if (!test::windows::make_link(target.native(), link.native(), false))
        GTEST_SKIP() << "links cannot be made here";
    planted_.push_back(link);

    use_predictable_temporary_names(true);
    save_settings({{"language", "en"}});
    EXPECT_EQ(test::read_file(target), "precious");
    EXPECT_TRUE(fs::exists(link));
}

// A virus scanner, an indexer or the other Tidora process may read the file
// just as it is replaced. With delete sharing the rename with POSIX
// semantics replaces it all the same; without, the save is tried a few times
// and, if the reader stays, reported and kept, and the next save writes it.
TEST_F(WindowsStateFolder, ASaveWhileAnotherHandleReadsTheFileIsWrittenOrReported) {
    struct Case {
        const char* name;
        DWORD sharing;
    };
    for (const Case c :
         {Case{"with delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
          Case{"without delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_settings({{"theme", "dark"}}));
        HANDLE reader = CreateFileW(CONFIG_FILE().c_str(), GENERIC_READ, c.sharing, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        SettingsModel model = read_settings(load_settings(), {}, "en");
        model.theme = "light";
        const SettingsSave save = save_settings_keeping_counters(model);
        CloseHandle(reader);
        if (save.failed) {
            // Reported, the old file whole, and the change kept for the next save.
            EXPECT_EQ(load_settings()["theme"], "dark");
            EXPECT_EQ(save.model.theme, "light");
            EXPECT_FALSE(save_settings_keeping_counters(save.model).failed);
        }
        EXPECT_EQ(load_settings()["theme"], "light");
        std::printf("[ info ] a save while a reader holds settings.json %s: %s\n", c.name,
                    save.failed ? "reported, written by the next save" : "written");
    }
}

} // namespace
} // namespace tidora
