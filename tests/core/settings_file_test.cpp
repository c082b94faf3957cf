/*
 * Checks where the state folder lies and how the settings file in it is read, kept aside, written
 * and merged. The folder tests change the environment and then call reload_state_folder, which
 * settles the paths anew. Most file tests put text straight into CONFIG_FILE() and go through the
 * load and save functions. The counter tests work one level higher, on a SettingsModel: a save
 * returns a SettingsSave, whose model has to be carried into the next save because it holds what
 * is still unwritten.
 */
#include "core/settings_file.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/settings_model.h"
#include "core/settings_store.h"
#include "core/state_folder.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/system_kind.h"
#include "test_folder.h"
#include "tests/platform/windows_test_support.h"

namespace tidora {
namespace {

using test::read_file;
using test::write_file;

class StateFolder : public test::StateFolderTest {};
class SettingsFile : public test::StateFolderTest {};

TEST_F(StateFolder, IsCreatedWithItsParentsUnderAppData) {
    test::set_environment("APPDATA", (root_ / "missing" / "parents").string());
    // The changed variable takes effect through this call, which must also create the whole path
    // and not just its last folder.
    reload_state_folder(StateFolderMode::standard);
    EXPECT_EQ(state_folder(), root_ / "missing" / "parents" / "Tidora");
    EXPECT_TRUE(std::filesystem::is_directory(state_folder()));
    EXPECT_EQ(CONFIG_FILE(), state_folder() / "settings.json");
    EXPECT_EQ(LOG_FILE(), state_folder() / "cleaner_log.txt");
    EXPECT_EQ(CRASH_LOG_FILE(), state_folder() / "crash_log.txt");
}

TEST_F(StateFolder, EmptyAppDataMeansTheHomeFolder) {
    // The variable that names the home folder differs between Windows and other systems.
    const char* home_variable = platform::IS_WINDOWS ? "USERPROFILE" : "HOME";
    auto saved_home = test::environment(home_variable);
    std::filesystem::create_directories(root_ / "home");
    test::set_environment(home_variable, (root_ / "home").string());
    test::set_environment("APPDATA", "");
    reload_state_folder(StateFolderMode::standard);
    // The folder was settled by the reload, so the variable can go back before the checks, and a
    // failed check cannot leave it changed.
    test::restore_environment(home_variable, saved_home);

    EXPECT_EQ(state_folder(), root_ / "home" / "Tidora");
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "home" / "Tidora"));
}

TEST_F(StateFolder, FallsBackToTheProgramFolderWhenItCannotBeCreated) {
    // No folder can be made below a plain file, so creating the state folder fails whatever rights
    // the test runs with.
    write_file(root_ / "a-file", "x");
    test::set_environment("APPDATA", (root_ / "a-file").string());
    reload_state_folder(StateFolderMode::standard);
    EXPECT_EQ(state_folder(), platform::executable_folder());
    // The fallback is the program's folder itself, with no subfolder made in it.
    EXPECT_FALSE(std::filesystem::exists(platform::executable_folder() / "Tidora"));
}

TEST_F(StateFolder, ResourcesLieBesideTheProgram) {
    EXPECT_EQ(resource_path("icon.ico"), platform::executable_folder() / "icon.ico");
}

TEST_F(SettingsFile, WritesTwoSpaceIndentedRawUtf8WithoutFinalLineBreak) {
    // The keys are written in the order they are added here, which the expected text follows.
    Settings data = Settings::object();
    data["selected_categories"] = {{"user_temp", true}, {"shader_cache", false}};
    data["lifetime_freed"] = 1234;
    data["last_cleaned"] = "";
    data["exclusions"] = {"C:\\Users\\Jörg\\Bilder", "/tmp/Ärger ß \"x\""};
    data["window_geometry"] = Settings::object();
    data["nothing"] = Settings::array();
    data["language"] = nullptr;
    save_settings(data);

    const std::string expected = R"({
  "selected_categories": {
    "user_temp": true,
    "shader_cache": false
  },
  "lifetime_freed": 1234,
  "last_cleaned": "",
  "exclusions": [
    "C:\\Users\\Jörg\\Bilder",
    "/tmp/Ärger ß \"x\""
  ],
  "window_geometry": {},
  "nothing": [],
  "language": null
})";
    EXPECT_EQ(read_file(CONFIG_FILE()), test::system_lines(expected));
    EXPECT_EQ(load_settings(), data);
    // A save goes through a temporary file, which must be gone once it has succeeded.
    EXPECT_TRUE(test::temporary_files_in(state_folder()).empty());
}

