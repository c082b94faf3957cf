/*
 * Checks the text shown for a number of bytes, from negative values to amounts beyond the largest
 * unit.
 */
#include "core/size_text.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

TEST(HumanReadableSize, UnitsAndRounding) {
    struct Case {
        double bytes;
        const char* text;
    };
    // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, which stays in KB and prints
    // as 1024.0. PB is the last unit, so 2048 PB goes no higher.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1280, "1.2 KB"}, // 1.25: the exact half goes to the even digit
        {1344, "1.3 KB"}, // 1.3125
        {1536, "1.5 KB"},
        {1572864, "1.5 MB"},
        {1048576.0 * 1024, "1.0 GB"},
        {1048575, "1024.0 KB"}, // just below 1 MB stays in KB
        {1099511627776.0, "1.0 TB"},
        {1125899906842624.0, "1.0 PB"},
        {1125899906842624.0 * 2048, "2048.0 PB"},
        {-512, "-512 B"},
        {-2048, "-2.0 KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(human_readable_size(c.bytes), c.text) << c.bytes;
}

TEST(HumanReadableSize, WholeNumberOverloads) {
    EXPECT_EQ(human_readable_size(std::uint64_t{3} * 1048576), "3.0 MB");
    EXPECT_EQ(human_readable_size(std::int64_t{0}), "0 B");
}

} // namespace
} // namespace tidora
