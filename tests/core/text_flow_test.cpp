/*
 * Runs flowing_text over a table of wrapped texts and compares each result with the expected
 * paragraph text, printing the input on a mismatch.
 */
#include "core/text_flow.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

TEST(TextFlowTest, SingleBreaksJoinAndBlankLinesStay) {
    struct Case {
        std::string_view text, flowing;
    };
    // A hyphen at a line end vanishes before a lower-case letter, ü included, but stays before a
    // capital: "Windows-\nUpdate" gives "Windows-Update". A dash after a space keeps its space.
    const Case cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"Without administrator\nrights", "Without administrator rights"},
        {"ends here. \n  Next", "ends here. Next"},
        {"first\n\nsecond", "first\n\nsecond"},
        {"first\n \n\n\nsecond\nline", "first\n\nsecond line"},
        {"\n\nfirst\n", "first"},
        {"Ohne Administrator-\nrechte", "Ohne Administratorrechte"},
        {"Administrator-\nübersicht", "Administratorübersicht"},
        {"Prefetch und\nWindows-Update-Reste", "Prefetch und Windows-Update-Reste"},
        {"System-Temp, Windows-\nUpdate-Reste", "System-Temp, Windows-Update-Reste"},
        {"a dash -\nthen more", "a dash - then more"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flowing_text(c.text), c.flowing) << c.text;
}

} // namespace
} // namespace tidora
