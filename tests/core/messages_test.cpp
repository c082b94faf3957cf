/*
 * Checks the message tables themselves and the functions that pick a language and fill in a text.
 * The table tests read STRINGS() directly, so the current language plays no part in them. The
 * others call set_language and then t, which looks up a key in the current language, puts the
 * values in and makes control characters in them visible. The last tests cover how the system's
 * locale names lead to a language, and reading texts while another thread changes it.
 */
#include "core/messages.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_folder.h"

namespace tidora {
namespace {

class MessagesTest : public ::testing::Test {
protected:
    // The language outlives a test, so one that ends in English would change what the next one
    // reads.
    void TearDown() override { set_language("de"); }
};

// Collects the names with their braces: "{count} of {size}" gives "{count}" and "{size}". A
// multiset ignores their order, which may differ between the languages, but still notices a
// placeholder used twice in only one of them.
std::multiset<std::string> placeholders_of(std::string_view text) {
    std::multiset<std::string> names;
    for (std::size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1))
        names.emplace(text.substr(open, text.find('}', open) - open + 1));
    return names;
}

// An unknown language or key gives "<missing>", so a failed expectation shows plainly that the
// entry was not found.
std::string_view text_in(std::string_view lang, std::string_view key) {
    for (const LanguageTable& table : STRINGS()) {
        if (table.code != lang)
            continue;
        for (const MessageEntry& entry : table.entries) {
            if (entry.key == key)
                return entry.text;
        }
    }
    return "<missing>";
}

TEST_F(MessagesTest, BothTablesHoldTheSameKeysInOrderWithTheSamePlaceholders) {
    auto tables = STRINGS();
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].code, "de");
    EXPECT_EQ(tables[1].code, "en");
    const auto& german = tables[0].entries;
    const auto& english = tables[1].entries;
    // A new message needs both counts raised. As assertions they also stop the test before the
    // loop below could index past the end of the shorter table.
    ASSERT_EQ(german.size(), 157u);
    ASSERT_EQ(english.size(), 157u);
    EXPECT_EQ(german.front().key, "app_title");
    EXPECT_EQ(german.back().key, "window_menu_close");

    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < german.size(); ++i) {
        EXPECT_EQ(german[i].key, english[i].key) << "position " << i;
        // insert gives false for a key seen before. A doubled key would leave one of its two texts
        // out of reach of a search that stops at the first match.
        EXPECT_TRUE(seen.insert(german[i].key).second) << "duplicate " << german[i].key;
        EXPECT_EQ(placeholders_of(german[i].text), placeholders_of(english[i].text))
            << german[i].key;
    }
}

