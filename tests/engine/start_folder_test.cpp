// Where walks may start: protected places are refused in both modes, and an
// elevated run refuses a folder that a link leads somewhere else.
#include "engine/start_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "engine/categories.h"
#include "engine/clean.h"
#include "engine/measure.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/system_kind.h"
#include "tests/engine/test_environment.h"
#include "tests/engine/test_tree.h"

namespace tidora {
namespace {

namespace fs = test::fs;
using platform::KnownFolder;
using test::ScopedEnvironment;
using test::TempTree;
using test::utf8;
using test::write_file;

constexpr Elevation BOTH_MODES[] = {Elevation::standard, Elevation::elevated};

const char* mode_name(Elevation elevation) {
    return elevation == Elevation::elevated ? "elevated" : "standard";
}

struct LogRecorder {
    std::vector<std::pair<std::string, std::string>> lines;
    LogCallback callback() {
        return [this](const std::string& message, const std::string& tag) {
            lines.emplace_back(message, tag);
        };
    }
};

// The variable that names the home folder, which protects it as the system's
// own answer does.
const char* HOME_VARIABLE = platform::IS_WINDOWS ? "USERPROFILE" : "HOME";

// A home folder inside a temporary tree, as the environment names it, with
// the configuration folder of the XDG user folders beside it.
class TreeWithHome {
public:
    TreeWithHome()
        : home_(utf8(tree_ / "home")), environment_{{HOME_VARIABLE, home_},
                                                    {"XDG_CONFIG_HOME", utf8(tree_ / "config")}} {
        fs::create_directories(tree_ / "home");
    }
    const TempTree& tree() const { return tree_; }
    const std::string& home() const { return home_; }

private:
    TempTree tree_;
    std::string home_;
    ScopedEnvironment environment_;
};

struct SystemCase {
    std::string folder;
    bool refused;
};

// The system's own protected places and folders inside them that categories
// name or could name. Only opened, never walked: a fault here must not cost
// this machine its files.
std::vector<SystemCase> system_cases() {
    std::vector<SystemCase> cases;
    const auto known = [](KnownFolder folder) { return platform::known_folder(folder); };
    if constexpr (platform::IS_WINDOWS) {
        cases.push_back({"C:\\", true});
        for (const KnownFolder folder :
             {KnownFolder::windows, KnownFolder::program_files, KnownFolder::program_files_x86,
              KnownFolder::program_data, KnownFolder::users, KnownFolder::profile,
              KnownFolder::desktop, KnownFolder::documents, KnownFolder::downloads,
              KnownFolder::pictures, KnownFolder::music, KnownFolder::videos}) {
            if (const auto path = known(folder)) {
                cases.push_back({*path, true});
            }
        }
        const std::string windows = known(KnownFolder::windows).value_or("C:\\Windows");
        cases.push_back({windows + "\\Temp", false});
        cases.push_back({windows + "\\System32", false});
        // Where programs keep their data; a category's own folders inside
        // stay allowed.
        for (const KnownFolder folder : {KnownFolder::local_app_data, KnownFolder::roaming_app_data,
                                         KnownFolder::local_app_data_low}) {
            if (const auto path = known(folder)) {
                cases.push_back({*path, true});
            }
        }
        if (const auto profile = known(KnownFolder::profile)) {
            cases.push_back({*profile + "\\AppData", true});
        }
        if (const auto local = known(KnownFolder::local_app_data)) {
            cases.push_back({*local + "\\Temp", false});
            cases.push_back({*local + "\\CrashDumps", false});
            cases.push_back({*local + "\\Microsoft\\Windows\\INetCache", false});
        }
    } else {
        for (const char* folder : {"/", "/usr", "/etc", "/var", "/home", "/root", "/usr/.."}) {
            cases.push_back({folder, true});
        }
        if (const auto home = known(KnownFolder::profile)) {
            cases.push_back({*home, true});
        }
        // Inside a system tree too, now; the shared /var/tmp stays a
        // standard user's (root's rules are tested below).
        cases.push_back({"/usr/share", true});
        cases.push_back({"/var/tmp", false});
    }
    return cases;
}

TEST(ProtectedPlacesTest, SystemPlacesAreRefusedAndTheirSubfoldersAcceptedInBothModes) {
    const test::ScopedTrustRules standard_user(TrustRules::standard_user);
    for (const SystemCase& c : system_cases()) {
        if (!platform::is_existing_directory(c.folder)) {
            continue; // a place this system lacks; the decision is tested below
        }
        for (const Elevation elevation : BOTH_MODES) {
            SCOPED_TRACE(c.folder + " " + mode_name(elevation));
            const StartFolder start = open_start_folder(c.folder, runs_elevated(elevation));
            EXPECT_EQ(!start.refusal.empty(), c.refused) << start.refusal;
            EXPECT_EQ(start.directory.has_value(), !c.refused);
            if (c.refused) {
                EXPECT_NE(start.refusal.find(c.folder), std::string::npos) << start.refusal;
            }
        }
    }
}

TEST(ProtectedPlacesTest, TheDecisionFollowsComponentsNotText) {
    ProtectedPlaces places;
    const std::string base = platform::IS_WINDOWS ? "c:\\data" : "/data";
    const char s = platform::PATH_SEPARATOR;
    places.places.push_back({normal_form(base + s + "home"), "HOME"});
    places.profile_folders.push_back({normal_form(base + s + "users"), "USERS"});
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {base + s + "home", "HOME"},
        {base, "HOME"},
        {base + s + "home" + s + "cache", std::nullopt},
        {base + s + "homework", std::nullopt},
        {base + s + "users" + s + "max", normal_form(base + s + "users" + s + "max")},
        {base + s + "users" + s + "max" + s + "temp", std::nullopt},
        {platform::IS_WINDOWS ? "c:\\" : "/", platform::IS_WINDOWS ? "c:\\" : "/"},
        {platform::IS_WINDOWS ? "\\\\server\\share" : "/srv2",
         platform::IS_WINDOWS ? std::optional<std::string>("\\\\server\\share") : std::nullopt},
    };
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(protected_place_in(normal_form(folder), places), expected) << folder;
    }
}

