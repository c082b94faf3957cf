// The state folder's files against links and hard links planted by someone
// who may write into the folder, for a standard and an elevated program, and
// the elevated program's refusal of a folder that is itself a link; on POSIX,
// the owner-only rights of the folder and its files, the lock files that are
// not the user's own, and root's refusal of a folder others could change.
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
#include "core/settings_store.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/system_kind.h"
#include "test_folder.h"
#include "tests/platform/links.h"
#include "tests/platform/windows_test_support.h"

#ifndef _WIN32
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    use_predictable_temporary_names(true);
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
    use_predictable_temporary_names(true);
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

#ifndef _WIN32

// A user id no account of this system has: the owner of what "another
// user" made.
constexpr uid_t OTHER_USER = 54321;

// The permission bits of `path` itself, not of a link's target.
unsigned mode_of(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFF;
}

void set_owner(const fs::path& path, uid_t owner) {
    ASSERT_EQ(lchown(path.c_str(), owner, 0), 0) << path;
}

void set_mode(const fs::path& path, unsigned mode) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Files can be given to another user only as root; the tests run as root in
// CI, where no such test may skip.
bool can_act_as_root() {
    if (geteuid() == 0)
        return true;
    EXPECT_EQ(std::getenv("CI"), nullptr) << "CI runs the tests as root";
    return false;
}

// Every name below `folder` with its mode and owner: what a test compares
// to see that nothing was written.
std::map<std::string, std::string> listing_of(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat status {};
        lstat(it->path().c_str(), &status);
        entries[it->path().string()] = std::to_string(status.st_mode) + " " +
                                       std::to_string(status.st_uid) + " " +
                                       std::to_string(status.st_size);
    }
    return entries;
}

// Sets the process's umask for the life of the object.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(umask(mask)) {}
    ~Umask() { umask(saved_); }

private:
    mode_t saved_;
};

const char* const STATE_FILES[] = {"settings.json",   "settings.json.unreadable",
                                   "cleaner_log.txt", "crash_log.txt",
                                   "clean_run.lock",  "settings.json.lock"};

// Every file the program keeps, made with no umask to narrow them: the
// folder is its owner's alone, and so is each file, in every mode.
TEST_F(StateFilesTest, TheFolderAndItsFilesAreOwnerOnlyFromTheFirstStart) {
    std::vector<StateFolderMode> modes = {StateFolderMode::standard, StateFolderMode::elevated};
    if (geteuid() == 0)
        modes.push_back(StateFolderMode::superuser);
    const Umask open_to_all(0);
    for (const StateFolderMode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::remove_all(root_ / "appdata" / "Tidora");
        ASSERT_TRUE(use(mode));
        replace_state_file(SETTINGS_FILE_NAME, "not json");
        EXPECT_FALSE(load_settings_keeping_unusable().kept_as.empty());
        save_settings({{"language", "en"}});
        append_log_file("a line");
        log_crash("kind", "message", "");
        std::optional<CleanRunLock> lock = try_lock_clean_run();
        ASSERT_TRUE(lock && lock->holds_file());
        save_settings_keeping_counters(read_settings(Settings::object(), {}, "en"));

        EXPECT_EQ(mode_of(state_folder()), 0700u);
        for (const char* name : STATE_FILES)
            EXPECT_EQ(mode_of(in_state(name)), 0600u) << name;
        EXPECT_EQ(std::distance(fs::directory_iterator(state_folder()), {}),
                  static_cast<std::ptrdiff_t>(std::size(STATE_FILES)));
    }
}

// An earlier version left the folder 0755 and its files 0644 (a leftover
// temporary file among them). The next start takes the others' rights from
// all of them, but changes nothing that is not the user's own single file.
TEST_F(StateFilesTest, AnOpenFolderOfAnEarlierVersionIsMadeOwnerOnlyAtStart) {
    std::vector<StateFolderMode> modes = {StateFolderMode::standard};
    if (geteuid() == 0)
        modes.push_back(StateFolderMode::superuser);
    for (const StateFolderMode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        const fs::path state = root_ / "appdata" / "Tidora";
        fs::remove_all(state);
        fs::create_directories(state);
        set_mode(state, 0755);
        std::vector<std::string> own(std::begin(STATE_FILES), std::end(STATE_FILES));
        own.push_back("settings.json.0123456789abcdef.tmp");
        for (const std::string& name : own) {
            write_file(state / name, "{}");
            set_mode(state / name, 0644);
        }
        write_file(outside() / "target.txt", "precious");
        set_mode(outside() / "target.txt", 0644);
        ASSERT_TRUE(make_link(outside() / "target.txt", state / "linked.txt", false));
        fs::create_hard_link(outside() / "target.txt", state / "hard.txt");
        write_file(state / "theirs.txt", "another user's");
        set_mode(state / "theirs.txt", 0644);
        if (geteuid() == 0)
            set_owner(state / "theirs.txt", OTHER_USER);

        reload_state_folder(mode);
        ASSERT_FALSE(state_folder_refused());
        EXPECT_EQ(mode_of(state), 0700u);
        for (const std::string& name : own)
            EXPECT_EQ(mode_of(state / name), 0600u) << name;
        EXPECT_EQ(mode_of(outside() / "target.txt"), 0644u) << "through a link or a hard link";
        EXPECT_EQ(mode_of(state / "theirs.txt"), geteuid() == 0 ? 0644u : 0600u);
        EXPECT_EQ(load_settings(), Settings::object());
    }
}

