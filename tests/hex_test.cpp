/*
 * Checks the hex helpers at the edges of their ranges: digit tests and values, number to text with
 * fixed or free width, and text back to number.
 */
#include "tables/hex.h"

#include <gtest/gtest.h>

using namespace qelt;

// The refused characters include the direct neighbours of the accepted ranges: / and : around the
// digits, @ and G around the capitals.
TEST(Hex, Digits) {
    struct Case {
        char c;
        bool upper, any;
        unsigned value;
    } cases[] = {
        {'0', true, true, 0},   {'9', true, true, 9},    {'A', true, true, 10}, {'F', true, true, 15},
        {'a', false, true, 10}, {'f', false, true, 15},  {'G', false, false, 0}, {'g', false, false, 0},
        {' ', false, false, 0}, {'/', false, false, 0},  {':', false, false, 0}, {'@', false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.c));
        EXPECT_EQ(isUpperHexDigit(c.c), c.upper);
        EXPECT_EQ(isHexDigit(c.c), c.any);
        EXPECT_EQ(hexDigitValue(c.c), c.value);
    }
}

TEST(Hex, NumbersBothWays) {
    EXPECT_EQ(hex2(0x0A), "0A");
    // Two digits are a minimum for hex2, whereas hex4 keeps the low 16 bits and drops the rest.
    EXPECT_EQ(hex2(0x100), "100");
    EXPECT_EQ(hex4(-1), "FFFF");
    EXPECT_EQ(hex4(0x12345), "2345");
    std::string out = "x";
    appendHex2(out, 0xB);
    appendHex4(out, 0xC0DE);
    EXPECT_EQ(out, "x0BC0DE");
    EXPECT_EQ(formatHex(0), "0");
    EXPECT_EQ(formatHex(0xFFFF), "FFFF");
    EXPECT_EQ(formatHex(0x8000000000000000ull), "8000000000000000");
    EXPECT_EQ(parseHex("c000"), 0xC000);
    EXPECT_EQ(parseHex("1 0"), 0x100);  // a blank counts as 0
    // Characters that are not hex digits count as 0 too.
    EXPECT_EQ(parseHex("GG"), 0);
    EXPECT_EQ(parseHex(""), 0);
}