TEST_F(SettingsFile, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    // The byte ff cannot occur in UTF-8. The save must replace it with U+FFFD, the bytes EF BF BD,
    // rather than fail and lose the other settings with it.
    Settings data = {{"exclusions", {std::string("bad \xff byte")}}};
    save_settings(data);
    EXPECT_EQ(load_settings()["exclusions"][0], "bad \xEF\xBF\xBD byte");
}

TEST_F(SettingsFile, KeysKeepTheirPlacesAcrossLoadAndSave) {
    write_file(CONFIG_FILE(), R"({"zeta": 1, "language": "en", "alpha": {"b": 1, "a": 2}})");
    Settings data = load_settings();
    data["language"] = "de";
    data["theme"] = "light";
    save_settings(data);

    Settings reloaded = load_settings();
    std::vector<std::string> keys;
    for (const auto& [key, value] : reloaded.items())
        keys.push_back(key);
    // Assigning to "language" leaves it in second place, and the new "theme" goes to the end. The
    // nested object keeps b before a as well, so a file edited by hand is not reordered.
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "language", "alpha", "theme"}));
    EXPECT_EQ(reloaded["alpha"].dump(), R"({"b":1,"a":2})");
    EXPECT_EQ(reloaded["language"], "de");
}

TEST_F(SettingsFile, AnythingButAJsonObjectReadsAsAnEmptyObject) {
    // 100000 arrays inside each other: the reader has to turn this down without running out of
    // stack.
    const std::string deep =
        R"({"a": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Three kinds of content: text that does not parse, text that is not UTF-8, and sound JSON
    // whose outermost value is not an object.
    const std::string cases[] = {
        "",
        "not json",
        "{\"a\": 1",
        "{\"a\": \"\xc3\x28\"}", // a broken UTF-8 sequence inside a string
        "\xff\xfe{}",
        "[1, 2]",
        "42",
        "\"text\"",
        "null",
        deep,
    };
    for (const std::string& content : cases) {
        // Only the first 40 characters go into a failure message, as the deep case is over 200000
        // characters long.
        write_file(CONFIG_FILE(), content);
        Settings data = load_settings();
        EXPECT_TRUE(data.is_object() && data.empty()) << content.substr(0, 40);
    }
    std::filesystem::remove(CONFIG_FILE());
    EXPECT_EQ(load_settings(), Settings::object());
}

// `levels` nested containers: the object, then arrays down to an empty one.
std::string nested_text(int levels) {
    // The object and the innermost [] are two of the levels, so 4 gives {"deep": [[[]]]}. The
    // number must be at least 2, or the count of brackets would be negative and turn into a huge
    // size.
    return "{\"deep\": " + std::string(levels - 2, '[') + "[]" + std::string(levels - 2, ']') + "}";
}

TEST_F(SettingsFile, AnUnusableFileIsKeptAsideByteForByteBeforeAnySave) {
    // The last text is given its length, 18, because a string built from the literal alone would
    // end at the NUL: 8 characters of JSON, the NUL and 9 more.
    const std::string cases[] = {
        "{\"language\": \"en\",, \"exclusions\": [\"C:/Jörg\"]}", // a mistyped comma
        "{\"language\": \"\xe9n\"}",                              // Latin-1, not UTF-8
        "[\"an array\"]",
        "",
        nested_text(MAX_SETTINGS_NESTING + 1),
        std::string("{\"a\": 1}\0 and more", 18), // the parser would stop at the NUL
    };
    // The copy has one fixed name, so from the second round on it already exists and must be
    // replaced by the new content.
    for (const std::string& content : cases) {
        write_file(CONFIG_FILE(), content);
        LoadedSettings loaded = load_settings_keeping_unusable();
        EXPECT_TRUE(loaded.unusable) << content.substr(0, 40);
        EXPECT_EQ(loaded.data, Settings::object());
        EXPECT_EQ(loaded.kept_as, UNREADABLE_CONFIG_FILE());
        EXPECT_EQ(read_file(UNREADABLE_CONFIG_FILE()), content) << content.substr(0, 40);
        // Loading copies the file and does not move it: until a save, the settings file itself
        // stays as it was found.
        EXPECT_EQ(read_file(CONFIG_FILE()), content);

        // The save after start-up replaces the file; the copy stays.
        save_settings({{"language", "de"}});
        EXPECT_EQ(load_settings(), (Settings{{"language", "de"}}));
        EXPECT_EQ(read_file(UNREADABLE_CONFIG_FILE()), content);
    }
    EXPECT_TRUE(test::temporary_files_in(state_folder()).empty());
}