// A settings file that cannot be used is kept aside no more open than it
// was: never readable by others, and no more than the owner could before.
TEST_F(StateFilesTest, TheCopyOfAnUnusableFileIsNoMoreOpenThanTheFile) {
    struct Case {
        unsigned source, copy;
    };
    for (const Case c : {Case{0644, 0600}, Case{0640, 0600}, Case{0600, 0600}, Case{0400, 0400}}) {
        SCOPED_TRACE(c.source);
        ASSERT_TRUE(use(StateFolderMode::standard));
        fs::remove(in_state("settings.json.unreadable"));
        write_file(in_state("settings.json"), "root:$6$not json");
        set_mode(in_state("settings.json"), c.source);
        const LoadedSettings loaded = load_settings_keeping_unusable();
        ASSERT_EQ(loaded.kept_as, UNREADABLE_CONFIG_FILE());
        EXPECT_EQ(read_file(loaded.kept_as), "root:$6$not json");
        EXPECT_EQ(mode_of(loaded.kept_as), c.copy);
        fs::remove(in_state("settings.json"));
    }
}

// A lock file that is not a regular file of the user's own, with one name,
// refuses the clean run, naming the file, and is left as it is. Settings are
// still saved beside a refused settings.json.lock.
TEST_F(StateFilesTest, ALockFileThatIsNotTheUsersOwnRefusesTheCleanRun) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> plant; // false: cannot be made here
    };
    const fs::path target = outside() / "target.txt";
    const std::vector<Case> cases = {
        {"pipe", [](const fs::path& at) { return mkfifo(at.c_str(), 0600) == 0; }},
        {"link to a file", [&](const fs::path& at) { return make_link(target, at, false); }},
        {"dangling link",
         [&](const fs::path& at) { return make_link(outside() / "made.txt", at, false); }},
        {"hard link",
         [&](const fs::path& at) {
             std::error_code error;
             fs::create_hard_link(target, at, error);
             return !error;
         }},
        {"folder", [](const fs::path& at) { return fs::create_directory(at); }},
        {"another user's file",
         [](const fs::path& at) {
             if (!can_act_as_root())
                 return false;
             write_file(at, "");
             return lchown(at.c_str(), OTHER_USER, 0) == 0;
         }},
    };
    ASSERT_TRUE(use(StateFolderMode::standard));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(target, "precious");
        set_mode(target, 0644);
        for (const char* name : {"clean_run.lock", "settings.json.lock"}) {
            test::remove_without_following(in_state(name));
            if (!c.plant(in_state(name)))
                GTEST_SKIP() << c.name << " cannot be made here";
        }
        const std::map<std::string, std::string> before = listing_of(state_folder());

        CleanRunLockFailure failure = CleanRunLockFailure::none;
        EXPECT_FALSE(try_lock_clean_run(failure).has_value());
        EXPECT_EQ(failure, CleanRunLockFailure::refused);
        EXPECT_NE(refused_clean_run_lock_warning().find(
                      platform::path_to_utf8(in_state("clean_run.lock"))),
                  std::string::npos)
            << refused_clean_run_lock_warning();
        EXPECT_EQ(listing_of(state_folder()), before);
        EXPECT_EQ(read_file(target), "precious");
        EXPECT_EQ(mode_of(target), 0644u);
        EXPECT_FALSE(fs::exists(outside() / "made.txt"));

        save_settings_keeping_counters(read_settings(Settings{{"language", "en"}}, {}, "en"));
        EXPECT_EQ(load_settings()["language"], "en");
        fs::remove(in_state("settings.json"));
    }
    for (const char* name : {"clean_run.lock", "settings.json.lock"})
        test::remove_without_following(in_state(name));
    CleanRunLockFailure failure = CleanRunLockFailure::refused;
    std::optional<CleanRunLock> lock = try_lock_clean_run(failure);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->holds_file());
    EXPECT_EQ(failure, CleanRunLockFailure::none);
}