TEST_F(MessagesTest, TextsKeepTheirExactLetters) {
    struct Case {
        std::string_view lang, key, text;
    };
    // The texts are compared byte for byte, leading spaces, line breaks and kinds of dash
    // included, because some are joined to others: the suffixes start with a comma or with spaces
    // of their own.
    const Case cases[] = {
        {"de", "msg_no_category_selected",
         "Keine Kategorie ausgewählt – bitte mindestens eine Checkbox aktivieren."},
        {"en", "msg_no_category_selected", "No category selected – please check at least one box."},
        {"en", "log_shader_note",
         "  Note: games rebuild their shader cache automatically afterwards - expect brief "
         "stutter/reloading on next launch or when loading new scenes until the cache is "
         "rebuilt."},
        {"de", "log_recycle_done", "  Papierkorb geleert (~{size})"},
        {"de", "admin_required_suffix", "  (Admin)"},
        {"de", "log_skipped_in_use", ", {count} übersprungen (in Verwendung)"},
        {"de", "log_kept_recent_suffix", ", {count} als neu behalten"},
        {"de", "settings_keep_recent_after", "Stunden geändert wurden"},
        {"de", "log_skipped_unselected", "{label}: übersprungen (nicht ausgewählt)"},
        {"de", "subtitle", "Windows 10 / 11 · {mode}"},
        {"de", "unsaved_popup_message",
         "Du hast Änderungen an den Einstellungen vorgenommen, die noch nicht gespeichert "
         "wurden.\n\nMöchtest du sie speichern, bevor du die Einstellungen schließt?"},
        {"en", "admin_popup_msg",
         "The program is currently running in standard mode. Without administrator\nrights, "
         "system temp files, prefetch and Windows update leftovers cannot\nbe fully "
         "cleaned.\n\nIt is recommended to restart the program as administrator."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_in(c.lang, c.key), c.text) << c.lang << " " << c.key;
    // The German note has the long dash where the English one above has a plain hyphen.
    EXPECT_NE(text_in("de", "log_shader_note").find(" – "), std::string_view::npos);
}

// The words of the German table, lower-cased, without the placeholders'
// names: runs of letters, an umlaut's two bytes included.
std::vector<std::string> german_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_placeholder = false;
    for (char c : text) {
        // A char may be signed: a byte of an umlaut would then be negative, which isalpha must not
        // be given and which would never reach 0x80.
        const auto byte = static_cast<unsigned char>(c);
        // True from the opening brace up to the last letter of the name. The closing brace turns
        // it off and, not being a letter, adds nothing to a word.
        in_placeholder = c == '{' || (in_placeholder && c != '}');
        if (!in_placeholder && (std::isalpha(byte) != 0 || byte >= 0x80)) {
            word += static_cast<char>(std::tolower(byte));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    // A word that runs to the end of the text has no character after it to close it.
    if (!word.empty())
        words.push_back(word);
    return words;
}

// German is written with its own letters: no "ae", "oe" or "ue" stands for
// an umlaut, but in the few words where the two letters belong together.
TEST_F(MessagesTest, GermanTextsWriteUmlautsWithTheirLetters) {
    // These are stems, looked for anywhere in a word, so "neue" also lets "neuen" and "erneuert"
    // pass. A new text with a rightful "ue" may need its stem added here.
    constexpr std::string_view REAL_WORDS[] = {"aktuell", "neue", "steuer", "queue", "poet"};
    for (const MessageEntry& entry : STRINGS()[0].entries) {
        for (const std::string& word : german_words(entry.text)) {
            const bool pair = word.find("ae") != std::string::npos ||
                              word.find("oe") != std::string::npos ||
                              word.find("ue") != std::string::npos;
            const bool real = std::any_of(
                std::begin(REAL_WORDS), std::end(REAL_WORDS),
                [&](std::string_view stem) { return word.find(stem) != std::string::npos; });
            EXPECT_TRUE(!pair || real) << entry.key << ": " << word;
        }
    }
    // Checks the helper itself, since one that found no words would let the test pass. The name in
    // {value} contains "ue" and must be left out, while capitals are lowered so that "AUFRAEUMEN"
    // would be caught.
    EXPECT_EQ(german_words("Neue {value}-Dateien: AUFRAEUMEN"),
              (std::vector<std::string>{"neue", "dateien", "aufraeumen"}));
}

// Filling is all or nothing: lifetime_known needs size and when, so with size alone even {size}
// stays as it is.
TEST_F(MessagesTest, FillsPlaceholdersOnlyWhenEveryOneHasAValue) {
    set_language("en");
    EXPECT_EQ(t("overall_sub", {{"size", "1.5 MB"}}),
              "Found approx. 1.5 MB of possibly unnecessary data in total.");
    EXPECT_EQ(t("log_cleaned_files", {{"count", 3}, {"size", "1.0 KB"}}),
              "  3 file(s) deleted, 1.0 KB freed");
    // The value 2 to the power of 40 does not fit in 32 bits, so a count cut to an int would show.
    EXPECT_EQ(t("log_skipped_in_use", {{"count", std::int64_t{1} << 40}}),
              ", 1099511627776 skipped (in use)");
    // A value that holds braces is inserted as it is, not filled again.
    EXPECT_EQ(t("log_not_found", {{"path", "C:\\{size}"}}),
              "  not present, nothing to do: C:\\{size}");

    // Missing values and no values leave the text unfilled.
    EXPECT_EQ(t("lifetime_known", {{"size", "1.0 KB"}}),
              "Lifetime: {size} freed · Last cleaned: {when}");
    EXPECT_EQ(t("overall_sub"), "Found approx. {size} of possibly unnecessary data in total.");
    // A value the text has no place for is ignored.
    EXPECT_EQ(t("status_ready", {{"size", "1 B"}}), "Ready.");
    // An unknown key comes back as the text itself, so a missing message is visible and does not
    // throw.
    EXPECT_EQ(t("no_such_key"), "no_such_key");
    EXPECT_EQ(t("no_such_key", {{"size", "1 B"}}), "no_such_key");

    set_language("de");
    EXPECT_EQ(t("log_cleaning_cat", {{"label", "Papierkorb"}}), "Papierkorb wird gereinigt ...");
}

// A name in a message stays on its line and cannot turn the text around it;
// the catalogue's own line breaks stay line breaks.
TEST_F(MessagesTest, ValuesGoInWithTheirControlsMadeVisible) {
    set_language("en");
    // Four cases in one value: the line break and the escape become their symbols, the direction
    // mark U+202E is spelled out, and the byte ff, which UTF-8 never uses, becomes the replacement
    // character.
    EXPECT_EQ(
        t("log_not_found",
          {{"path", "/tmp/x\n[01.01.2025 10:00:00] Cleanup finished.\x1b[2J\xe2\x80\xae\xff"}}),
        "  not present, nothing to do: /tmp/x␊[01.01.2025 10:00:00] Cleanup "
        "finished.␛[2J<U+202E>\xef\xbf\xbd");
    // A text from t can itself be a value: it holds no controls and goes in unchanged.
    EXPECT_EQ(t("subtitle", {{"mode", t("mode_admin")}}), "Windows 10 / 11 · administrator mode");
    EXPECT_NE(t("unsaved_popup_message", {{"path", "a\nb"}}).find("yet.\n\nDo you"),
              std::string::npos);
}

TEST_F(MessagesTest, AnyLanguageButEnglishSelectsGerman) {
    struct Case {
        std::string_view lang, expected;
    };
    const Case cases[] = {{"en", "en"}, {"de", "de"}, {"fr", "de"},
                          {"", "de"},   {"EN", "de"}, {"en ", "de"}};
    for (const Case& c : cases) {
        // Starting from English shows that the call below really selects German and does not
        // merely leave it in place. The match is exact, so "EN" and "en " count as other
        // languages.
        set_language("en");
        set_language(c.lang);
        EXPECT_EQ(CURRENT_LANG(), c.expected) << "'" << c.lang << "'";
    }
}

TEST_F(MessagesTest, TheFirstLocaleNameThatIsSetDecides) {
    struct Case {
        std::string_view ui, fallback, expected;
    };
    // Only a name that starts with "de", in either case, gives German; a different name, or none
    // at all, gives English. In the fourth case the first name is set, so the German fallback is
    // not asked.
    const Case cases[] = {
        {"de_DE", "", "de"},      {"", "de_AT", "de"}, {"DE_ch", "", "de"},
        {"en_US", "de_DE", "en"}, {"", "fr_FR", "en"}, {"", "", "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(language_for_locale_names(c.ui, c.fallback), c.expected)
            << "'" << c.ui << "' '" << c.fallback << "'";
}

#ifndef _WIN32
TEST_F(MessagesTest, DetectionReadsTheLocaleVariablesInOrder) {
    struct Case {
        const char *lc_all, *lc_messages, *lang, *expected;
    };
    // An empty variable counts as not set and passes the question on. "C" is a set value, so in
    // the fourth case it decides for English although LANG is German.
    const Case cases[] = {
        {"de_AT.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "de"},
        {"", "de_DE@euro", "en_US", "de"},
        {"", "", "de_CH.UTF-8", "de"},
        {"C", "", "de_DE.UTF-8", "en"},
        {"", "", "", "en"},
        {"", "", "fr_FR.UTF-8", "en"},
    };
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        saved[i] = test::environment(names[i]);
    for (const Case& c : cases) {
        const char* values[] = {c.lc_all, c.lc_messages, c.lang};
        for (int i = 0; i < 3; ++i)
            test::set_environment(names[i], values[i]);
        EXPECT_EQ(detect_system_language(), c.expected)
            << c.lc_all << " | " << c.lc_messages << " | " << c.lang;
    }
    // The variables belong to the whole process. The loop above uses EXPECT, not ASSERT, so a
    // failed case still reaches this line.
    for (int i = 0; i < 3; ++i)
        test::restore_environment(names[i], saved[i]);
}
#endif

TEST_F(MessagesTest, WorkersSeeOneWholeLanguageWhileItChanges) {
    // Both are shared between threads without a lock: the main thread sets stop while the workers
    // read it, and four workers may raise wrong at once.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                std::string text = t("status_ready");
                // Either text is right at any moment; only one that is neither shows a lookup
                // caught halfway through a change.
                if (text != "Bereit." && text != "Ready.")
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        set_language(i % 2 ? "en" : "de");
    // Must come before the joins, as the workers loop until they see it.
    stop = true;
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace tidora
