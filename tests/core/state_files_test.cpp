// The state folder's files against links and hard links planted by someone
// who may write into the folder, for a standard and an elevated program, and
// the elevated program's refusal of a folder that is itself a link.
#include "core/state_folder.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clean_run_lock.h"
#include "core/log_files.h"
#include "core/messages.h"
#include "core/settings_file.h"
#include "platform/platform.h"
#include "test_folder.h"
#include "tests/platform/links.h"
#include "tests/platform/windows_test_support.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::temporary_files_in;
using test::write_file;

using test::make_link;

// Removes the link at `path` itself.
void remove_link(const fs::path& path) {
    test::remove_without_following(path);
}

// Whether `path` is still a link; wine shows a host link to a file as a
// plain file, so there the answer is only what is expected.
bool still_a_link(const fs::path& path, bool expected) {
#ifdef _WIN32
    (void)path;
    return expected;
#else
    (void)expected;
    return fs::is_symlink(path);
#endif
}

constexpr const char* ELEVATED_ON_WINDOWS =
    "elevated, the folder is the system's own (windows_state_folder_test)";

const char* mode_name(StateFolderMode mode) {
    return mode == StateFolderMode::elevated ? "elevated" : "standard";
}

// A state folder under a temporary APPDATA, resolved in the mode a test names.
class StateFilesTest : public test::StateFolderTest {
protected:
    void SetUp() override {
        test::StateFolderTest::SetUp();
        fs::create_directories(root_ / "appdata");
        fs::create_directories(outside());
    }
    void TearDown() override {
#ifdef _WIN32
        // mingw's remove_all would go through the links.
        test::windows::remove_tree(root_.native());
#endif
        test::StateFolderTest::TearDown();
    }
    // False for the elevated program on Windows: its folder is then the
    // system's own, which only windows_state_folder_test may touch.
    bool use(StateFolderMode mode) {
        if (platform::IS_WINDOWS && mode == StateFolderMode::elevated)
            return false;
        reload_state_folder(mode);
        EXPECT_EQ(state_folder(), root_ / "appdata" / "Tidora");
        EXPECT_FALSE(state_folder_refused());
        return true;
    }
    fs::path outside() const {
        return root_ / "outside";
    }
    fs::path in_state(const std::string& name) const {
        return root_ / "appdata" / "Tidora" / name;
    }

    // A file outside the folder with its own text, linked into it as `name`;
    // false when links cannot be made here.
    bool plant_link(const std::string& name) {
        const fs::path target = outside() / name;
        write_file(target, "precious " + name);
        planted_.push_back(name);
        return make_link(target, in_state(name), false);
    }
    void expect_targets_untouched() {
        for (const std::string& name : planted_)
            EXPECT_EQ(read_file(outside() / name), "precious " + name) << name;
    }

    std::vector<std::string> planted_;
};

class StateFilesInEveryMode : public StateFilesTest,
                              public ::testing::WithParamInterface<StateFolderMode> {};

INSTANTIATE_TEST_SUITE_P(StateFiles, StateFilesInEveryMode,
                         ::testing::Values(StateFolderMode::standard, StateFolderMode::elevated),
                         [](const auto& info) { return mode_name(info.param); });

// The fault as found: links at the temporary names and the logs, an
// unusable settings file, then the start-up read, a save and log lines.
TEST_P(StateFilesInEveryMode, LinksInTheFolderAreNeverWrittenThrough) {
    if (!use(GetParam()))
        GTEST_SKIP() << ELEVATED_ON_WINDOWS;
    _use_predictable_temporary_names(true);
    for (const char* name : {"settings.json.tmp", "settings.json.unreadable.tmp",
                             "settings.json.unreadable", "cleaner_log.txt", "crash_log.txt"}) {
        if (!plant_link(name))
            GTEST_SKIP() << "links cannot be made here";
    }
    write_file(in_state("settings.json"), "not json");

    LoadedSettings loaded = load_settings_keeping_unusable();
    EXPECT_TRUE(loaded.unusable);
    EXPECT_TRUE(loaded.kept_as.empty()) << "the copy would have gone through a link";
    save_settings({{"language", "en"}});
    append_log_file("[01.02.2025 10:00:00] a line");
    log_crash("kind", "message", " 0# frame");

    expect_targets_untouched();
    EXPECT_EQ(read_file(in_state("settings.json")), "not json");
    for (const std::string& name : planted_)
        EXPECT_TRUE(still_a_link(in_state(name), true)) << name;

    // With the links at the temporary names gone, the next save and the copy
    // work; the copy replaces the link at its own name instead of writing
    // through it. The logs stay refused while they are links.
    remove_link(in_state("settings.json.tmp"));
    remove_link(in_state("settings.json.unreadable.tmp"));
    loaded = load_settings_keeping_unusable();
    EXPECT_EQ(loaded.kept_as, UNREADABLE_CONFIG_FILE());
    EXPECT_FALSE(still_a_link(in_state("settings.json.unreadable"), false));
    EXPECT_EQ(read_file(in_state("settings.json.unreadable")), "not json");
    save_settings({{"language", "en"}});
    EXPECT_EQ(load_settings(), (Settings{{"language", "en"}}));
    append_log_file("another line");
    expect_targets_untouched();
    EXPECT_EQ(temporary_files_in(state_folder()), (std::set<std::string>{}));

    remove_link(in_state("cleaner_log.txt"));
    append_log_file("a line of its own");
    EXPECT_EQ(read_file(in_state("cleaner_log.txt")), test::system_lines("a line of its own\n"));
}