// A category folder that is, or contains, the home folder or one of its user
// folders: nothing is measured or deleted, and cleaning says why, once.
TEST(ProtectedPlacesTest, TheHomeFolderAndItsUserFoldersAreRefusedWhereverTheyLie) {
    struct HomeCase {
        const char* relative; // below the tree; "" is the tree itself
        bool refused;
    };
    std::vector<HomeCase> cases = {
        {"home", true}, {"", true}, {"home/cache", false}, {"home/Documents/old", false}};
    if constexpr (!platform::IS_WINDOWS) {
        // The XDG user folders elsewhere: the configured name, or the usual one.
        cases.push_back({"home/Dokumente", true});
        cases.push_back({"home/Downloads", true});
    }
    set_language("en");
    for (const HomeCase& c : cases) {
        for (const Elevation elevation : BOTH_MODES) {
            SCOPED_TRACE(std::string(c.relative) + " " + mode_name(elevation));
            TreeWithHome setting;
            fs::create_directories(setting.tree() / "config");
            std::ofstream(setting.tree() / "config/user-dirs.dirs")
                << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
            const fs::path folder = setting.tree() / c.relative;
            write_file(folder / "a.txt", 10);
            const std::string path = utf8(folder);

            const Measurement m = folder_size_and_count(path, -1.0, {}, elevation);
            EXPECT_EQ(m.bytes, c.refused ? 0u : 10u);
            LogRecorder log;
            const CleanResult r = clean_folder_contents(path, log.callback(), {}, elevation);
            EXPECT_EQ(r.deleted, c.refused ? 0u : 1u);
            EXPECT_EQ(fs::exists(folder / "a.txt"), c.refused);
            if (!c.refused) {
                EXPECT_TRUE(log.lines.empty());
                continue;
            }
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].second, "warn");
            EXPECT_EQ(log.lines[0].first.rfind("  Refused: " + path +
                                                   " is or contains the "
                                                   "protected folder ",
                                               0),
                      0u)
                << log.lines[0].first;
        }
    }
    set_language("de");
}

TEST(ProtectedPlacesTest, TempPointedAtTheProfileIsRefused) {
    TreeWithHome setting;
    write_file(setting.tree() / "home/notes.txt", 5);
    const ScopedEnvironment temp{{"TEMP", setting.home()}};

    const std::vector<Category> standard = build_categories(Elevation::standard);
    ASSERT_EQ(standard.front().folders.size(), 1u);
    ASSERT_EQ(standard.front().folders.front().path, setting.home());
    const std::pair<const char*, std::string> languages[] = {
        {"en", "  Refused: " + setting.home() + " is or contains the protected folder " +
                   setting.home() + "; nothing is deleted there."},
        {"de", "  Abgelehnt: " + setting.home() + " ist oder enthält den geschützten Ordner " +
                   setting.home() + "; dort wird nichts gelöscht."},
    };
    for (const auto& [language, line] : languages) {
        set_language(language);
        LogRecorder log;
        const CleanResult r = clean_folder_contents(standard.front().folders.front().path,
                                                    log.callback(), {}, Elevation::standard);
        EXPECT_EQ(r.deleted + r.skipped + r.freed + r.excluded, 0u);
        EXPECT_EQ(log.lines, (decltype(log.lines){{line, "warn"}}));
    }
    set_language("de");
    EXPECT_EQ(folder_size_and_count(setting.home(), -1.0, {}, Elevation::standard).bytes, 0u);

    // Elevated, TEMP names no folder at all; the profile stays refused.
    const std::vector<Category> elevated = build_categories(Elevation::elevated);
    ASSERT_EQ(elevated.front().folders.size(), 1u);
    EXPECT_NE(elevated.front().folders.front().path, setting.home());
    LogRecorder log;
    clean_folder_contents(setting.home(), log.callback(), {}, Elevation::elevated);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(fs::exists(setting.tree() / "home/notes.txt"));
}

