// The command-line program run in this process against a private state
// folder and category folders, its output caught.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/arguments.h"
#include "cli/report.h"
#include "core/clean_run_lock.h"
#include "core/messages.h"
#include "core/settings_file.h"
#include "core/size_text.h"
#include "core/state_folder.h"
#include "core/visible_text.h"
#include "engine/categories.h"
#include "engine/clock.h"
#include "platform/system_kind.h"
#include "tests/cli/cli_run.h"
#include "tests/engine/browser_trees.h"
#include "tests/platform/links.h"
#include "tests/runs/runs_test_support.h"

namespace tidora::cli {
namespace {

class CliTest : public ::testing::Test {
protected:
    testing::RunsEnvironment env;

    std::string read_log() const {
        std::ifstream in(env.log_file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Moves the engine's now forward, as files cannot be made older on every
// system (a file's change time follows the real clock).
struct EngineNow {
    explicit EngineNow(Clock::time_point at) {
        set_engine_clock([at] { return at; });
    }
    ~EngineNow() { set_engine_clock({}); }
};

// The catalogue's text of `key` up to its placeholder `placeholder`, for a
// line whose other placeholders depend on the system.
std::string text_before(std::string_view key, std::string_view placeholder) {
    const std::string text = t(key);
    return text.substr(0, text.find(placeholder));
}

std::set<std::string> existing_files(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.insert(entry.path().string());
    return files;
}

TEST_F(CliTest, ListNamesEveryCategoryWithTheFoldersItHasHere) {
    const Caught caught = run_cli({"list", "--json"});
    ASSERT_EQ(caught.status, EXIT_DONE) << caught.error;
    const auto document = nlohmann::json::parse(caught.output);
    const std::vector<Category> categories = build_categories(Elevation::standard);
    ASSERT_EQ(document["categories"].size(), categories.size());
    for (std::size_t i = 0; i < categories.size(); ++i) {
        EXPECT_EQ(document["categories"][i]["key"], categories[i].key);
        EXPECT_EQ(document["categories"][i]["folders"].size(), categories[i].folders.size());
    }
    EXPECT_EQ(document["categories"][0]["folders"][0], env.temp().string());

    const Caught text = run_cli({"list"});
    EXPECT_NE(text.output.find(env.temp().string()), std::string::npos) << text.output;
    EXPECT_TRUE(run_cli({"list", "-q"}).output.empty());
}

// The words around the table's columns speak the catalogue's language; the
// column names and outcomes stay English, as scripts read them.
TEST_F(CliTest, TheTextReportsSpeakTheCurrentLanguage) {
    struct Case {
        std::string_view language, every_bin, freed;
    };
    const Case cases[] = {
        {"de", "(der Papierkorb jedes Laufwerks)", "Freigegeben: 1.0 KB\n"},
        {"en", "(the recycle bin of every drive)", "Freed: 1.0 KB\n"},
    };
    const std::string before(CURRENT_LANG());
    const std::vector<Category> categories = build_categories(Elevation::standard);
    for (const Case& c : cases) {
        set_language(c.language);
        EXPECT_NE(list_text(categories).find(c.every_bin), std::string::npos) << c.language;
        const std::string cleaned = clean_text({}, 1024);
        EXPECT_TRUE(cleaned.ends_with(c.freed)) << cleaned;
    }
    set_language(before);
}

TEST_F(CliTest, ScanMeasuresTheChosenCategoriesAsTheWindowDoes) {
    test::write_file(env.temp() / "a.tmp", std::string(3000, 'a'));
    std::filesystem::create_directories(env.temp() / "sub");
    test::write_file(env.temp() / "sub" / "b.tmp", std::string(1000, 'b'));
    env.write_settings(
        R"({"threshold_yellow_mb": 0, "threshold_red_mb": 1, "keep_recent_hours": 0})");

    const Caught caught = run_cli({"scan", "--only", "user_temp,thumbnails", "--json"});
    ASSERT_EQ(caught.status, EXIT_DONE) << caught.error;
    const auto document = nlohmann::json::parse(caught.output);
    ASSERT_EQ(document["categories"].size(), 2u);
    EXPECT_EQ(document["categories"][0]["key"], "user_temp");
    EXPECT_EQ(document["categories"][0]["bytes"], 4000);
    EXPECT_EQ(document["categories"][0]["level"], "yellow");
    EXPECT_EQ(document["categories"][1]["key"], "thumbnails");

    // Without --only or --all, the saved selection: the shader cache is off.
    const auto saved = nlohmann::json::parse(run_cli({"scan", "--json"}).output);
    EXPECT_EQ(saved["categories"].size(), build_categories(Elevation::standard).size() - 1);
    const Caught text = run_cli({"scan", "--all"});
    EXPECT_NE(text.output.find("shader_cache"), std::string::npos);
}

TEST_F(CliTest, UsageErrorsGoToTheErrorStreamWithStatusTwo) {
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"scan", "--only", "no_such_key"},
          std::vector<std::string>{"sweep"}, std::vector<std::string>{}}) {
        const Caught caught = run_cli(line);
        EXPECT_EQ(caught.status, EXIT_USAGE);
        EXPECT_TRUE(caught.output.empty());
        EXPECT_EQ(std::count(caught.error.begin(), caught.error.end(), '\n'), 1) << caught.error;
    }
    const Caught help = run_cli({"--help"});
    EXPECT_EQ(help.status, EXIT_DONE);
    EXPECT_EQ(help.output, help_text());
}

// A tree of files of several ages, one of them excluded: the preview names
// exactly what the clean then deletes, and the clean counts it all, logs as
// the window does and adds to the saved counters, but not its options.
TEST_F(CliTest, CleanDeletesExactlyWhatThePreviewListed) {
    const Clock::time_point now = Clock::now() + std::chrono::hours(1000);
    const auto aged = [&](const fs::path& path, std::size_t bytes, std::chrono::hours age) {
        testing::write_file(path, bytes);
        fs::last_write_time(path, std::chrono::file_clock::from_sys(now - age));
    };
    aged(env.temp() / "old.tmp", 1000, std::chrono::hours(100));
    aged(env.temp() / "deep" / "er" / "old.log", 2000, std::chrono::hours(40));
    aged(env.temp() / "fresh" / "setup.msi", 4000, std::chrono::hours(30));
    aged(env.temp() / "fresh" / "now.tmp", 8000, std::chrono::hours(1));
    aged(env.temp() / "keep" / "mine.txt", 500, std::chrono::hours(500));
    // A FIFO a program listens on stays and is counted apart.
    const int specials = platform::IS_WINDOWS ? 0 : 1;
#ifndef _WIN32
    ASSERT_EQ(mkfifo((env.temp() / "app.fifo").c_str(), 0600), 0);
#endif
    env.write_settings(R"({"exclusions": [")" + (env.temp() / "keep").generic_string() +
                       R"("], "lifetime_freed": 7})");
    const EngineNow engine_now(now);

    const Caught preview =
        run_cli({"preview", "--only", "user_temp", "--older-than", "36h", "--json"});
    ASSERT_EQ(preview.status, EXIT_DONE) << preview.error;
    const auto listed = nlohmann::json::parse(preview.output);
    std::set<std::string> listed_paths;
    for (const auto& file : listed["files"])
        listed_paths.insert(fs::path(file["path"].get<std::string>()).string());
    EXPECT_EQ(listed_paths.size(), 2u) << preview.output;
    EXPECT_EQ(listed["categories"][0]["bytes"], 3000);
    EXPECT_EQ(listed["categories"][0]["kept_recent"], 2);
    EXPECT_EQ(listed["categories"][0]["kept_special"], specials);
    EXPECT_EQ(listed["categories"][0]["excluded"], 1);
    // The dry run is the preview; --largest keeps the largest.
    const auto largest =
        nlohmann::json::parse(run_cli({"clean", "--dry-run", "--only", "user_temp", "--older-than",
                                       "36h", "--largest", "1", "--json"})
                                  .output);
    ASSERT_EQ(largest["files"].size(), 1u);
    EXPECT_EQ(largest["files"][0]["bytes"], 2000);

    const std::set<std::string> before = existing_files(env.temp());
    const Caught clean = run_cli({"clean", "--only", "user_temp", "--older-than", "36h", "--json"});
    ASSERT_EQ(clean.status, EXIT_DONE) << clean.error;
    std::set<std::string> deleted;
    for (const std::string& path : before)
        if (!fs::exists(path))
            deleted.insert(path);
    EXPECT_EQ(deleted, listed_paths);
    EXPECT_FALSE(fs::exists(env.temp() / "deep")); // emptied folders go with their files
    EXPECT_TRUE(fs::exists(env.temp() / "fresh" / "setup.msi"));

    const auto summary = nlohmann::json::parse(clean.output);
    EXPECT_EQ(summary["freed"], 3000);
    const auto& row = summary["categories"][0];
    EXPECT_EQ(row["key"], "user_temp");
    EXPECT_EQ(row["outcome"], "cleaned");
    EXPECT_EQ(row["deleted"], 2);
    EXPECT_EQ(row["excluded"], 1);
    EXPECT_EQ(row["kept_recent"], 2);
    EXPECT_EQ(row["kept_special"], specials);
    const std::string counted =
        t("log_cleaned_files", {{"count", 2}, {"size", human_readable_size(std::uint64_t{3000})}}) +
        t("log_excluded_suffix", {{"count", 1}}) + t("log_kept_recent_suffix", {{"count", 2}}) +
        (specials ? t("log_kept_special_suffix", {{"count", 1}}) : "");
    EXPECT_NE(read_log().find(counted + (platform::IS_WINDOWS ? "\r\n" : "\n")), std::string::npos)
        << read_log();
    const Settings saved = env.read_settings();
    EXPECT_EQ(saved["lifetime_freed"], 3007);
    EXPECT_FALSE(saved.contains("keep_recent_hours")); // --older-than is for this run only
    EXPECT_FALSE(saved.contains("selected_categories"));
}

