// The command-line program run in this process against a private state
// folder and category folders, its output caught.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <nlohmann/json.hpp>

#include "cli/arguments.h"
#include "core/clean_run_lock.h"
#include "engine/categories.h"
#include "engine/clock.h"
#include "platform/platform.h"
#include "tests/runs/runs_test_support.h"

namespace tidora::cli {
namespace {

struct Caught {
    std::string output, error;
    int status = -1;
};

// `stop_after` files, the run is asked to stop, as Ctrl+C asks it.
Caught run_cli(const std::vector<std::string>& arguments,
               std::optional<int> stop_after = std::nullopt) {
    Caught caught;
    int asked = 0;
    Console console{[&](std::string_view text) { caught.output += text; },
                    [&](std::string_view text) { caught.error += text; },
                    false,
                    [&] { return stop_after && asked++ >= *stop_after; },
                    {}};
    // A standard user's catalogue, whose folders this environment names; wine
    // would always answer "administrator".
    caught.status = run(arguments, console, false);
    return caught;
}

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
        _set_engine_clock([at] { return at; });
    }
    ~EngineNow() { _set_engine_clock({}); }
};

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
        EXPECT_EQ(document["categories"][i]["folders"].size(), categories[i].paths.size());
    }
    EXPECT_EQ(document["categories"][0]["folders"][0], env.temp().string());

    const Caught text = run_cli({"list"});
    EXPECT_NE(text.output.find(env.temp().string()), std::string::npos) << text.output;
    EXPECT_TRUE(run_cli({"list", "-q"}).output.empty());
}

TEST_F(CliTest, ScanMeasuresTheChosenCategoriesAsTheWindowDoes) {
    test::write_file(env.temp() / "a.tmp", std::string(3000, 'a'));
    std::filesystem::create_directories(env.temp() / "sub");
    test::write_file(env.temp() / "sub" / "b.tmp", std::string(1000, 'b'));
    env.write_settings(R"({"threshold_yellow_mb": 0, "threshold_red_mb": 1})");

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
    EXPECT_NE(
        read_log().find("2 file(s) deleted, 2.9 KB freed, 1 excluded, 2 kept as recent" +
                        std::string(specials ? ", 1 left in place (sockets, FIFOs, devices)" : "") +
                        "\n"),
        std::string::npos)
        << read_log();
    const Settings saved = env.read_settings();
    EXPECT_EQ(saved["lifetime_freed"], 3007);
    EXPECT_FALSE(saved.contains("keep_recent_hours")); // --older-than is for this run only
    EXPECT_FALSE(saved.contains("selected_categories"));
}

// The exit statuses of a clean besides 0 and 2, each with what it leaves.
TEST_F(CliTest, CleanTellsBusyRefusedAndStoppedApart) {
    testing::write_file(env.temp() / "a.tmp", 100);
    testing::write_file(env.temp() / "b.tmp", 100);
    testing::write_file(env.temp() / "c.tmp", 100);
    {
        std::optional<CleanRunLock> other = try_lock_clean_run(); // the window's run
        ASSERT_TRUE(other && other->holds_file());
        const Caught busy = run_cli({"clean", "--only", "user_temp"});
        EXPECT_EQ(busy.status, EXIT_BUSY);
        EXPECT_NE(busy.error.find("Another cleanup is already running"), std::string::npos);
        EXPECT_EQ(existing_files(env.temp()).size(), 3u);
    }

    const Caught stopped = run_cli({"clean", "--only", "user_temp,thumbnails", "--json"}, 1);
    EXPECT_EQ(stopped.status, EXIT_INTERRUPTED) << stopped.error;
    EXPECT_EQ(existing_files(env.temp()).size(), 2u); // stopped at the next file
    const auto summary = nlohmann::json::parse(stopped.output);
    EXPECT_TRUE(summary["stopped"]);
    EXPECT_EQ(summary["categories"].size(), 1u); // the thumbnails were not reached
    EXPECT_EQ(summary["categories"][0]["outcome"], "stopped");
    EXPECT_EQ(env.read_settings()["lifetime_freed"], 100);
    EXPECT_NE(read_log().find("Cleanup stopped on request. Freed until then: 100 B"),
              std::string::npos)
        << read_log();

    // A TEMP that holds this program's own settings is never walked.
    test::set_environment("TEMP", (env.root / "appdata").string());
    for (const char* command : {"clean", "preview"}) {
        const Caught refused = run_cli({command, "--only", "user_temp"});
        EXPECT_EQ(refused.status, EXIT_REFUSED) << command;
        EXPECT_NE(refused.error.find("Refused:"), std::string::npos) << refused.error;
    }
    EXPECT_TRUE(fs::exists(env.settings_file()));
}

} // namespace
} // namespace tidora::cli