// Folders where programs keep their own data, and this program's state
// folder with the folders above it: each is refused in both modes on its own
// (the environment names it, nothing else protects it), while the folders
// inside them that hold caches stay allowed.
TEST(ProtectedPlacesTest, FoldersOfProgramsDataAreRefusedAndTheirCachesAllowed) {
    struct DataCase {
        const char* relative; // below the tree
        bool refused;
        std::vector<std::pair<std::string, std::string>> environment; // relative values
    };
    std::vector<DataCase> cases;
    if constexpr (platform::IS_WINDOWS) {
        cases = {
            {"onedrive", true, {{"OneDrive", "onedrive"}}},
            {"consumer", true, {{"OneDriveConsumer", "consumer"}}},
            {"commercial", true, {{"OneDriveCommercial", "commercial"}}},
            {"onedrive/cache", false, {{"OneDrive", "onedrive"}}},
        };
    } else {
        cases = {
            {"home/.config", true, {}},
            {"home/.local", true, {}},
            {"home/.local/share", true, {}},
            {"home/.ssh", true, {}},
            {"home/.gnupg", true, {}},
            {"xdg-config", true, {{"XDG_CONFIG_HOME", "xdg-config"}}},
            {"xdg-data", true, {{"XDG_DATA_HOME", "xdg-data"}}},
            {"home/.cache", false, {}},
            {"home/.config/app/Cache", false, {}},
            {"home/.local/share/app/cache", false, {}},
            // The state folder where APPDATA puts it. (On Windows, where the
            // environment does not name it when elevated, it lies in the
            // roaming folder, which the Windows tests show refused.)
            {"appdata/Tidora", true, {{"APPDATA", "appdata"}}},
            {"appdata", true, {{"APPDATA", "appdata"}}},
            {"appdata/Other", false, {{"APPDATA", "appdata"}}},
        };
    }
    set_language("en");
    for (const DataCase& c : cases) {
        for (const Elevation elevation : BOTH_MODES) {
            SCOPED_TRACE(std::string(c.relative) + " " + mode_name(elevation));
            TreeWithHome setting;
            std::vector<std::unique_ptr<ScopedEnvironment>> environment;
            for (const auto& [name, relative] : c.environment) {
                using Values =
                    std::initializer_list<std::pair<std::string, std::optional<std::string>>>;
                environment.push_back(std::make_unique<ScopedEnvironment>(
                    Values{{name, utf8(setting.tree() / relative)}}));
            }
            const fs::path folder = setting.tree() / c.relative;
            write_file(folder / "a.txt", 10);
            const std::string path = utf8(folder);

            EXPECT_EQ(folder_size_and_count(path, -1.0, {}, elevation).bytes, c.refused ? 0u : 10u);
            LogRecorder log;
            clean_folder_contents(path, log.callback(), {}, elevation);
            EXPECT_EQ(fs::exists(folder / "a.txt"), c.refused);
            ASSERT_EQ(log.lines.size(), c.refused ? 1u : 0u);
            if (c.refused) {
                EXPECT_EQ(log.lines[0].first.rfind(
                              "  Refused: " + path + " is or contains the protected folder ", 0),
                          0u)
                    << log.lines[0].first;
            }
        }
    }
    set_language("de");
}

// A folder written relatively would be cleaned wherever the program was
// started, and on Windows odd spellings name something else than they seem.
// The existence check comes first: a folder that is not there stays "not
// present", however it is written.
TEST(StartFolderTest, RelativeAndOddSpellingsAreRefused) {
    struct SpellingCase {
        std::string folder;
        bool elevated;
        std::string key;
    };
    std::vector<SpellingCase> cases;
    if constexpr (platform::IS_WINDOWS) {
        cases = {
            {"C:\\Users\\me", false, ""},
            {"C:/Users/me", false, ""},
            {"\\\\server\\share\\temp", false, ""},
            {"\\\\server\\share\\temp", true, "log_refused_network"},
            {"C:\\Users\\me::$INDEX_ALLOCATION", false, "log_refused_spelling"},
            {"C:\\Users\\me:stream", false, "log_refused_spelling"},
            {"\\\\?\\C:\\Users\\me", false, "log_refused_spelling"},
            {"\\\\.\\C:\\Users\\me", false, "log_refused_spelling"},
            {"//?/C:/Users/me", false, "log_refused_spelling"},
            {"\\??\\C:\\Users\\me", false, "log_refused_spelling"},
            {"C:Users\\me", false, "log_refused_spelling"},
            {"\\Users\\me", false, "log_refused_spelling"},
            {"temp", false, "log_refused_spelling"},
            {".", true, "log_refused_spelling"},
        };
    } else {
        cases = {
            {"/tmp", false, ""},
            {"/tmp", true, ""},
            {".", false, "log_refused_spelling"},
            {"temp", true, "log_refused_spelling"},
            {"./temp", false, "log_refused_spelling"},
            {"", false, "log_refused_spelling"},
        };
    }
    for (const SpellingCase& c : cases) {
        EXPECT_EQ(spelling_refusal_key(c.folder, c.elevated), c.key)
            << c.folder << (c.elevated ? " elevated" : " standard");
    }

    // TEMP=. in a work folder: its notes stay, and the line says why.
    TempTree tree;
    write_file(tree / "work/notes.txt", 7);
    const fs::path previous = fs::current_path();
    fs::current_path(tree / "work");
    set_language("en");
    for (const Elevation elevation : BOTH_MODES) {
        LogRecorder log;
        const CleanResult r = clean_folder_contents(".", log.callback(), {}, elevation);
        EXPECT_EQ(r.deleted, 0u);
        EXPECT_EQ(folder_size_and_count(".", -1.0, {}, elevation).bytes, 0u);
        EXPECT_EQ(
            log.lines,
            (decltype(log.lines){
                {"  Refused: . is not a plain, complete folder path; nothing is deleted there.",
                 "warn"}}));
        LogRecorder absent;
        clean_folder_contents("%TEMP%", absent.callback(), {}, elevation);
        EXPECT_EQ(absent.lines,
                  (decltype(absent.lines){{"  not present, nothing to do: %TEMP%", "info"}}));
    }
    set_language("de");
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(tree / "work/notes.txt"));
}