// The exit statuses of a clean besides 0 and 2, each with what it leaves.
TEST_F(CliTest, CleanTellsBusyRefusedAndStoppedApart) {
    env.write_settings(R"({"keep_recent_hours": 0})"); // the files are new
    testing::write_file(env.temp() / "a.tmp", 100);
    testing::write_file(env.temp() / "b.tmp", 100);
    testing::write_file(env.temp() / "c.tmp", 100);
    {
        std::optional<CleanRunLock> other = try_lock_clean_run(); // the window's run
        ASSERT_TRUE(other && other->holds_file());
        const Caught busy = run_cli({"clean", "--only", "user_temp"});
        EXPECT_EQ(busy.status, EXIT_BUSY);
        EXPECT_NE(busy.error.find(t("log_clean_busy")), std::string::npos) << busy.error;
        EXPECT_EQ(existing_files(env.temp()).size(), 3u);
    }

    const Caught stopped =
        run_cli({"clean", "--only", "user_temp,thumbnails", "--json"}, stopping_after(1));
    EXPECT_EQ(stopped.status, EXIT_INTERRUPTED) << stopped.error;
    EXPECT_EQ(existing_files(env.temp()).size(), 2u); // stopped at the next file
    const auto summary = nlohmann::json::parse(stopped.output);
    EXPECT_TRUE(summary["stopped"]);
    EXPECT_EQ(summary["categories"].size(), 1u); // the thumbnails were not reached
    EXPECT_EQ(summary["categories"][0]["outcome"], "stopped");
    EXPECT_EQ(env.read_settings()["lifetime_freed"], 100);
    EXPECT_NE(read_log().find(
                  t("log_clean_stopped", {{"size", human_readable_size(std::uint64_t{100})}})),
              std::string::npos)
        << read_log();

    // A TEMP that holds this program's own settings is never walked.
    const std::string temp = (env.root / "appdata").string();
    test::set_environment("TEMP", temp);
    for (const char* command : {"clean", "preview"}) {
        const Caught refused = run_cli({command, "--only", "user_temp"});
        EXPECT_EQ(refused.status, EXIT_REFUSED) << command;
        EXPECT_NE(refused.error.find(text_before("log_refused_protected", "{path}") + temp),
                  std::string::npos)
            << refused.error;
    }
    EXPECT_TRUE(fs::exists(env.settings_file()));
}