TEST_F(SettingsFile, ReadingAUsableOrMissingFileKeepsNothing) {
    // This copy may be all that is left of earlier settings, so a load with nothing to keep must
    // not touch it.
    write_file(UNREADABLE_CONFIG_FILE(), "an older copy");
    write_file(CONFIG_FILE(), R"({"language": "en"})");
    LoadedSettings loaded = load_settings_keeping_unusable();
    EXPECT_FALSE(loaded.unusable);
    EXPECT_TRUE(loaded.kept_as.empty());
    EXPECT_EQ(loaded.data, (Settings{{"language", "en"}}));

    // A missing file, as on a first start, is not an unusable one: it gives no warning and no
    // copy.
    std::filesystem::remove(CONFIG_FILE());
    loaded = load_settings_keeping_unusable();
    EXPECT_FALSE(loaded.unusable);
    EXPECT_TRUE(loaded.kept_as.empty());
    EXPECT_EQ(read_file(UNREADABLE_CONFIG_FILE()), "an older copy");
}

TEST_F(SettingsFile, ACopyThatCannotBeWrittenIsReportedAsMissing) {
    // A folder under the copy's name makes the write fail. The result then tells two things apart:
    // unusable says that defaults are in use, and the empty kept_as that no copy exists.
    std::filesystem::create_directory(UNREADABLE_CONFIG_FILE());
    write_file(CONFIG_FILE(), "not json");
    LoadedSettings loaded = load_settings_keeping_unusable();
    EXPECT_TRUE(loaded.unusable);
    EXPECT_TRUE(loaded.kept_as.empty());
    EXPECT_EQ(loaded.data, Settings::object());
    EXPECT_EQ(read_file(CONFIG_FILE()), "not json");
}

TEST_F(SettingsFile, NestingUpToTheLimitIsReadAndWrittenBackByAWorker) {
    write_file(CONFIG_FILE(), nested_text(MAX_SETTINGS_NESTING));
    LoadedSettings loaded = load_settings_keeping_unusable();
    ASSERT_FALSE(loaded.unusable);
    ASSERT_TRUE(loaded.data.contains("deep"));

    // The clean worker saves at the end of a run: its stack must hold the
    // copy and the write of the deepest document that is read.
    std::thread worker([data = loaded.data] { save_settings(data); });
    // The join has to come before the load, so that the save is finished when the file is read.
    worker.join();
    EXPECT_EQ(load_settings(), loaded.data);
    // One level more is refused, which shows that the limit itself is the last depth accepted.
    EXPECT_FALSE(parse_settings_text(nested_text(MAX_SETTINGS_NESTING + 1)).has_value());
}