#ifndef _WIN32

// A protected place reached through a link is the place itself: the home
// folder named through a link protects the real folder, and a folder named
// by its real path is refused in both modes.
TEST(ProtectedPlacesTest, PlacesAreComparedByWhereTheyReallyAreToo) {
    TempTree tree;
    const fs::path root = fs::canonical(tree.root());
    write_file(root / "real-home/notes.txt", 5);
    fs::create_directory_symlink(root / "real-home", root / "home-link");
    const ScopedEnvironment environment{{"HOME", utf8(root / "home-link")},
                                        {"XDG_CONFIG_HOME", utf8(root / "config")}};
    for (const Elevation elevation : BOTH_MODES) {
        SCOPED_TRACE(mode_name(elevation));
        LogRecorder log;
        clean_folder_contents(utf8(root / "real-home"), log.callback(), {}, elevation);
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(fs::exists(root / "real-home/notes.txt"));
    }
}

// A disk mounted below /media, /run/media or /mnt is the user's data: its
// root is refused, a folder inside it is not. The test mounts its own in a
// mount namespace of its own, over an empty /mnt.
TEST(ProtectedPlacesTest, TheRootsOfMountedDisksAreRefused) {
    const auto output = test::run_with_own_mounts([] {
        if (!test::mount_tmpfs("/mnt")) {
            return std::string("no mount");
        }
        fs::create_directories("/mnt/disk");
        if (!test::mount_tmpfs("/mnt/disk")) {
            return std::string("no mount");
        }
        write_file("/mnt/disk/tmp/a.txt", 10);
        write_file("/mnt/folder/a.txt", 10);
        std::string seen;
        for (const char* folder : {"/mnt/disk", "/mnt/disk/tmp", "/mnt/folder"}) {
            for (const Elevation elevation : BOTH_MODES) {
                const StartFolder start = open_start_folder(folder, runs_elevated(elevation));
                seen += std::string(folder) + (start.refusal.empty() ? " open\n" : " refused\n");
            }
        }
        return seen;
    });
    if (!output || *output == "no mount") {
        GTEST_SKIP() << "this system gives a process no mount namespace of its own";
    }
    EXPECT_EQ(*output, "/mnt/disk refused\n/mnt/disk refused\n/mnt/disk/tmp open\n"
                       "/mnt/disk/tmp open\n/mnt/folder open\n/mnt/folder open\n");
}

// When the system cannot say where an opened folder really is, nothing can
// be checked, and the folder is refused in both modes. Hiding /proc in a
// mount namespace of the test's own takes the kernel's answer away.
TEST(StartFolderTest, AFolderWhoseRealPathCannotBeReadIsRefused) {
    TempTree tree;
    const fs::path root = fs::canonical(tree.root());
    write_file(root / "temp/file", 10);
    TempTree::make_writable(root);
    const std::string folder = utf8(root / "temp");
    const auto output = test::run_with_own_mounts([&] {
        if (!test::mount_tmpfs("/proc")) {
            return std::string("no mount");
        }
        set_language("en");
        std::string seen;
        for (const Elevation elevation : BOTH_MODES) {
            LogRecorder log;
            clean_folder_contents(folder, log.callback(), {}, elevation);
            for (const auto& [message, tag] : log.lines) {
                seen += tag + " " + message + "\n";
            }
            seen += std::to_string(folder_size_and_count(folder, -1.0, {}, elevation).bytes) + "\n";
        }
        return seen;
    });
    if (!output || *output == "no mount") {
        GTEST_SKIP() << "this system gives a process no mount namespace of its own";
    }
    const std::string line = "warn   Refused: where " + folder +
                             " really leads cannot be checked; nothing is deleted there.\n0\n";
    EXPECT_EQ(*output, line + line);
    EXPECT_TRUE(fs::exists(root / "temp/file"));
}

