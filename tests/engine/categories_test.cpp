/*
 * Checks how references in path templates are replaced and which cleaning categories result from
 * them. Tests that depend on variables set them through ScopedEnvironment before they call expand
 * or build_categories, then compare the folders of a category, picked by its key, with the
 * expected paths. The same tests run on every system, and the expected text changes where Windows
 * treats a reference differently. One table, CATALOGUE, holds the expected order and flags for
 * both the categories and the key and selection lists made from them. Elevated and standard builds
 * are compared to show which of them may follow the environment.
 */
#include "engine/categories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/system_kind.h"
#include "tests/engine/test_environment.h"

namespace tidora {
namespace {

// Chooses between expected values at run time, so both variants are compiled on every system.
constexpr bool WIN = platform::IS_WINDOWS;

using test::ScopedEnvironment;

// One template with its result on each kind of system. The two results differ only for references
// of the form %NAME%, which are replaced on Windows alone.
struct ExpandCase {
    const char* input;
    const char* posix;
    const char* windows;
};

TEST(ExpandTest, ReplacesSetReferencesAndKeepsTheRestAsWritten) {
    // An entry without a value stands for a variable that isn't set. Both HOME and USERPROFILE are
    // given because the system decides which one matters, and they must be in place before
    // home_folder is asked.
    const ScopedEnvironment environment{{"TIDORA_A", "/va"},
                                        {"TIDORA_REF", "$TIDORA_A%TIDORA_A%"},
                                        {"TIDORA_UNSET", std::nullopt},
                                        {"HOME", "/home/max"},
                                        {"USERPROFILE", "C:\\Users\\max"}};
    const std::string home = platform::home_folder();
    // Replaced text isn't searched again: $TIDORA_REF gives "$TIDORA_A%TIDORA_A%" and stops there.
    // A name ends at the first character that can't belong to it, so "x$TIDORA_A-y" becomes
    // "x/va-y". In "%TIDORA_UNSET%TIDORA_A%" the second percent sign closes the unset reference
    // and doesn't open another, so even Windows keeps the whole text. Names between percent signs
    // ignore case there.
    const ExpandCase cases[] = {
        {"$TIDORA_A/b", "/va/b", "/va/b"},
        {"${TIDORA_A}c", "/vac", "/vac"},
        {"x$TIDORA_A-y", "x/va-y", "x/va-y"},
        {"$TIDORA_UNSET/x", "$TIDORA_UNSET/x", "$TIDORA_UNSET/x"},
        {"${TIDORA_UNSET}/x", "${TIDORA_UNSET}/x", "${TIDORA_UNSET}/x"},
        {"$/${}/${TIDORA_A", "$/${}/${TIDORA_A", "$/${}/${TIDORA_A"},
        {"$TIDORA_REF", "$TIDORA_A%TIDORA_A%", "$TIDORA_A%TIDORA_A%"},
        {"%TIDORA_A%\\x", "%TIDORA_A%\\x", "/va\\x"},
        {"%tidora_a%", "%tidora_a%", "/va"},
        {"%TIDORA_UNSET%\\x", "%TIDORA_UNSET%\\x", "%TIDORA_UNSET%\\x"},
        {"100% %% 5%", "100% %% 5%", "100% %% 5%"},
        {"%TIDORA_UNSET%TIDORA_A%", "%TIDORA_UNSET%TIDORA_A%", "%TIDORA_UNSET%TIDORA_A%"},
        {"a~/b", "a~/b", "a~/b"},
        {"~other/x", "~other/x", "~other/x"},
    };
    for (const ExpandCase& c : cases) {
        EXPECT_EQ(expand(c.input), WIN ? c.windows : c.posix) << "template: " << c.input;
    }
    // The home folder is filled in for "~" alone or before a slash at the start. The table holds
    // the opposite cases, "a~/b" and "~other/x", which stay as they are.
    EXPECT_EQ(expand("~"), home);
    EXPECT_EQ(expand("~/cache"), home + "/cache");
}

// The last two flags default to true, so only a category that departs from this has to spell them
// out.
struct ExpectedCategory {
    const char* key;
    const char* label_key;
    bool admin;
    CategoryAction action;
    bool selected_by_default = true;
    bool counts_in_total = true;
};

constexpr CategoryAction FOLDERS = CategoryAction::clean_folders;

// The position of a row counts: the tests compare it with the category at the same index. A
// category added to build_categories needs its row at the same place here.
constexpr ExpectedCategory CATALOGUE[] = {
    {"user_temp", "cat_user_temp", false, FOLDERS},
    {"win_temp", "cat_win_temp", true, FOLDERS},
    {"prefetch", "cat_prefetch", true, FOLDERS},
    {"recycle_bin", "cat_recycle_bin", false, CategoryAction::empty_recycle_bin},
    {"thumbnails", "cat_thumbnails", false, FOLDERS},
    {"wer", "cat_wer", false, FOLDERS},
    {"crashdumps", "cat_crashdumps", false, FOLDERS},
    {"iecache", "cat_iecache", false, FOLDERS},
    {"win_update", "cat_win_update", true, FOLDERS},
    {"app_caches", "cat_app_caches", false, FOLDERS},
    // Rebuilt slowly once cleaned: chosen only on purpose, and left out of
    // the verdict.
    {"shader_cache", "cat_shader_cache", false, FOLDERS, false, false},
};

TEST(BuildCategoriesTest, HoldsTheElevenCategoriesInOrder) {
    const std::vector<Category> categories = build_categories();
    // Must end the test on a mismatch, because the loop uses the index of a category to read
    // CATALOGUE.
    ASSERT_EQ(categories.size(), std::size(CATALOGUE));
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const Category& category = categories[i];
        SCOPED_TRACE(category.key);
        EXPECT_EQ(category.key, CATALOGUE[i].key);
        EXPECT_EQ(category.label_key, CATALOGUE[i].label_key);
        EXPECT_EQ(category.admin, CATALOGUE[i].admin);
        EXPECT_EQ(category.action, CATALOGUE[i].action);
        // The recycle bin is emptied by an action of its own, so it is the one category without
        // folders.
        EXPECT_EQ(category.folders.empty(), category.key == "recycle_bin");
        EXPECT_EQ(category.note.has_value(), category.key == "shader_cache");
        EXPECT_EQ(category.selected_by_default, CATALOGUE[i].selected_by_default);
        EXPECT_EQ(category.counts_in_total, CATALOGUE[i].counts_in_total);
        for (const CategoryFolder& folder : category.folders) {
            // Owner and in_use are filled for browser caches. A folder of the fixed catalogue
            // belongs to no program that would have to be asked first.
            EXPECT_EQ(folder.owner, "") << folder.path;
            EXPECT_FALSE(folder.in_use) << folder.path;
        }
    }
    // Ends the test when the note is missing, since the lines below read through the optional.
    ASSERT_TRUE(categories.back().note.has_value());
    EXPECT_EQ(categories.back().note->text_key, "note_shader_rebuild");
    EXPECT_EQ(categories.back().note->log_key, "log_shader_note");
    // The window shows it in the theme's yellow.
    EXPECT_EQ(categories.back().note->level, Level::yellow);
}

// An unknown key gives an empty list, so a renamed category shows up as a failed comparison.
std::vector<std::string> paths_of(const std::vector<Category>& categories, const std::string& key) {
    std::vector<std::string> paths;
    for (const Category& category : categories) {
        if (category.key == key) {
            for (const CategoryFolder& folder : category.folders)
                paths.push_back(folder.path);
        }
    }
    return paths;
}

TEST(BuildCategoriesTest, ResolvesEveryFolderFromTheEnvironment) {
    const ScopedEnvironment environment{
        {"WINDIR", "W:\\Win"}, {"TEMP", "T"}, {"LOCALAPPDATA", "L"}, {"APPDATA", "R"}};
    // Elevation is passed on purpose, so that the result doesn't depend on the rights the tests
    // run with.
    const std::vector<Category> categories = build_categories(Elevation::standard);
    // Two kinds of paths are expected. Those below the Windows folder are joined with the system's
    // separator, while the rest are templates with backslashes. Off Windows this gives
    // "W:\Win/Temp" beside "%LOCALAPPDATA%\CrashDumps".
    const char s = platform::PATH_SEPARATOR;
    const std::string w = "W:\\Win";
    // Off Windows the reference stays in the path although the variable is set, as in the expand
    // cases above. WINDIR and TEMP are used on every system.
    const std::string local = WIN ? "L" : "%LOCALAPPDATA%";
    const std::string roaming = WIN ? "R" : "%APPDATA%";

    using Paths = std::vector<std::string>;
    EXPECT_EQ(paths_of(categories, "user_temp"), Paths{"T"});
    EXPECT_EQ(paths_of(categories, "win_temp"), Paths{w + s + "Temp"});
    EXPECT_EQ(paths_of(categories, "prefetch"), Paths{w + s + "Prefetch"});
    EXPECT_EQ(paths_of(categories, "thumbnails"), Paths{local + "\\Microsoft\\Windows\\Explorer"});
    // The extra parentheses are needed because the macro would otherwise take the commas inside
    // the braces as separators between its arguments.
    EXPECT_EQ(paths_of(categories, "wer"),
              (Paths{local + "\\Microsoft\\Windows\\WER",
                     w + s + "System32" + s + "config" + s + "systemprofile" + s + "AppData" + s +
                         "Local" + s + "Microsoft" + s + "Windows" + s + "WER"}));
    EXPECT_EQ(paths_of(categories, "crashdumps"), Paths{local + "\\CrashDumps"});
    EXPECT_EQ(paths_of(categories, "iecache"), Paths{local + "\\Microsoft\\Windows\\INetCache"});
    EXPECT_EQ(
        paths_of(categories, "win_update"),
        (Paths{w + s + "SoftwareDistribution" + s + "Download",
               w + s + "ServiceProfiles" + s + "NetworkService" + s + "AppData" + s + "Local" + s +
                   "Microsoft" + s + "Windows" + s + "DeliveryOptimization" + s + "Cache"}));
    EXPECT_EQ(paths_of(categories, "app_caches"),
              (Paths{roaming + "\\discord\\Cache", roaming + "\\discord\\Code Cache",
                     roaming + "\\discord\\GPUCache", roaming + "\\discordptb\\Cache",
                     roaming + "\\discordcanary\\Cache", roaming + "\\Spotify\\Storage",
                     roaming + "\\Spotify\\Data", local + "\\Spotify\\Storage",
                     roaming + "\\Adobe\\Common\\Media Cache Files",
                     roaming + "\\Adobe\\Common\\Media Cache",
                     local + "\\Adobe\\Common\\Media Cache Files", roaming + "\\Slack\\Cache",
                     roaming + "\\Slack\\Code Cache", roaming + "\\Microsoft\\Teams\\Cache",
                     local + "\\Microsoft\\TeamsCache"}));
    EXPECT_EQ(
        paths_of(categories, "shader_cache"),
        (Paths{local + "\\D3DSCache", local + "\\NVIDIA\\DXCache", local + "\\NVIDIA\\GLCache",
               local + "\\AMD\\DxCache", local + "\\AMD\\DxcCache"}));
}

// A missing WINDIR is replaced by a fixed folder, while a missing TEMP or APPDATA leaves its
// reference in the path as written.
TEST(BuildCategoriesTest, FallsBackWhereVariablesAreMissing) {
    const ScopedEnvironment environment{
        {"WINDIR", std::nullopt}, {"TEMP", std::nullopt}, {"APPDATA", std::nullopt}};
    const std::vector<Category> categories = build_categories(Elevation::standard);
    const std::string s(1, platform::PATH_SEPARATOR);
    EXPECT_EQ(paths_of(categories, "user_temp"), std::vector<std::string>{"%TEMP%"});
    EXPECT_EQ(paths_of(categories, "win_temp"),
              std::vector<std::string>{"C:\\Windows" + s + "Temp"});
    // Index 11 is the twelfth folder in the list of the test above. A folder added or removed
    // before it moves the index.
    EXPECT_EQ(paths_of(categories, "app_caches").at(11), "%APPDATA%\\Slack\\Cache");
}

// The value of TEMP is itself treated as a template, so a reference inside it is replaced. This
// differs from a value that expand puts in, which is left alone. Each system gets the form of
// reference it understands.
TEST(BuildCategoriesTest, ExpandsReferencesInsideTemp) {
    const ScopedEnvironment environment{{"TIDORA_BASE", "/base"},
                                        {"TEMP", WIN ? "%TIDORA_BASE%\\t" : "${TIDORA_BASE}/t"}};
    EXPECT_EQ(paths_of(build_categories(Elevation::standard), "user_temp"),
              std::vector<std::string>{WIN ? "/base\\t" : "/base/t"});
}

// Elevated, the environment names no folder: a user's TEMP or LOCALAPPDATA in
// the registry environment reaches an elevated process of the same user.
TEST(BuildCategoriesTest, ElevatedTakesEveryFolderFromTheSystem) {
    // All four variables carry the same recognisable folder, so one search for "Program Files"
    // shows whether any of them reached a path.
    const ScopedEnvironment environment{{"WINDIR", "C:\\Program Files"},
                                        {"TEMP", "C:\\Program Files"},
                                        {"LOCALAPPDATA", "C:\\Program Files"},
                                        {"APPDATA", "C:\\Program Files"}};
    const std::vector<Category> elevated = build_categories(Elevation::elevated);
    // Serves as the counterpart: user_temp must contain the folder when not elevated, which proves
    // that the variables were in effect and that their absence from the elevated paths means
    // something.
    const std::vector<Category> standard = build_categories(Elevation::standard);
    ASSERT_EQ(elevated.size(), standard.size());
    for (const Category& category : elevated) {
        for (const CategoryFolder& folder : category.folders) {
            EXPECT_EQ(folder.path.find("Program Files"), std::string::npos)
                << category.key << ": " << folder.path;
        }
    }
    EXPECT_EQ(paths_of(standard, "user_temp"), std::vector<std::string>{"C:\\Program Files"});

    using platform::KnownFolder;
    // Asks the system for the folders, not the environment, so the variables set above don't
    // change the expected values.
    const auto local = platform::known_folder(KnownFolder::local_app_data);
    const auto roaming = platform::known_folder(KnownFolder::roaming_app_data);
    const std::string windows =
        platform::known_folder(KnownFolder::windows).value_or("C:\\Windows");
    const char s = platform::PATH_SEPARATOR;
    // Off Windows the system has none of these folders, so the templates stay.
    EXPECT_EQ(paths_of(elevated, "user_temp"),
              std::vector<std::string>{local ? *local + s + "Temp" : "%LOCALAPPDATA%\\Temp"});
    EXPECT_EQ(paths_of(elevated, "win_temp"), std::vector<std::string>{windows + s + "Temp"});
    EXPECT_EQ(paths_of(elevated, "crashdumps"),
              std::vector<std::string>{local.value_or("%LOCALAPPDATA%") + "\\CrashDumps"});
    EXPECT_EQ(paths_of(elevated, "app_caches").front(),
              roaming.value_or("%APPDATA%") + "\\discord\\Cache");
    // Guards the fallbacks used above: if Windows failed to name a folder, the comparisons could
    // still pass with the template text, and this would reveal it.
    EXPECT_EQ(platform::IS_WINDOWS, local.has_value());
    EXPECT_EQ(platform::IS_WINDOWS, roaming.has_value());
}

// The rule of administrator rights, one place for every run and front.
TEST(BuildCategoriesTest, OnlyAnAdministratorCategoryNeedsTheRightsAndOnlyWithout) {
    // The second argument tells whether the rights are already there. Without them the answer
    // follows the category's admin flag, with them it is false for every category.
    for (const Category& category : build_categories()) {
        SCOPED_TRACE(category.key);
        EXPECT_EQ(needs_administrator(category, false), category.admin);
        EXPECT_FALSE(needs_administrator(category, true));
    }
}

// What a first start selects, and what check_keys knows, in catalogue order.
TEST(BuildCategoriesTest, KeysAndDefaultSelectionFollowTheCatalogue) {
    const std::vector<Category> categories = build_categories();
    const std::vector<std::string> keys = keys_of(categories);
    // The selection lists every category with its state, not just the chosen ones, so shader_cache
    // is present as the last entry with false.
    const std::vector<std::pair<std::string, bool>> selection = default_selection(categories);
    ASSERT_EQ(keys.size(), std::size(CATALOGUE));
    ASSERT_EQ(selection.size(), std::size(CATALOGUE));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], CATALOGUE[i].key);
        // The key is turned into a std::string so that the pair has the same type as the entries
        // of the selection.
        EXPECT_EQ(selection[i],
                  std::pair(std::string(CATALOGUE[i].key), CATALOGUE[i].selected_by_default));
    }
}

} // namespace
} // namespace tidora