// Random temporary names leave nothing to plant ahead, and a link at the
// final name is replaced, not written through.
TEST_P(StateFilesInEveryMode, ASaveReplacesALinkAtTheSettingsFileWithAFile) {
    if (!use(GetParam()))
        GTEST_SKIP() << ELEVATED_ON_WINDOWS;
    if (!plant_link("settings.json"))
        GTEST_SKIP() << "links cannot be made here";
    save_settings({{"theme", "light"}});
    expect_targets_untouched();
    EXPECT_FALSE(still_a_link(in_state("settings.json"), false));
    EXPECT_EQ(load_settings(), (Settings{{"theme", "light"}}));
    EXPECT_EQ(temporary_files_in(state_folder()), (std::set<std::string>{}));
}

TEST_P(StateFilesInEveryMode, HardLinkedLogsAreNotAppendedTo) {
    if (!use(GetParam()))
        GTEST_SKIP() << ELEVATED_ON_WINDOWS;
    for (const char* name : {"cleaner_log.txt", "crash_log.txt"}) {
        write_file(outside() / name, std::string("precious ") + name);
        std::error_code error;
        fs::create_hard_link(outside() / name, in_state(name), error);
        if (error)
            GTEST_SKIP() << "hard links cannot be made here: " << error.message();
        planted_.push_back(name);
    }
    append_log_file("a line");
    log_crash("kind", "message", "");
    expect_targets_untouched();
}

TEST_F(StateFilesTest, TemporaryNamesAreRandomUnlessATestAsks) {
    const std::string first = temporary_name_for("settings.json");
    const std::string second = temporary_name_for("settings.json");
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        ASSERT_EQ(name.size(), std::string("settings.json.").size() + 16 + 4) << name;
        EXPECT_TRUE(name.starts_with("settings.json.") && name.ends_with(".tmp")) << name;
        EXPECT_EQ(name.substr(14, 16).find_first_not_of("0123456789abcdef"), std::string::npos)
            << name;
    }
    _use_predictable_temporary_names(true);
    EXPECT_EQ(temporary_name_for("settings.json"), "settings.json.tmp");
}

// A standard user's settings file may be a dotfiles manager's link; elevated,
// neither a link nor a file with another hard link is read, and so never
// copied beside the user's files either.
TEST_F(StateFilesTest, ASettingsLinkIsReadOnlyByAStandardProgram) {
    struct Case {
        StateFolderMode mode;
        bool hard_link;
        bool read;
    };
    const Case cases[] = {
        {StateFolderMode::standard, false, true},
        {StateFolderMode::standard, true, true},
        {StateFolderMode::elevated, false, false},
        {StateFolderMode::elevated, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(mode_name(c.mode)) + (c.hard_link ? ", hard link" : ", link"));
        if (!use(c.mode))
            continue;
        for (const std::string content : {R"({"language": "en"})", "only for the administrator"}) {
            const fs::path target = outside() / "secret.json";
            write_file(target, content);
            remove_link(in_state("settings.json"));
            remove_link(in_state("settings.json.unreadable"));
            std::error_code error;
            if (c.hard_link)
                fs::create_hard_link(target, in_state("settings.json"), error);
            else if (!make_link(target, in_state("settings.json"), false))
                GTEST_SKIP() << "links cannot be made here";
            if (error)
                GTEST_SKIP() << "hard links cannot be made here: " << error.message();

            LoadedSettings loaded = load_settings_keeping_unusable();
            const bool usable = content.front() == '{';
            const Settings expected =
                c.read && usable ? Settings{{"language", "en"}} : Settings::object();
            EXPECT_EQ(loaded.data, expected);
            EXPECT_EQ(loaded.unusable, c.read && !usable);
            EXPECT_EQ(fs::exists(in_state("settings.json.unreadable")), c.read && !usable);
            EXPECT_EQ(read_file(target), content);
            EXPECT_EQ(loaded.left_alone, !c.read);
            // Elevated, what is at the name stays as it is through every save:
            // the user's own settings and link come back at the next standard
            // start. A standard save replaces the name as any atomic save does.
            save_settings(Settings{{"language", "de"}});
            EXPECT_EQ(read_file(target), content);
            EXPECT_EQ(fs::is_symlink(in_state("settings.json")), !c.hard_link && !c.read);
            reload_state_folder(c.mode);
        }
    }
}