// An exclusion may name where a folder really is: the user picked the
// link's target in the folder chooser, while TEMP names the link.
TEST(StartFolderTest, AnExclusionNamingTheRealFolderHoldsThroughALink) {
    const test::ScopedTrustRules standard_user(TrustRules::standard_user); // root trusts no link
    TempTree tree;
    const fs::path root = fs::canonical(tree.root());
    write_file(root / "real/keep/kept.txt", 3);
    write_file(root / "real/gone.txt", 5);
    write_file(root / "real/sub/keep-deep/kept.txt", 7);
    fs::create_directory_symlink(root / "real", root / "temp-link");
    const std::string folder = utf8(root / "temp-link");
    const ExclusionList exclusions{utf8(root / "real/keep"), utf8(root / "real/sub/keep-deep")};

    EXPECT_EQ(folder_size_and_count(folder, -1.0, exclusions, Elevation::standard).bytes, 5u);
    const CleanResult r = clean_folder_contents(folder, {}, exclusions, Elevation::standard);
    EXPECT_EQ(r.deleted, 1u);
    EXPECT_EQ(r.excluded, 1u);
    EXPECT_TRUE(fs::exists(root / "real/keep/kept.txt"));
    EXPECT_TRUE(fs::exists(root / "real/sub/keep-deep/kept.txt"));
    EXPECT_FALSE(fs::exists(root / "real/gone.txt"));
    // The folder itself, excluded by its real name, is left alone silently.
    LogRecorder log;
    const CleanResult whole =
        clean_folder_contents(folder, log.callback(), {utf8(root / "real")}, Elevation::standard);
    EXPECT_EQ(whole.deleted + whole.excluded, 0u);
    EXPECT_TRUE(log.lines.empty());
}