TEST_F(SettingsFile, TheWarningNamesTheKeptFileInTheCurrentLanguage) {
    // Held as a string of its own, since the language changes twice before it is put back. That
    // happens before the checks, so that a failure does not matter to later tests.
    const std::string saved_language(CURRENT_LANG());
    // The file need not exist: the warning only puts the path into a text.
    const std::filesystem::path kept = state_folder() / "settings.json.unreadable";
    const std::string path_text = platform::path_to_utf8(kept);

    set_language("en");
    const std::string english = unreadable_settings_warning(kept);
    set_language("de");
    const std::string german = unreadable_settings_warning(kept);
    set_language(saved_language);

    EXPECT_EQ(english, "The settings file could not be read; defaults are in use. It was kept "
                       "unchanged as " +
                           path_text);
    EXPECT_EQ(german, "Die Einstellungsdatei war nicht lesbar; es gelten die Standardwerte. Sie "
                      "wurde unverändert aufbewahrt als " +
                          path_text);
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWhole) {
    save_settings({{"language", "en"}});
    const std::string old_content = read_file(CONFIG_FILE());

    // The temporary file cannot be created: a folder stands in its place.
    use_predictable_temporary_names(true);
    // With predictable names the save uses exactly this path, so a folder here is sure to be in
    // its way.
    std::filesystem::create_directory(state_folder() / "settings.json.tmp");
    // The failure is reported by the return value. The old file is whole because the new text
    // never got as far as replacing it.
    EXPECT_FALSE(save_settings({{"language", "de"}}));
    EXPECT_EQ(read_file(CONFIG_FILE()), old_content);
    EXPECT_TRUE(std::filesystem::is_directory(state_folder() / "settings.json.tmp"));

    std::filesystem::remove(state_folder() / "settings.json.tmp");
    EXPECT_TRUE(save_settings({{"language", "de"}}));
    EXPECT_EQ(load_settings()["language"], "de");
}

// A save that fails keeps what it was to write, the counters of a clean
// included, and the next save that succeeds writes it all, on top of what
// another process wrote meanwhile.
TEST_F(SettingsFile, WhatAFailedSaveHeldIsWrittenByTheNextOne) {
    // The numbers through the test: the file starts at 100, a clean frees 50 but cannot be saved,
    // another process raises the file to 1000, and the next save must give 1050.
    write_file(CONFIG_FILE(), R"({"lifetime_freed": 100, "last_cleaned": "01.01.2026 10:00"})");
    SettingsModel model = read_settings(*read_usable_settings(), {}, "en");
    use_predictable_temporary_names(true);
    const std::filesystem::path blocker = state_folder() / "settings.json.tmp";
    std::filesystem::create_directory(blocker);

    SettingsSave cleaned = save_clean_counters(model, 50, "02.01.2026 11:00");
    EXPECT_TRUE(cleaned.failed);
    // The model already shows 100 + 50, so the window can display the right total although the
    // file still says 100.
    EXPECT_EQ(cleaned.model.lifetime_freed, 150);
    // The returned model has to replace the old one: it carries the 50 bytes not yet written,
    // which would be lost if the next save started from the old model.
    model = cleaned.model;
    model.exclusions.push_back(platform::IS_WINDOWS ? R"(C:\Keep)" : "/keep");
    SettingsSave changed = save_settings_keeping_counters(model);
    EXPECT_TRUE(changed.failed);
    EXPECT_EQ(read_settings(load_settings(), {}, "en").lifetime_freed, 100);
    EXPECT_TRUE(read_settings(load_settings(), {}, "en").exclusions.empty());
    EXPECT_EQ(unsaved_settings_warning(),
              t("log_settings_not_saved", {{"path", platform::path_to_utf8(CONFIG_FILE())}}));

    // Another process's clean raises the file's counter in the meantime.
    std::filesystem::remove(blocker);
    write_file(CONFIG_FILE(), R"({"lifetime_freed": 1000, "last_cleaned": "01.01.2026 12:00"})");
    // The unwritten 50 are added to what the file holds now, 1000. Writing the model's own total
    // of 150 would wipe out the other process's clean.
    SettingsSave saved = save_settings_keeping_counters(changed.model);
    EXPECT_FALSE(saved.failed);
    const SettingsModel written = read_settings(load_settings(), {}, "en");
    EXPECT_EQ(written.lifetime_freed, 1050);
    EXPECT_EQ(written.last_cleaned, "02.01.2026 11:00");
    EXPECT_EQ(written.exclusions, changed.model.exclusions);
    // The returned model takes over the total from the file, so it includes what the other process
    // freed.
    EXPECT_EQ(saved.model.lifetime_freed, 1050);
    // Written once, the clean's bytes are not added a second time.
    EXPECT_FALSE(save_settings_keeping_counters(saved.model).failed);
    EXPECT_EQ(read_settings(load_settings(), {}, "en").lifetime_freed, 1050);
}

