// The command-line program run in this process against a private state
// folder and category folders, its output caught.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/arguments.h"
#include "engine/categories.h"
#include "tests/runs/runs_test_support.h"

namespace tidora::cli {
namespace {

struct Caught {
    std::string output, error;
    int status = -1;
};

Caught run_cli(const std::vector<std::string>& arguments) {
    Caught caught;
    Console console{[&](std::string_view text) { caught.output += text; },
                    [&](std::string_view text) { caught.error += text; }, false};
    // A standard user's catalogue, whose folders this environment names; wine
    // would always answer "administrator".
    caught.status = run(arguments, console, false);
    return caught;
}

class CliTest : public ::testing::Test {
protected:
    testing::RunsEnvironment env;
};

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

} // namespace
} // namespace tidora::cli
