// The one UTF-8 rule set: which bytes are a character, and what the readers make of those
// that are not.
#include "tables/utf8.h"

#include <gtest/gtest.h>

#include "tables/cp437.h"

using namespace qelt;

TEST(Utf8, WellFormedCharactersOnly) {
    struct Case {
        const char* bytes;
        char32_t code;
        std::size_t length;  // 0: not a character
    } cases[] = {
        {"A", U'A', 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xE2\x96\x88", 0x2588, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xEF\xBF\xBD", 0xFFFD, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\x80", 0, 0},              // a stray continuation byte
        {"\xC0\x80", 0, 0},          // overlong NUL
        {"\xC1\xBF", 0, 0},          // overlong
        {"\xE0\x9F\xBF", 0, 0},      // overlong
        {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\xE2\x96", 0, 0},      // cut short
        {"\xE2\x41\x88", 0, 0},  // broken off
    };
    for (const Case& c : cases) {
        const Utf8Character u = utf8CharacterAt(c.bytes, 0);
        EXPECT_EQ(u.length, c.length) << c.bytes;
        if (c.length) {
            EXPECT_EQ(u.code, c.code) << c.bytes;
            EXPECT_EQ(utf8Encode(c.code), c.bytes);
        }
        EXPECT_EQ(isUtf8(c.bytes), c.length != 0) << c.bytes;
    }
}

TEST(Utf8, Cp437ShowsEachByteThatIsNoCharacterAsOneQuestionMark) {
    int replaced = 0;
    // An overlong form is two bytes that are no character: two marks.
    EXPECT_EQ(utf8ToCp437("A\xC0\x80"
                          "B\xE2\x96\x88",
                          &replaced),
              "A??B\xDB");
    EXPECT_EQ(replaced, 2);
}