// A run whose counters cannot be written says so on the error stream and in
// the activity log, instead of losing them without a word.
TEST_F(CliTest, ACleanWhoseCountersCannotBeSavedSaysSo) {
    testing::write_file(env.temp() / "a.tmp", 100);
    env.write_settings(R"({"lifetime_freed": 7})");
    // The new file cannot be made: a folder stands at its name.
    use_predictable_temporary_names(true);
    const fs::path blocker = env.settings_file().parent_path() / "settings.json.tmp";
    fs::create_directory(blocker);
    const Caught cleaned = run_cli({"clean", "--only", "user_temp", "--older-than", "0"});
    use_predictable_temporary_names(false);
    fs::remove(blocker);
    EXPECT_EQ(cleaned.status, EXIT_DONE) << cleaned.error;
    EXPECT_TRUE(existing_files(env.temp()).empty());
    EXPECT_EQ(env.read_settings()["lifetime_freed"], 7);
    const std::string warning = unsaved_settings_warning();
    EXPECT_NE(cleaned.error.find(warning), std::string::npos) << cleaned.error;
    EXPECT_NE(read_log().find(warning), std::string::npos) << read_log();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A name holding a line break is one line of the activity log, never a
// second, made-up one.
TEST_F(CliTest, ALineBreakInANameGivesOneEscapedLogLine) {
    const std::string forged = "[01.01.2025 10:00:00] Cleanup finished. Total freed: 0 B";
    const std::string temp = (env.root / ("gone\n" + forged)).string();
    test::set_environment("TEMP", temp);
    const Caught clean = run_cli({"clean", "--only", "user_temp"});
    ASSERT_EQ(clean.status, EXIT_DONE) << clean.error;
    int named = 0;
    for (const std::string& line : lines_of(read_log())) {
        EXPECT_FALSE(line.starts_with("[01.01.2025")) << read_log();
        if (line.find(text_before("log_not_found", "{path}")) != std::string::npos) {
            ++named;
            EXPECT_TRUE(line.ends_with(t("log_not_found", {{"path", temp}}))) << line;
            EXPECT_TRUE(line.ends_with("gone␊" + forged)) << line;
        }
    }
    EXPECT_EQ(named, 1) << read_log();
}

// The browsers' caches are listed with the browser and profile each belongs
// to, found from the browser's own list of profiles.
TEST_F(CliTest, ListNamesTheBrowserAndProfileOfEachCache) {
    test::BrowserTree browsers(env.root);
    browsers.make_chrome();
    if (platform::IS_WINDOWS) {
        test::set_environment("LOCALAPPDATA", browsers.places.local_app_data);
        test::set_environment("APPDATA", browsers.places.roaming_app_data);
    }
    const std::string gpu_cache =
        test::BrowserTree::utf8(browsers.chrome_data / "Profile 1" / "GPUCache");

    const Caught json = run_cli({"list", "--json"});
    ASSERT_EQ(json.status, EXIT_DONE) << json.error;
    const auto listed = nlohmann::json::parse(json.output);
    const auto category =
        std::find_if(listed["categories"].begin(), listed["categories"].end(),
                     [](const nlohmann::json& row) { return row["key"] == "iecache"; });
    ASSERT_NE(category, listed["categories"].end());
    const auto& folders = (*category)["folders"];
    EXPECT_NE(std::find(folders.begin(), folders.end(), gpu_cache), folders.end()) << folders;
    EXPECT_EQ((*category)["folder_owners"][gpu_cache], "Google Chrome (Profile 1)");
    // Three caches of each of the two profiles there of three, and the browser's two.
    EXPECT_EQ((*category)["folder_owners"].size(), 8u);

    const Caught text = run_cli({"list"});
    EXPECT_NE(text.output.find(gpu_cache + "  (Google Chrome (Profile 1))\n"), std::string::npos)
        << text.output;
}

#ifndef _WIN32
// Windows takes no control character and no ill-formed UTF-16 through its file
// functions (wine cannot store a lone surrogate either), so these names are
// made where the file system takes any bytes. The Windows form of path_bytes
// is tested with the conversion itself (tests/core/visible_text_test.cpp).

std::string hex_of(const std::string& bytes) {
    std::string hex;
    for (unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Names that are not text, or that hold controls: the JSON preview gives
// each exactly (path_bytes where the path is not valid UTF-8), the text
// preview one line each with nothing raw, and the clean deletes them.
TEST_F(CliTest, NamesThatAreNotPlainTextAreListedExactlyAndDeleted) {
    env.write_settings(R"({"keep_recent_hours": 0})"); // the files are new
    const std::string folder = env.temp().string() + "/";
    struct Case {
        std::string name, shown;
        bool valid;
    };
    const Case cases[] = {
        {"bad\xff\xfe.tmp", "bad\xef\xbf\xbd\xef\xbf\xbd.tmp", false},
        {"two\nlines.tmp", "two␊lines.tmp", true},
        {"\x1b[31mred.tmp", "␛[31mred.tmp", true},
        {"photo\xe2\x80\xaegpj.exe", "photo<U+202E>gpj.exe", true},
    };
    for (const Case& c : cases)
        testing::write_file(folder + c.name, 10);

    const Caught json = run_cli({"preview", "--only", "user_temp", "--json"});
    ASSERT_EQ(json.status, EXIT_DONE) << json.error;
    const auto listed = nlohmann::json::parse(json.output);
    ASSERT_EQ(listed["files"].size(), std::size(cases)) << json.output;
    for (const Case& c : cases) {
        const std::string path = folder + c.name;
        const auto same = [&](const nlohmann::json& file) {
            return file.contains("path_bytes") ? file["path_bytes"] == hex_of(path)
                                               : file["path"] == path;
        };
        const auto file = std::find_if(listed["files"].begin(), listed["files"].end(), same);
        ASSERT_NE(file, listed["files"].end()) << c.shown << "\n" << json.output;
        EXPECT_EQ(file->contains("path_bytes"), !c.valid) << c.shown;
        if (!c.valid) {
            EXPECT_EQ((*file)["path"], folder + c.shown);
            EXPECT_TRUE(fs::exists(from_hex((*file)["path_bytes"]))); // a script can act on it
        }
    }

    const Caught text = run_cli({"preview", "--only", "user_temp"});
    ASSERT_EQ(text.status, EXIT_DONE) << text.error;
    EXPECT_EQ(text.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.output.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_TRUE(is_valid_utf8(text.output));
    for (const Case& c : cases) {
        int lines = 0;
        for (const std::string& line : lines_of(text.output))
            lines += line.ends_with(" " + folder + c.shown) ? 1 : 0;
        EXPECT_EQ(lines, 1) << c.shown << "\n" << text.output;
    }

    const Caught clean = run_cli({"clean", "--only", "user_temp", "--json"});
    ASSERT_EQ(clean.status, EXIT_DONE) << clean.error;
    EXPECT_EQ(nlohmann::json::parse(clean.output)["categories"][0]["deleted"], std::size(cases));
    EXPECT_TRUE(fs::is_empty(env.temp()));
}

// A warning that names a folder holding an escape sequence and a line break
// is one line on the error stream, and the terminal never gets the sequence.
TEST_F(CliTest, WarningsShowAFoldersControlsAsSymbols) {
    const fs::path odd = env.root / "x\x1b[31m\ny";
    fs::create_directories(odd);
    // The folder that holds this program's settings, reached through `odd`.
    test::set_environment("TEMP", (odd / ".." / "appdata").string());
    for (const char* command : {"preview", "clean"}) {
        const Caught refused = run_cli({command, "--only", "user_temp"});
        EXPECT_EQ(refused.status, EXIT_REFUSED) << command;
        EXPECT_EQ(refused.error.find('\x1b'), std::string::npos) << refused.error;
        const std::vector<std::string> lines = lines_of(refused.error);
        ASSERT_EQ(lines.size(), 1u) << refused.error;
        EXPECT_NE(lines[0].find("Refused: " + env.root.string() + "/x␛[31m␊y/../appdata"),
                  std::string::npos)
            << lines[0];
        EXPECT_EQ(lines[0], t("log_refused_protected",
                              {{"path", (odd / ".." / "appdata").string()},
                               {"place", (env.root / "appdata" / "Tidora").string()}}));
    }
    EXPECT_EQ(read_log().find('\x1b'), std::string::npos);
}

// A folder from the environment may be any bytes too: list gives it as
// valid JSON and as one line of text.
TEST_F(CliTest, ListGivesAnOddFolderAsValidText) {
    const std::string odd = env.root.string() + "/t\xff\nmp";
    test::set_environment("TEMP", odd);
    const Caught json = run_cli({"list", "--json"});
    ASSERT_EQ(json.status, EXIT_DONE) << json.error;
    const auto listed = nlohmann::json::parse(json.output);
    EXPECT_EQ(listed["categories"][0]["folders"][0], env.root.string() + "/t\xef\xbf\xbd\nmp");
    const Caught text = run_cli({"list"});
    EXPECT_NE(text.output.find(env.root.string() + "/t\xef\xbf\xbd␊mp\n"), std::string::npos)
        << text.output;
}
#endif

#ifndef _WIN32

// A user id no account of this system has.
constexpr uid_t OTHER_USER = 54321;

// Without its lock no clean runs: whatever stands at clean_run.lock that is
// not a regular file of the user's own with one name refuses the clean with
// status 1 and a line naming the file, and nothing is deleted or logged.
TEST_F(CliTest, ALockFileThatIsNotTheUsersOwnRefusesTheClean) {
    env.write_settings(R"({"keep_recent_hours": 0})"); // the files are new
    const fs::path lock = env.root / "appdata" / "Tidora" / "clean_run.lock";
    const fs::path target = env.root / "target.txt";
    struct Case {
        const char* name;
        std::function<bool()> plant;
    };
    const std::vector<Case> cases = {
        {"pipe", [&] { return mkfifo(lock.c_str(), 0600) == 0; }},
        {"link",
         [&] {
             std::error_code error;
             fs::create_symlink(target, lock, error);
             return !error;
         }},
        {"hard link",
         [&] {
             std::error_code error;
             fs::create_hard_link(target, lock, error);
             return !error;
         }},
        {"another user's file",
         [&] {
             if (geteuid() != 0) {
                 EXPECT_EQ(std::getenv("CI"), nullptr) << "CI runs the tests as root";
                 return false;
             }
             test::write_file(lock, "");
             return lchown(lock.c_str(), OTHER_USER, 0) == 0;
         }},
    };
    testing::write_file(env.temp() / "a.tmp", 100);
    testing::write_file(target, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(lock, ignored);
        if (!c.plant())
            GTEST_SKIP() << c.name << " cannot be made here";
        const Caught refused = run_cli({"clean", "--only", "user_temp"});
        EXPECT_EQ(refused.status, EXIT_FAILED);
        EXPECT_EQ(std::count(refused.error.begin(), refused.error.end(), '\n'), 1) << refused.error;
        EXPECT_NE(refused.error.find(lock.string()), std::string::npos) << refused.error;
        EXPECT_TRUE(fs::exists(env.temp() / "a.tmp"));
        EXPECT_EQ(fs::file_size(target), 10u);
        EXPECT_EQ(read_log(), "");
    }
    fs::remove(lock);
    EXPECT_EQ(run_cli({"clean", "--only", "user_temp"}).status, EXIT_DONE);
    EXPECT_FALSE(fs::exists(env.temp() / "a.tmp"));
}

// Root with APPDATA in another user's folder (sudo -E): the settings stay in
// memory, one line says so, the commands still work, and nothing is written
// into that folder.
TEST_F(CliTest, RootWithAnotherUsersStateFolderKeepsItsSettingsInMemory) {
    if (geteuid() != 0) {
        EXPECT_EQ(std::getenv("CI"), nullptr) << "CI runs the tests as root";
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const fs::path appdata = env.root / "appdata";
    fs::remove_all(appdata / "Tidora");
    ASSERT_EQ(lchown(appdata.c_str(), OTHER_USER, 0), 0);
    reload_state_folder(StateFolderMode::superuser);
    testing::write_file(env.temp() / "a.tmp", 100);

    // No settings file can be read here: the file is new, and none is kept for its age.
    const Caught scan = run_cli({"scan", "--only", "user_temp", "--older-than", "0"});
    EXPECT_EQ(scan.status, EXIT_DONE);
    EXPECT_EQ(scan.error, refused_state_folder_warning() + "\n");
    EXPECT_NE(scan.error.find((appdata / "Tidora").string()), std::string::npos);
    const Caught clean = run_cli({"clean", "--only", "user_temp", "--older-than", "0"});
    EXPECT_EQ(clean.status, EXIT_DONE) << clean.error;
    EXPECT_FALSE(fs::exists(env.temp() / "a.tmp"));
    EXPECT_TRUE(fs::is_empty(appdata));
}

#endif

// The settings file holds an exclusion spelt through a link to the temporary
// folder, a relative one and one with a variable that is not set. The first
// keeps its folder in the preview and the clean; the other two are named in
// one line on the error stream of each command, and once in the activity log.
TEST_F(CliTest, ExclusionsThatCanNeverMatchAreNamedOnceAndOneThroughALinkKeepsItsFolder) {
    const std::optional<std::string> saved = test::environment("TIDORA_TEST_UNSET");
    test::restore_environment("TIDORA_TEST_UNSET", std::nullopt);
    testing::write_file(env.temp() / "a.tmp", 100);
    testing::write_file(env.temp() / "keep" / "inside.txt", 200);
    fs::create_directories(env.root / "home");
    ASSERT_TRUE(test::make_link(env.temp(), env.root / "home" / "temp_link", true));
    const std::string unset =
        (env.root / (platform::IS_WINDOWS ? "%TIDORA_TEST_UNSET%" : "$TIDORA_TEST_UNSET") / "keep")
            .string();
    env.write_settings(nlohmann::json{
        {"exclusions", {(env.root / "home" / "temp_link" / "keep").string(), "keep", unset}},
        {"keep_recent_hours",
         0}}.dump());
    const std::string line =
        t("log_exclusions_unusable", {{"paths", "\"keep\", \"" + unset + "\""}}) + "\n";

    const Caught preview = run_cli({"preview", "--only", "user_temp", "--json"});
    EXPECT_EQ(preview.status, EXIT_DONE);
    EXPECT_EQ(preview.error, line);
    const auto listed = nlohmann::json::parse(preview.output);
    ASSERT_EQ(listed["files"].size(), 1u) << preview.output;
    EXPECT_EQ(fs::path(listed["files"][0]["path"].get<std::string>()).filename(), "a.tmp");
    EXPECT_EQ(listed["categories"][0]["excluded"], 1);

    const Caught scan = run_cli({"scan", "--only", "user_temp", "--json"});
    EXPECT_EQ(scan.error, line);
    EXPECT_EQ(nlohmann::json::parse(scan.output)["categories"][0]["bytes"], 100);

    const Caught clean = run_cli({"clean", "--only", "user_temp", "--json"});
    EXPECT_EQ(clean.status, EXIT_DONE);
    EXPECT_EQ(clean.error, line);
    const std::string log = read_log();
    const std::string logged = line.substr(0, line.size() - 1);
    EXPECT_NE(log.find(logged), std::string::npos) << log;
    EXPECT_EQ(log.find(logged), log.rfind(logged)) << log;
    EXPECT_FALSE(fs::exists(env.temp() / "a.tmp"));
    EXPECT_EQ(fs::file_size(env.temp() / "keep" / "inside.txt"), 200u);

    test::remove_without_following(env.root / "home");
    test::restore_environment("TIDORA_TEST_UNSET", saved);
}

} // namespace
} // namespace tidora::cli