// The folder elevated: "Tidora" must be a real folder; anything else leaves
// the settings in memory and writes nothing anywhere, the program's own
// folder included.
TEST_F(StateFilesTest, AnElevatedProgramRefusesAFolderThatIsNoRealFolder) {
    if (platform::IS_WINDOWS)
        GTEST_SKIP() << ELEVATED_ON_WINDOWS;
    const fs::path state = root_ / "appdata" / "Tidora";
    const fs::path elsewhere = root_ / "elsewhere";
    struct Case {
        const char* name;
        std::function<bool()> plant; // false: cannot be made here
    };
    const std::vector<Case> cases = {
        {"link to a folder",
         [&] {
             fs::create_directories(elsewhere);
             return make_link(elsewhere, state, true);
         }},
        {"dangling link", [&] { return make_link(elsewhere, state, true); }},
        {"file",
         [&] {
             write_file(state, "a file");
             return true;
         }},
        {"missing base",
         [&] {
             fs::remove_all(root_ / "appdata");
             return true;
         }},
    };
    // What the program folder holds under the names a fallback would write.
    auto own_files = [] {
        std::map<std::string, std::string> files;
        for (const char* name :
             {"settings.json", "settings.json.unreadable", "cleaner_log.txt", "crash_log.txt",
              "settings.json.tmp", "clean_run.lock", "settings.json.lock", "Tidora"}) {
            const fs::path path = platform::executable_folder() / name;
            files[name] = fs::exists(path) ? "there: " + read_file(path) : "missing";
        }
        return files;
    };
    const std::map<std::string, std::string> own_before = own_files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(elsewhere);
        fs::create_directories(root_ / "appdata");
        fs::remove(state);
        if (!c.plant())
            GTEST_SKIP() << "links cannot be made here";
        const bool elsewhere_existed = fs::exists(elsewhere);

        reload_state_folder(StateFolderMode::elevated);
        EXPECT_TRUE(state_folder_refused());
        EXPECT_EQ(state_folder(), state);
        EXPECT_EQ(state_folder_location(), state);
        EXPECT_NE(refused_state_folder_warning().find(platform::path_to_utf8(state)),
                  std::string::npos)
            << refused_state_folder_warning();

        save_settings({{"language", "en"}});
        append_log_file("a line");
        log_crash("kind", "message", "");
        // No file to lock: the run goes ahead, kept apart from the process's
        // own runs by its run mark alone.
        std::optional<CleanRunLock> lock = try_lock_clean_run();
        ASSERT_TRUE(lock.has_value());
        EXPECT_FALSE(lock->holds_file());
        EXPECT_TRUE(try_lock_clean_run().has_value());
        EXPECT_EQ(load_settings(), Settings::object());
        EXPECT_EQ(fs::exists(elsewhere), elsewhere_existed);
        EXPECT_TRUE(!elsewhere_existed || fs::is_empty(elsewhere));
        EXPECT_EQ(own_files(), own_before);
    }

    // A standard program follows the user's own link to the folder.
    fs::create_directories(root_ / "appdata");
    fs::create_directories(elsewhere);
    ASSERT_TRUE(make_link(elsewhere, state, true));
    reload_state_folder(StateFolderMode::standard);
    EXPECT_FALSE(state_folder_refused());
    save_settings({{"language", "en"}});
    EXPECT_TRUE(fs::exists(elsewhere / "settings.json"));
}

TEST_F(StateFilesTest, AnElevatedProgramCreatesItsFolderAsARealFolder) {
    if (platform::IS_WINDOWS)
        GTEST_SKIP() << ELEVATED_ON_WINDOWS;
    reload_state_folder(StateFolderMode::elevated);
    EXPECT_FALSE(state_folder_refused());
    EXPECT_EQ(state_folder(), root_ / "appdata" / "Tidora");
    save_settings({{"language", "de"}});
    append_log_file("a line");
    EXPECT_EQ(platform::entry_kind(platform::path_to_utf8(state_folder())),
              platform::EntryKind::directory);
    EXPECT_EQ(load_settings(), (Settings{{"language", "de"}}));
    EXPECT_EQ(read_file(LOG_FILE()), test::system_lines("a line\n"));
}

} // namespace
} // namespace tidora