// The final-path rule on this system: the kernel's path of the open folder
// (/proc/self/fd) must be the folder named. A link anywhere on the way makes
// them differ; a standard run follows it as before. Root opens the folder
// without following any link, and refuses it the same way in either mode.
TEST(StartFolderTest, ALinkOnTheWayIsRefusedOnlyWhenElevatedOrAsRoot) {
    struct LinkCase {
        const char* relative;
        Elevation elevation;
        bool refused;
        TrustRules rules = TrustRules::standard_user;
    };
    const LinkCase cases[] = {
        {"link/sub", Elevation::elevated, true},
        {"link/sub", Elevation::standard, false},
        {"link", Elevation::elevated, true},
        {"link", Elevation::standard, false},
        {"real/sub", Elevation::elevated, false},
        {"real/x/../sub", Elevation::elevated, false},
        {"link/sub", Elevation::standard, true, TrustRules::superuser},
        {"link", Elevation::standard, true, TrustRules::superuser},
        {"real/sub", Elevation::standard, false, TrustRules::superuser},
        {"real/x/../sub", Elevation::standard, false, TrustRules::superuser},
    };
    set_language("en");
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(std::string(c.relative) + " " + mode_name(c.elevation) +
                     (c.rules == TrustRules::superuser ? " root" : ""));
        const test::ScopedTrustRules rules(c.rules);
        TempTree tree;
        const fs::path root = fs::canonical(tree.root()); // its own path holds no link
        write_file(root / "real/sub/file", 10);
        fs::create_directories(root / "real/x");
        fs::create_directory_symlink(root / "real", root / "link");
        const std::string folder = utf8(root / c.relative);
        const std::string target =
            utf8(root / (std::string(c.relative) == "link" ? "real" : "real/sub"));

        const Measurement m = folder_size_and_count(folder, -1.0, {}, c.elevation);
        EXPECT_EQ(m.bytes, c.refused ? 0u : 10u);
        LogRecorder log;
        const CleanResult r = clean_folder_contents(folder, log.callback(), {}, c.elevation);
        EXPECT_EQ(r.deleted, c.refused ? 0u : 1u);
        EXPECT_EQ(fs::exists(root / "real/sub/file"), c.refused);
        if (c.refused) {
            EXPECT_EQ(log.lines, (decltype(log.lines){
                                     {"  Refused: " + folder + " leads to " + target +
                                          " through a link or junction; nothing is deleted there.",
                                      "warn"}}));
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
    set_language("de");
}

// Elevated, nothing is read through a link to size it: the link counts as a
// file of 0 bytes in measuring and cleaning alike, and its target stays.
TEST(StartFolderTest, ElevatedRunsCountALinkToAFileAsNothing) {
    struct ModeCase {
        Elevation elevation;
        std::uint64_t bytes;
    };
    for (const ModeCase& c :
         {ModeCase{Elevation::standard, 10 + 2 * 1000}, ModeCase{Elevation::elevated, 10}}) {
        SCOPED_TRACE(mode_name(c.elevation));
        TempTree tree;
        write_file(tree / "root/own", 10);
        write_file(tree / "outside/big", 1000);
        fs::create_symlink(tree / "outside/big", tree / "root/top_link");
        fs::create_directories(tree / "root/sub");
        fs::create_symlink(tree / "outside/big", tree / "root/sub/deep_link");
        const std::string root = utf8(fs::canonical(tree / "root"));

        const Measurement m = folder_size_and_count(root, -1.0, {}, c.elevation);
        EXPECT_EQ(m.bytes, c.bytes);
        EXPECT_EQ(m.files, 3u);
        const CleanResult r = clean_folder_contents(root, {}, {}, c.elevation);
        EXPECT_EQ(r.freed, c.bytes);
        EXPECT_EQ(r.deleted, 3u);
        EXPECT_EQ(test::read_file(tree / "outside/big"), std::string(1000, 'x'));
    }
}

constexpr TrustRules BOTH_RULES[] = {TrustRules::standard_user, TrustRules::superuser};

const char* rules_name(TrustRules rules) {
    return rules == TrustRules::superuser ? "root" : "user";
}

// How `folder` is judged under `rules`: "open", "absent" or the refusal line.
std::string judged(const std::string& folder, TrustRules rules, bool elevated = false) {
    const test::ScopedTrustRules scoped(rules);
    const StartFolder start = open_start_folder(folder, elevated);
    if (!start.refusal.empty()) {
        return start.refusal;
    }
    return start.directory ? "open" : "absent";
}

std::string protected_line(const std::string& folder, const std::string& place) {
    return "  Refused: " + folder + " is or contains the protected folder " + place +
           "; nothing is deleted there.";
}

std::string system_line(const std::string& folder, const std::string& tree) {
    return "  Refused: " + folder + " lies in the system folder " + tree +
           ", which belongs to programs and services; nothing is deleted there.";
}

bool may_skip_privileged_tests() {
    return !platform::get_env("CI").has_value();
}

#define SKIP_WITHOUT_OWN_MOUNTS(output)                                                            \
    if (!(output) || *(output) == "no mount") {                                                    \
        if (may_skip_privileged_tests()) {                                                         \
            GTEST_SKIP() << "this system gives a process no mount namespace of its own";           \
        }                                                                                          \
        FAIL() << "no mount namespace of its own, which CI must give";                             \
    }

// A bind mount of the home folder names another path but is the home: it is
// refused by its identity, as is a bind mount of a folder above the home,
// through which the home has a second spelling. A bind mount of any other
// folder stays allowed.
TEST(ProtectedPlacesTest, ABindMountOfTheHomeIsTheHome) {
    TempTree tree;
    const fs::path root = fs::canonical(tree.root());
    write_file(root / "home/Documents/thesis.odt", 7);
    write_file(root / "home/.ssh/id_ed25519", 3);
    write_file(root / "cache/old.tmp", 5);
    for (const char* point : {"temp", "alias", "other"}) {
        fs::create_directories(root / point);
    }
    TempTree::make_writable(root);
    const ScopedEnvironment environment{{"HOME", utf8(root / "home")},
                                        {"XDG_CONFIG_HOME", utf8(root / "config")}};
    const auto output = test::run_with_own_mounts([&] {
        const auto bind = [](const fs::path& from, const fs::path& to) {
            return mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
        };
        if (!bind(root / "home", root / "temp") || !bind(root, root / "alias") ||
            !bind(root / "cache", root / "other")) {
            return std::string("no mount");
        }
        set_language("en");
        std::string seen;
        for (const char* relative : {"temp", "alias/home", "alias", "other"}) {
            const std::string folder = utf8(root / relative);
            for (const TrustRules rules : BOTH_RULES) {
                for (const Elevation elevation : BOTH_MODES) {
                    seen += judged(folder, rules, runs_elevated(elevation)) + "\n";
                }
            }
            const test::ScopedTrustRules standard_user(TrustRules::standard_user);
            clean_folder_contents(folder, {}, {}, Elevation::standard);
        }
        return seen;
    });
    SKIP_WITHOUT_OWN_MOUNTS(output);
    std::string expected;
    for (const char* relative : {"temp", "alias/home", "alias", "other"}) {
        const std::string line = std::string(relative) == "other"
                                     ? "open"
                                     : protected_line(utf8(root / relative), utf8(root / "home"));
        for (int times = 0; times < 4; ++times) {
            expected += line + "\n";
        }
    }
    EXPECT_EQ(*output, expected);
    EXPECT_EQ(test::read_file(root / "home/Documents/thesis.odt"), std::string(7, 'x'));
    EXPECT_TRUE(fs::exists(root / "home/.ssh/id_ed25519"));
    EXPECT_FALSE(fs::exists(root / "cache/old.tmp")); // the allowed bind mount was cleaned
}

// As root, TEMP is reached through a folder another user owns; that user
// swaps it for a link to a third user's work. Root refuses the folder and
// says where the link leads; the work stays. A standard user's rules follow
// the link, as before, since they can only reach what that user may.
TEST(StartFolderTest, RootRefusesATempThatAnotherUsersLinkRedirects) {
    if (geteuid() != 0) {
        if (may_skip_privileged_tests()) {
            GTEST_SKIP() << "giving a folder to another user needs root";
        }
        FAIL() << "CI runs the tests as root";
    }
    TempTree tree;
    const fs::path root = fs::canonical(tree.root());
    write_file(root / "shared/work/cache.tmp", 4);
    write_file(root / "private/work/paper.tex", 9);
    write_file(root / "private/work/results.csv", 11);
    constexpr uid_t OTHER_USER = 4242;
    ASSERT_EQ(chown((root / "shared").c_str(), OTHER_USER, OTHER_USER), 0);
    const std::string temp = utf8(root / "shared/work");
    EXPECT_EQ(judged(temp, TrustRules::superuser), "open");

    fs::rename(root / "shared", root / "shared-before");
    fs::create_directory_symlink(root / "private", root / "shared");
    const ScopedEnvironment environment{{"TEMP", temp}};
    const test::ScopedTrustRules superuser(TrustRules::superuser);
    set_language("en");
    const std::vector<Category> categories = build_categories(Elevation::standard);
    ASSERT_EQ(categories.front().folders.size(), 1u);
    ASSERT_EQ(categories.front().folders.front().path, temp);
    LogRecorder log;
    const CleanResult r = clean_folder_contents(temp, log.callback(), {}, Elevation::standard);
    EXPECT_EQ(r.deleted + r.skipped + r.freed, 0u);
    EXPECT_EQ(log.lines, (decltype(log.lines){
                             {"  Refused: " + temp + " leads to " + utf8(root / "private/work") +
                                  " through a link or junction; nothing is deleted there.",
                              "warn"}}));
    EXPECT_EQ(folder_size_and_count(temp, -1.0, {}, Elevation::standard).bytes, 0u);
    set_language("de");
    EXPECT_EQ(test::read_file(root / "private/work/paper.tex"), std::string(9, 'x'));
    EXPECT_EQ(test::read_file(root / "private/work/results.csv"), std::string(11, 'x'));
    EXPECT_EQ(judged(temp, TrustRules::standard_user), "open");
}

// A folder every user keeps files in (world-writable, sticky) is not root's
// to empty: /tmp, /var/tmp and such a folder of the test's own are refused
// with a line saying so, while a folder root owns inside /tmp, as the tests'
// own trees are, stays allowed. A standard user's rules allow them all, the
// walk leaving other users' entries alone.
TEST(StartFolderTest, FoldersSharedByAllUsersAreRefusedToRoot) {
    TempTree tree;
    const fs::path root = fs::canonical(tree.root());
    fs::create_directories(root / "shared/mine");
    fs::permissions(root / "shared", fs::perms::all | fs::perms::sticky_bit);
    set_language("en");
    const auto shared_line = [](const std::string& folder) {
        return "  Refused: " + folder +
               " is a folder that all users share, which a run as root does not empty; nothing "
               "is deleted there.";
    };
    std::vector<std::string> shared = {utf8(root / "shared")};
    for (const char* folder : {"/tmp", "/var/tmp"}) {
        struct stat status {};
        if (stat(folder, &status) == 0 && (status.st_mode & S_ISVTX) != 0 &&
            (status.st_mode & S_IWOTH) != 0) {
            shared.push_back(folder);
        }
    }
    for (const std::string& folder : shared) {
        for (const Elevation elevation : BOTH_MODES) {
            SCOPED_TRACE(folder + " " + mode_name(elevation));
            EXPECT_EQ(judged(folder, TrustRules::superuser, runs_elevated(elevation)),
                      shared_line(folder));
        }
        EXPECT_EQ(judged(folder, TrustRules::standard_user), "open") << folder;
    }
    for (const fs::path& folder : {root, root / "shared/mine"}) {
        EXPECT_EQ(judged(utf8(folder), TrustRules::superuser), "open") << folder;
    }
    set_language("de");
}

// Folders inside the system's own trees are refused by where they really
// are, in every mode and under both rules, each alone: only opened here,
// never walked. Their neighbours that belong to users stay allowed: a folder
// below /var/tmp or /dev/shm, and one below one's own runtime folder in
// /run/user.
TEST(StartFolderTest, FoldersInsideSystemTreesAreRefusedAndUsersNeighboursAllowed) {
    const std::pair<const char*, const char*> cases[] = {
        {"/etc/ssh", "/etc"},       {"/usr/share/doc", "/usr"}, {"/var/lib/dpkg/info", "/var"},
        {"/var/cache/apt", "/var"}, {"/var/log", "/var"},       {"/boot/grub", "/boot"},
        {"/dev/pts", "/dev"},       {"/sys/kernel", "/sys"},    {"/opt/share", "/opt"},
        {"/srv/www", "/srv"},       {"/snap/core", "/snap"},    {"/nix/store", "/nix"},
        {"/lib32/x", "/lib32"},     {"/run/lock", "/run"},      {"/sbin/x", "/sbin"},
        {"/bin/x", "/bin"},
    };
    set_language("en");
    std::size_t checked = 0;
    for (const auto& [folder, top] : cases) {
        if (!platform::is_existing_directory(folder)) {
            continue;
        }
        ++checked;
        // Judged by the real location: /bin is often a link into /usr.
        const std::string real = platform::real_path(folder).value_or(folder);
        const std::string real_top = real.substr(0, real.find('/', 1));
        for (const TrustRules rules : BOTH_RULES) {
            for (const Elevation elevation : BOTH_MODES) {
                SCOPED_TRACE(std::string(folder) + " " + rules_name(rules) + " " +
                             mode_name(elevation));
                const std::string line = judged(folder, rules, runs_elevated(elevation));
                if (rules == TrustRules::superuser && real_top != top) {
                    EXPECT_NE(line, "open"); // the link on the way refuses it first
                } else {
                    EXPECT_EQ(line, system_line(folder, real_top));
                }
            }
        }
    }
    EXPECT_GE(checked, 6u) << "too few system folders exist to try";
    const std::string measured_tree = "/usr/share/doc";
    if (platform::is_existing_directory(measured_tree)) {
        EXPECT_EQ(folder_size_and_count(measured_tree, -1.0, {}, Elevation::standard).bytes, 0u);
    }

    // /var/tmp holds users' folders; /run/user/<uid> the runtime folder of
    // each user, whose folders below are theirs alone.
    const auto output = test::run_with_own_mounts([&] {
        if (!test::mount_tmpfs("/var/tmp") || !test::mount_tmpfs("/dev/shm") ||
            !test::mount_tmpfs("/run/user")) {
            return std::string("no mount");
        }
        // In a user namespace of its own, the child's user id is not the test's.
        const std::string uid = std::to_string(geteuid());
        for (const std::string& folder :
             {std::string("/var/tmp/mine/cache"), std::string("/dev/shm/mine"),
              "/run/user/" + uid + "/x", std::string("/run/user/54321/x")}) {
            fs::create_directories(folder);
        }
        std::string seen = uid + "\n";
        for (const std::string& folder :
             {std::string("/var/tmp/mine"), std::string("/var/tmp/mine/cache"),
              std::string("/dev/shm/mine"), "/run/user/" + uid + "/x", "/run/user/" + uid,
              std::string("/run/user/54321/x")}) {
            for (const TrustRules rules : BOTH_RULES) {
                seen += folder + " " + rules_name(rules) + ": " + judged(folder, rules) + "\n";
            }
        }
        return seen;
    });
    SKIP_WITHOUT_OWN_MOUNTS(output);
    const std::string uid = output->substr(0, output->find('\n'));
    std::string expected = uid + "\n";
    for (const std::string& folder :
         {std::string("/var/tmp/mine"), std::string("/var/tmp/mine/cache"),
          std::string("/dev/shm/mine"), "/run/user/" + uid + "/x"}) {
        expected += folder + " user: open\n" + folder + " root: open\n";
    }
    for (const std::string& folder : {"/run/user/" + uid, std::string("/run/user/54321/x")}) {
        expected += folder + " user: " + system_line(folder, "/run") + "\n";
        expected += folder + " root: " + system_line(folder, "/run") + "\n";
    }
    EXPECT_EQ(*output, expected);
    set_language("de");
}

// Every account's home in the user database is protected as one's own is,
// with its user folders and private folders, while a folder of its own below
// it that none of those hold (a cache) stays allowed, as in one's own home.
// A person's home kept inside a system tree (/var/home on some systems) makes
// its folders allowed there; a service's home does not. The accounts come
// from a user database of the test's own, mounted over /etc/passwd.
TEST(ProtectedPlacesTest, EveryAccountsHomeIsProtected) {
    TempTree tree;
    const fs::path root = fs::canonical(tree.root());
    for (const char* folder : {"me", "ada/.ssh", "ada/.mozilla", "ada/Documents", "ada/x/cache"}) {
        fs::create_directories(root / folder);
    }
    const std::string ada = utf8(root / "ada");
    std::ofstream(root / "passwd") << "root:x:0:0:root:/root:/bin/bash\n"
                                   << "ada:x:1001:1001::" << ada << ":/bin/sh\n"
                                   << "vera:x:1002:1002::/srv/home/vera:/bin/sh\n"
                                   << "service:x:120:120::/srv/service:/usr/sbin/nologin\n"
                                   << "nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n"
                                   << "daemon:x:1:1::/:/usr/sbin/nologin\n";
    TempTree::make_writable(root);
    const ScopedEnvironment environment{{"HOME", utf8(root / "me")},
                                        {"XDG_CONFIG_HOME", utf8(root / "me/.config")}};
    const std::vector<std::string> folders = {
        ada,
        ada + "/.ssh",
        ada + "/.mozilla",
        ada + "/Documents",
        ada + "/x/cache",
        "/srv/home/vera",
        "/srv/home/vera/.cache",
        "/srv/service/cache",
        "/srv/other",
    };
    const auto output = test::run_with_own_mounts([&] {
        if (mount((root / "passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            !test::mount_tmpfs("/srv")) {
            return std::string("no mount");
        }
        for (const char* folder : {"/srv/home/vera/.cache", "/srv/service/cache", "/srv/other"}) {
            fs::create_directories(folder);
        }
        set_language("en");
        std::string seen;
        for (const std::string& folder : folders) {
            for (const TrustRules rules : BOTH_RULES) {
                seen += folder + " " + rules_name(rules) + ": " + judged(folder, rules) + "\n";
            }
        }
        return seen;
    });
    SKIP_WITHOUT_OWN_MOUNTS(output);
    const std::pair<std::string, std::string> verdicts[] = {
        {ada, protected_line(ada, ada)},
        {ada + "/.ssh", protected_line(ada + "/.ssh", ada + "/.ssh")},
        {ada + "/.mozilla", protected_line(ada + "/.mozilla", ada + "/.mozilla")},
        {ada + "/Documents", protected_line(ada + "/Documents", ada + "/Documents")},
        {ada + "/x/cache", "open"},
        {"/srv/home/vera", protected_line("/srv/home/vera", "/srv/home/vera")},
        {"/srv/home/vera/.cache", "open"},
        {"/srv/service/cache", system_line("/srv/service/cache", "/srv")},
        {"/srv/other", system_line("/srv/other", "/srv")},
    };
    std::string expected;
    for (const auto& [folder, verdict] : verdicts) {
        expected += folder + " user: " + verdict + "\n" + folder + " root: " + verdict + "\n";
    }
    EXPECT_EQ(*output, expected);
}

#endif

} // namespace
} // namespace tidora