// Root with HOME or APPDATA in a place another user can change (su without
// "-", sudo -E): the folder is trusted only when every folder from "/" down
// to it is root's and nobody else may write into it, a sticky folder on the
// way excepted. Refused, the settings stay in memory, one line says so, and
// nothing is read or written there, a planted settings.json least of all.
TEST_F(StateFilesTest, RootTrustsOnlyAStateFolderNobodyElseCouldHaveChanged) {
    if (!can_act_as_root())
        GTEST_SKIP() << "needs root to give folders to another user";
    const fs::path base = root_ / "appdata";
    const fs::path state = base / "Tidora";
    const fs::path real = root_ / "real";
    struct Case {
        const char* name;
        bool trusted;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"root's all the way", true, [] {}},
        {"root's, the base sticky and open to all", true, [&] { set_mode(base, 01777); }},
        {"the base another user's", false, [&] { set_owner(base, OTHER_USER); }},
        {"a folder above the base another user's", false, [&] { set_owner(root_, OTHER_USER); }},
        {"the base open to its group", false, [&] { set_mode(base, 0775); }},
        {"the base open to all, not sticky", false, [&] { set_mode(base, 0777); }},
        {"the base a link to root's folder", false,
         [&] {
             fs::remove_all(base);
             fs::create_directories(real);
             make_link(real, base, true);
         }},
        {"the folder another user's, with settings linked to root's secret", false,
         [&] {
             fs::create_directories(state);
             make_link(outside() / "shadow", state / "settings.json", false);
             set_owner(state, OTHER_USER);
         }},
        {"the folder open to its group", false,
         [&] {
             fs::create_directories(state);
             set_mode(state, 0770);
         }},
        {"the folder a link to root's folder", false,
         [&] {
             fs::create_directories(real);
             make_link(real, state, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_owner(root_, 0);
        set_mode(root_, 0755);
        test::remove_without_following(base);
        fs::remove_all(real);
        fs::create_directories(base);
        set_mode(base, 0755);
        write_file(outside() / "shadow", "root:$6$secret");
        set_mode(outside() / "shadow", 0600);
        c.plant();
        const std::map<std::string, std::string> before = listing_of(root_);

        reload_state_folder(StateFolderMode::superuser);
        EXPECT_EQ(state_folder(), state);
        ASSERT_EQ(state_folder_refused(), !c.trusted);
        const LoadedSettings loaded = load_settings_keeping_unusable();
        EXPECT_EQ(loaded.data, Settings::object());
        EXPECT_TRUE(loaded.kept_as.empty());
        save_settings({{"language", "en"}});
        append_log_file("a line");
        log_crash("kind", "message", "");
        std::optional<CleanRunLock> lock = try_lock_clean_run();
        ASSERT_TRUE(lock.has_value());
        EXPECT_EQ(lock->holds_file(), c.trusted);
        lock.reset();
        if (c.trusted) {
            EXPECT_EQ(load_settings(), (Settings{{"language", "en"}}));
            EXPECT_EQ(mode_of(state), 0700u);
            continue;
        }
        EXPECT_EQ(load_settings(), Settings::object());
        EXPECT_NE(refused_state_folder_warning().find(platform::path_to_utf8(state)),
                  std::string::npos)
            << refused_state_folder_warning();
        EXPECT_EQ(listing_of(root_), before) << "nothing is written anywhere";
        EXPECT_EQ(read_file(outside() / "shadow"), "root:$6$secret");
    }
    set_owner(root_, 0);
}

// Root reads no settings file through a link even in its own folder: the
// name is left alone, its target neither read nor copied beside it.
TEST_F(StateFilesTest, RootReadsNoSettingsFileThroughALink) {
    if (!can_act_as_root())
        GTEST_SKIP() << "the superuser's folder must be root's";
    ASSERT_TRUE(use(StateFolderMode::superuser));
    write_file(outside() / "shadow", "root:$6$secret");
    set_mode(outside() / "shadow", 0600);
    ASSERT_TRUE(make_link(outside() / "shadow", in_state("settings.json"), false));

    const LoadedSettings loaded = load_settings_keeping_unusable();
    EXPECT_TRUE(loaded.left_alone);
    EXPECT_FALSE(loaded.unusable);
    EXPECT_EQ(loaded.data, Settings::object());
    EXPECT_FALSE(fs::exists(in_state("settings.json.unreadable")));
    save_settings({{"language", "en"}});
    EXPECT_TRUE(fs::is_symlink(in_state("settings.json")));
    EXPECT_EQ(read_file(outside() / "shadow"), "root:$6$secret");
}

#endif

} // namespace
} // namespace tidora