// The time of the last scheduled clean belongs to the scheduled clean: a save
// of the window's settings keeps what the file holds, though the window read
// an older time at its start, so that a scheduled clean is not made due again.
TEST_F(SettingsFile, OnlyAScheduledCleanStoresTheTimeOfTheLastOne) {
    using namespace std::chrono;
    // The same moment as the text in the file, 3 o'clock UTC on the first of January; a scheduled
    // clean one week later stores the next time.
    const system_clock::time_point earlier = sys_days{2026y / January / 1} + 3h;
    const system_clock::time_point later = earlier + days(7);
    write_file(CONFIG_FILE(), R"({"last_auto_clean": "2026-01-01T03:00:00Z"})");
    // This model is used for the three saves below without being read again, as a window left open
    // would do, so it goes on holding the earlier time.
    const SettingsModel window = read_settings(*read_usable_settings(), {}, "en");
    EXPECT_EQ(window.last_auto_clean, earlier);

    // The fourth argument is what marks a scheduled clean; the save further down leaves it out and
    // so must not change the stored time.
    const SettingsSave scheduled = save_clean_counters(window, 10, "08.01.2026 04:00", later);
    EXPECT_FALSE(scheduled.failed);
    EXPECT_EQ(read_settings(load_settings(), {}, "en").last_auto_clean, later);
    // A clean from the window or a plain tidora-cli clean leaves it.
    EXPECT_FALSE(save_clean_counters(window, 10, "08.01.2026 05:00").failed);
    EXPECT_FALSE(save_settings_keeping_counters(window).failed);
    const SettingsModel written = read_settings(load_settings(), {}, "en");
    EXPECT_EQ(written.last_auto_clean, later);
    // Both cleans start from a model that counts 0, yet the file has 10 + 10: freed bytes are
    // added to the file's number and do not replace it. The plain save of settings adds nothing.
    EXPECT_EQ(written.lifetime_freed, 20);
}

TEST_F(SettingsFile, AWriteIntoAMissingFolderIsSkippedQuietly) {
    const std::filesystem::path folder = state_folder();
    // The folder is gone while the program holds it open. Under wine the host
    // removes it: mingw's remove_all would wait for the program's handle.
#ifdef _WIN32
    test::windows::remove_tree(folder.native());
#else
    std::filesystem::remove_all(folder);
#endif
    // The file in the folder's place keeps the path occupied, so the save can neither write into
    // the folder nor create it again.
    write_file(folder, "now a file");
    EXPECT_NO_THROW(save_settings({{"language", "en"}}));
    EXPECT_EQ(read_file(folder), "now a file");
    // Reading under such a path is no error either; it gives the same empty object as a missing
    // file.
    EXPECT_EQ(load_settings(), Settings::object());
}

TEST_F(SettingsFile, ConcurrentSavesLeaveOneWholeFile) {
    // Writers of different lengths: a file mixed from two of them, or cut
    // short by another writer, no longer parses or has the wrong length.
    auto entries_of = [](int writer) { return std::size_t(writer + 1) * 300; };
    // Eight threads save ten times each. Writer 0 stores 300 entries and writer 7 stores 2400, so
    // one file written over another would give itself away.
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 8; ++writer) {
        writers.emplace_back([writer, &entries_of] {
            Settings data = {{"writer", writer},
                             {"exclusions", std::vector<std::string>(entries_of(writer), "p")}};
            for (int round = 0; round < 10; ++round)
                save_settings(data);
        });
    }
    // The threads use entries_of by reference, so they must end before it does.
    for (auto& writer : writers)
        writer.join();

    Settings data = load_settings();
    // A damaged file reads as an empty object, so this is where broken JSON shows up.
    ASSERT_TRUE(data.contains("writer"));
    // Any writer may have come last. The file names the one that did, and the number of entries
    // must be that writer's own.
    EXPECT_EQ(data["exclusions"].size(), entries_of(data["writer"].get<int>()));
    EXPECT_TRUE(test::temporary_files_in(state_folder()).empty());
}

} // namespace
} // namespace tidora
