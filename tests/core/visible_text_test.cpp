#include "core/visible_text.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

using namespace std::string_view_literals;

// Names as the file system may hold them, and how text output shows them.
TEST(VisibleTextTest, ControlsAndDirectionOverridesShowAsSymbols) {
    struct Case {
        std::string_view name, shown;
    };
    const Case cases[] = {
        {"report.tmp", "report.tmp"},
        {"Ärger – ü ß.txt 😀", "Ärger – ü ß.txt 😀"},
        {"C:\\Temp\\a b", "C:\\Temp\\a b"},
        {"a\nb", "a␊b"},
        {"\r\n\t", "␍␊␉"},
        {"\x1b[31mred\x1b[0m", "␛[31mred␛[0m"},
        {"nul\0byte"sv, "nul␀byte"},
        {"\x01\x1f", "␁␟"},
        {"del\x7f", "del␡"},
        {"\xc2\x80 \xc2\x85 \xc2\x9b \xc2\x9f", "<U+0080> <U+0085> <U+009B> <U+009F>"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"}, // the first character past C1 is text
        // "gpj.exe" reversed by U+202E reads as "exe.jpg".
        {"photo\xe2\x80\xaegpj.exe", "photo<U+202E>gpj.exe"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "<U+202A><U+202B><U+202C><U+202D>"},
        {"\xe2\x81\xa6x\xe2\x81\xa7x\xe2\x81\xa8x\xe2\x81\xa9",
         "<U+2066>x<U+2067>x<U+2068>x<U+2069>"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "<U+200E><U+200F><U+061C>"},
        {"line\xe2\x80\xa8para\xe2\x80\xa9", "line<U+2028>para<U+2029>"},
        {"\xe2\x80\x8d\xe2\x80\x8c", "\xe2\x80\x8d\xe2\x80\x8c"}, // joiners that scripts need
        // Ill-formed UTF-8: one U+FFFD for each maximal part that could
        // start a character.
        {"bad\xff\xfe.tmp", "bad��.tmp"},
        {"cut\xe2\x80", "cut�"},
        {"\xe2\x80x", "�x"},
        {"\xc0\xaf", "��"},               // overlong '/'
        {"\xed\xa0\x80", "���"},          // a lone surrogate (WTF-8)
        {"\xf4\x90\x80\x80", "����"},     // beyond U+10FFFF
        {"\x80\xbf", "��"},               // stray continuations
        {"\xef\xbf\xbd", "\xef\xbf\xbd"}, // a real U+FFFD stays one
    };
    for (const Case& c : cases) {
        const std::string shown = visible_name(c.name);
        EXPECT_EQ(shown, c.shown) << bytes_hex(c.name);
        EXPECT_EQ(visible_name(shown), shown) << "shown again: " << shown;
        EXPECT_TRUE(is_valid_utf8(shown)) << shown;
    }
}

// JSON keeps a name's characters, controls included, and needs valid UTF-8.
TEST(VisibleTextTest, ValidUtf8ReplacesOnlyIllFormedBytes) {
    struct Case {
        std::string_view text, valid;
        bool is_valid;
    };
    const Case cases[] = {
        {"", "", true},
        {"a\nb\x1b\xe2\x80\xae", "a\nb\x1b\xe2\x80\xae", true},
        {"Ärger 😀", "Ärger 😀", true},
        {"bad\xff\xfe.tmp", "bad��.tmp", false},
        {"\xed\xa0\x80", "���", false},
        {"\xf0\x9f\x98", "�", false},
        {"\xc2", "�", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valid_utf8(c.text), c.valid) << bytes_hex(c.text);
        EXPECT_EQ(is_valid_utf8(c.text), c.is_valid) << bytes_hex(c.text);
    }
}

// On Windows a name is 16-bit units, which may hold a surrogate without its
// pair; the platform layer gives such a unit in its three-byte (WTF-8) form,
// and path_bytes must give back the units the file system holds.
TEST(VisibleTextTest, WindowsNamesGoBackToTheirUtf16Units) {
    struct Case {
        std::string_view name;
        std::u16string units;
        std::string_view hex;
    };
    const Case cases[] = {
        {"bad", u"bad", "620061006400"},
        {"Ä€", u"Ä€", "c400ac20"},
        {"😀", {0xD83D, 0xDE00}, "3dd800de"},
        {"bad\xed\xa0\x80.tmp",
         {u'b', u'a', u'd', 0xD800, u'.', u't', u'm', u'p'},
         "62006100640000d82e0074006d007000"},
        {"\xed\xbf\xbfx", {0xDFFF, u'x'}, "ffdf7800"},
        // Two three-byte forms that make a pair (the platform layer writes a
        // pair as one four-byte form) still give the same two units.
        {"\xed\xa0\xbd\xed\xb8\x80", {0xD83D, 0xDE00}, "3dd800de"},
        // What the platform layer never writes still converts, as U+FFFD.
        {"\xff", {0xFFFD}, "fdff"},
        {"\xe0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}, "fdfffdfffdff"},
    };
    for (const Case& c : cases) {
        const std::u16string units = wtf8_to_utf16(c.name);
        EXPECT_EQ(units, c.units) << bytes_hex(c.name);
        EXPECT_EQ(utf16le_hex(units), c.hex) << bytes_hex(c.name);
    }
}

TEST(VisibleTextTest, BytesHexIsTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(bytes_hex(""), "");
    EXPECT_EQ(bytes_hex("bad\xff\xfe.tmp"), "626164fffe2e746d70");
    EXPECT_EQ(bytes_hex("\0\n\x7f"sv), "000a7f");
}

} // namespace
} // namespace tidora
