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
        cases.push_back({"/usr/share", false});
        cases.push_back({"/var/tmp", false});
    }
    return cases;
}

TEST(ProtectedPlacesTest, SystemPlacesAreRefusedAndTheirSubfoldersAcceptedInBothModes) {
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
    ASSERT_EQ(standard.front().paths, std::vector<std::string>{setting.home()});
    const std::pair<const char*, std::string> languages[] = {
        {"en", "  Refused: " + setting.home() + " is or contains the protected folder " +
                   setting.home() + "; nothing is deleted there."},
        {"de", "  Abgelehnt: " + setting.home() + " ist oder enthält den geschützten Ordner " +
                   setting.home() + "; dort wird nichts gelöscht."},
    };
    for (const auto& [language, line] : languages) {
        set_language(language);
        LogRecorder log;
        const CleanResult r = clean_folder_contents(standard.front().paths.front(), log.callback(),
                                                    {}, Elevation::standard);
        EXPECT_EQ(r.deleted + r.skipped + r.freed + r.excluded, 0u);
        EXPECT_EQ(log.lines, (decltype(log.lines){{line, "warn"}}));
    }
    set_language("de");
    EXPECT_EQ(folder_size_and_count(setting.home(), -1.0, {}, Elevation::standard).bytes, 0u);

    // Elevated, TEMP names no folder at all; the profile stays refused.
    const std::vector<Category> elevated = build_categories(Elevation::elevated);
    EXPECT_NE(elevated.front().paths, std::vector<std::string>{setting.home()});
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
// them differ; a standard run follows it as before.
TEST(StartFolderTest, ALinkOnTheWayIsRefusedOnlyWhenElevated) {
    struct LinkCase {
        const char* relative;
        Elevation elevation;
        bool refused;
    };
    const LinkCase cases[] = {
        {"link/sub", Elevation::elevated, true},  {"link/sub", Elevation::standard, false},
        {"link", Elevation::elevated, true},      {"link", Elevation::standard, false},
        {"real/sub", Elevation::elevated, false}, {"real/x/../sub", Elevation::elevated, false},
    };
    set_language("en");
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(std::string(c.relative) + " " + mode_name(c.elevation));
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

#endif

} // namespace
} // namespace tidora
