/*
 * Checks how the variables of a BASIC program become text: five-byte numbers alone, then whole
 * variables as lines, then those lines on the screen. The fixture's tests put bytes or a built
 * machine into app.document, and the listing functions read its memory from the address held in
 * VARS. showBasicVariables takes its keys from the scripted backend and draws on the console, so
 * the keys must be queued before it is called. Damaged and very large arrays check that a listing
 * ends at the end of memory, at a line limit, or when its receiver returns false.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "fixtures/golden.h"
#include "fixtures/prog_image.h"
#include "fixtures/scripted.h"
#include "platform/keys.h"
#include "screens/app_state.h"
#include "screens/spectrum_screens.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/system_variables.h"
#include "tables/text.h"

using namespace qelt;
using namespace qelt::testing;

namespace {

using Lines = std::vector<std::string>;

// The order of the members matters: C++ builds them as declared, and the console is given the
// backend, the application state the console.
struct VariablesTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};

    // Puts a new machine without BASIC lines into the document on each call, so one test can list
    // many sets of variables in turn. Tests that poke memory themselves call formatBasicVariables
    // directly.
    Lines format(const std::vector<fx::Variable>& variables, int wrap = 40) {
        useMachine(app.document, fx::spectrumWithBasic({}, variables));
        return formatBasicVariables(app.document.memory, wrap);
    }
};

// In the small-integer form the first byte is 0, then come a sign byte and the value, low byte
// first; a negative value is stored plus 65536, so FFFFh reads as 65535 - 65536 = -1. In the
// floating form the first byte is the exponent plus 128 and the top bit of the second is the sign.
// 81 C0 00 00 00 has exponent 1, the sign set and a fraction of 0.5 + 0.25, so it is -0.75 * 2 =
// -1.5.
TEST_F(VariablesTest, NumberTextOfBothForms) {
    struct Case {
        fx::Bytes bytes;
        const char* text;
    } cases[] = {
        // The small-integer form: whole numbers in full.
        {{0x00, 0x00, 0x05, 0x00, 0x00}, " 5"},
        {{0x00, 0xFF, 0xFF, 0xFF, 0x00}, "-1"},
        {{0x00, 0x00, 0xFF, 0xFF, 0x00}, " 65535"},
        {{0x00, 0x00, 0x00, 0x00, 0x00}, " 0"},
        {{0x00, 0xFF, 0x00, 0x00, 0x00}, "-65536"},
        {{0x00, 0x01, 0x05, 0x00, 0x00}, "-65531"},  // any sign byte but 0 counts as negative
        // The floating form: seven significant digits.
        {{0x81, 0x00, 0x00, 0x00, 0x00}, " 1"},
        {{0x80, 0x00, 0x00, 0x00, 0x00}, " .5"},
        {{0x81, 0xC0, 0x00, 0x00, 0x00}, "-1.5"},
        {{0x7D, 0x4C, 0xCC, 0xCC, 0xCD}, " .1"},
        {{0x84, 0x14, 0xCC, 0xCC, 0xCD}, " 9.3"},
        {{0x7F, 0x2A, 0xAA, 0xAA, 0xAB}, " .3333333"},
        {{0x69, 0x56, 0xBF, 0x94, 0xD6}, " .0000001"},     // seven places after the point
        {{0x66, 0x2B, 0xCC, 0x77, 0x12}, " 1E-8"},         // eight would be needed
        {{0x7C, 0x08, 0x88, 0x88, 0x89}, " 3.333334E-2"},  // 1/30, as a float
        {{0x95, 0x16, 0xB4, 0x38, 0x00}, " 1234567"},
        {{0x91, 0x43, 0x50, 0x40, 0x00}, " 100000.5"},
        {{0x98, 0x18, 0x96, 0x80, 0x00}, " 1E+7"},
        {{0x98, 0x3C, 0x61, 0x4E, 0x00}, " 1.234568E+7"},
        {{0x9B, 0x6B, 0x79, 0xA2, 0xA0}, " 1.234568E+8"},  // 123456789
        {{0xA2, 0x15, 0x02, 0xF9, 0x00}, " 1E+10"},
        {{0xA2, 0x95, 0x02, 0xF9, 0x00}, "-1E+10"},
        {{0x64, 0x20, 0x00, 0x00, 0x00}, " 2.328306E-9"},
        {{0xFB, 0x51, 0x0B, 0x13, 0x9A}, " 8.683318E+36"},
        {{0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, " 1.701412E+38"},  // the largest: no overflow
        {{0x01, 0x00, 0x00, 0x00, 0x00}, " 2.938736E-39"},  // the smallest
    };
    for (const Case& c : cases) {
        pokeBytes(app.document, 0x8000, c.bytes);
        EXPECT_EQ(spectrumNumberText(app.document.memory, 0x8000), c.text) << c.text;
    }
}

TEST_F(VariablesTest, TheFractionIsDividedByTwoToTheThirtyTwoLessOne) {
    // Mantissa 40000080h: 0.75 + 2^-25 over 2^32 lies exactly halfway between two floats and
    // would round to 0.75; over 2^32 - 1 it lies just above and rounds up.
    pokeBytes(app.document, 0x8000, {0x80, 0x40, 0x00, 0x00, 0x80});
    // Floats from 0.5 up to 1 lie 2^-24 apart, so the value expected is the very next float after
    // 0.75. Exponent byte 80h scales by 2^0 and leaves the fraction as it is.
    EXPECT_EQ(spectrumNumberValue(app.document.memory, 0x8000), 0.75f + std::ldexp(1.0f, -24));
    // 0.75 + 2^-24 is about 0.75000006, which seven digits round up to .7500001, so the text shows
    // the difference too.
    EXPECT_EQ(spectrumNumberText(app.document.memory, 0x8000), " .7500001");
}

TEST_F(VariablesTest, EveryExponentScalesAsLdexpDoes) {
    // The whole exponent range, the tiniest values (which lose bits as subnormal floats)
    // and the largest (which overflow to infinity) included, with both signs.
    for (int stored = 1; stored <= 255; ++stored) {
        // Mantissas have 31 bits here: the top bit of the four bytes is left clear for the sign,
        // which is put in when the bytes are made.
        for (std::uint32_t mantissa : {0x00000000u, 0x00000001u, 0x40000080u, 0x12345678u, 0x7FFFFFFFu}) {
            for (std::uint8_t sign : {0x00, 0x80}) {
                fx::Bytes bytes = {
                    static_cast<std::uint8_t>(stored), static_cast<std::uint8_t>(sign | (mantissa >> 24)),
                    static_cast<std::uint8_t>(mantissa >> 16), static_cast<std::uint8_t>(mantissa >> 8),
                    static_cast<std::uint8_t>(mantissa)};
                pokeBytes(app.document, 0x8000, bytes);
                // Adding 0.5 supplies the leading bit that the sign has displaced. The sum is made
                // in double and rounded to float once; rounding the quotient first could give
                // another last bit. For mantissa 7FFFFFFFh the sum is just under 1 and rounds to
                // 1.
                const float fraction = static_cast<float>(mantissa / 4294967295.0 + 0.5);
                const float expected = std::ldexp(fraction, stored - 128) * (sign ? -1.0f : 1.0f);
                // Equal bits are a stricter demand than ==, which takes -0 and 0 for the same.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(spectrumNumberValue(app.document.memory, 0x8000)),
                          std::bit_cast<std::uint32_t>(expected))
                    << "exponent " << stored << ", mantissa " << mantissa << ", sign " << int(sign);
            }
        }
    }
}

TEST(NumberText, Rules) {
    struct Case {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {0, 7, " 0"},
        {-0.5, 7, "-.5"},
        {9999999.5, 7, " 1E+7"},
        {1200, 7, " 1200"},
        {1e6, 7, " 1000000"},
        {0.00012, 7, " .00012"},
        {-1.25e-12, 7, "-1.25E-12"},
        {65535, 10, " 65535"},
        {12345678, 10, " 12345678"},
    };
    for (const Case& c : cases) EXPECT_EQ(numberText(c.value, c.precision), c.text) << c.value;
}

// The top three bits of a variable's first byte give its kind and the low five its letter: 1Ah is
// kind 000 with letter 26, z, and 21h is kind 001. At width 40 the lead-in and opening quote take
// 18 columns, which leaves 22 characters of a string on its first line; the closing quote may
// stand one column beyond.
TEST_F(VariablesTest, EachKindOfVariable) {
    struct Case {
        const char* what;
        fx::Variable variable;
        Lines expected;
    } cases[] = {
        {"number", fx::numberVar("a", 5), {"Number : Variable = a", "         Value = 5", ""}},
        {"kind 000 listed as a number",
         fx::rawVar({0x1A, 0x00, 0xFF, 0xFF, 0xFF, 0x00}),
         {"Number : Variable = z", "         Value =-1", ""}},
        {"long name",
         fx::numberVar("total", 65535),
         {"Number : Variable = total", "         Value = 65535", ""}},
        {"string",
         fx::stringVar('a', "HELLO"),
         {"String : Variable = a$", "         Length = 5", "         Value = \"HELLO\"", ""}},
        {"empty string",
         fx::stringVar('s', ""),
         {"String : Variable = s$", "         Length = 0", "         Value = \"\"", ""}},
        {"23 characters wrap",
         fx::stringVar('a', "abcdefghijklmnopqrstuvw"),
         {"String : Variable = a$", "         Length = 23", "         Value = \"abcdefghijklmnopqrstuv",
          "                 w\"", ""}},
        {"22 characters fit",
         fx::stringVar('a', "abcdefghijklmnopqrstuv"),
         {"String : Variable = a$", "         Length = 22", "         Value = \"abcdefghijklmnopqrstuv\"",
          ""}},
        {"number array",
         fx::numberArray('m', {2, 2}, {0, 1, -1.5, 3}),
         {"N Array: Variable = m( 2, 2)", "         Values = ( 1, 1) = 0", "                  ( 1, 2) = 1",
          "                  ( 2, 1) =-1.5", "                  ( 2, 2) = 3", ""}},
        {"character array",
         fx::charArray('d', {2, 2}, "abcd"),
         {"$ Array: Variable = d$( 2, 2)", "         Values = ( 1, 1) =\"a\"",
          "                  ( 1, 2) =\"b\"", "                  ( 2, 1) =\"c\"",
          "                  ( 2, 2) =\"d\"", ""}},
        {"FOR loop",
         fx::forLoop('i', 4, 3, 1, 70, 2),
         {"FOR    : Variable = i", "         Value = 4", "         Limit = 3", "         Step  = 1",
          "         Loop to line 70, statement 2", ""}},
        {"kind 001", fx::rawVar({0x21}), {">001<", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(format({c.variable}), c.expected) << c.what;
}

// An unknown kind is passed over as a single byte. If more or less were skipped, the string after
// it would be read from the wrong place.
TEST_F(VariablesTest, VariablesFollowOneAnother) {
    EXPECT_EQ(format({fx::rawVar({0x21}), fx::stringVar('a', "x"), fx::numberVar("b", 2)}),
              (Lines{">001<", "", "String : Variable = a$", "         Length = 1", "         Value = \"x\"",
                     "", "Number : Variable = b", "         Value = 2", ""}));
}

TEST_F(VariablesTest, StringsWrapAtTheGivenWidth) {
    // 78 less the 18 columns before the text leaves 60 characters; the other 10 go on the next
    // line, under the opening quote.
    EXPECT_EQ(
        format({fx::stringVar('a', std::string(70, 'x'))}, 78),
        (Lines{"String : Variable = a$", "         Length = 70", "         Value = \"" + std::string(60, 'x'),
               std::string(17, ' ') + "xxxxxxxxxx\"", ""}));
}

TEST_F(VariablesTest, AnAreaWithOnlyTheEndMarkerListsNothing) {
    EXPECT_TRUE(format({}).empty());
    // The viewer returns on Esc, so the key has to be waiting before the call.
    backend.push(key::ESC);
    showBasicVariables(app);
    EXPECT_EQ(con.rowText(2, 2, 42), std::string(41, ' '));
    EXPECT_EQ(con.rowText(3, 2, 42), padRight("Nothing to display", 41));
}

TEST_F(VariablesTest, DamagedVariablesEndAtTheEndOfMemory) {
    // A long name whose last character never comes, and an array of 65535^3 elements: both
    // stop where memory ends instead of running on.
    pokeWord(app.document, sysvar::VARS, 0xFFF0);
    pokeWord(app.document, sysvar::E_LINE, 0xFFFF);
    // A1h begins a long name with the letter a, and a set top bit would mark its last character.
    // The 15 bytes from FFF1h to FFFFh are zero, so all of them are taken into the name.
    app.document.writeByte(0xFFF0, 0xA1);
    auto lines = formatBasicVariables(app.document.memory, 40);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Number : Variable = a" + std::string(15, '\0'));

    pokeWord(app.document, sysvar::VARS, 0xFF00);
    pokeBytes(app.document, 0xFF00, {0x81, 0xFF, 0xFF, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    lines = formatBasicVariables(app.document.memory, 40);
    EXPECT_EQ(lines.front(), "N Array: Variable = a( 65535, 65535, 65535)");
    // The array's header takes 10 bytes, so its elements start at FF0Ah. The 246 bytes left hold
    // 49 whole numbers of five bytes, and the odd byte is not listed. With the heading and the
    // closing blank line that makes 51 lines.
    EXPECT_EQ(lines.size(), 1u + (0x10000 - 0xFF0A) / 5 + 1);
    EXPECT_EQ(lines[2], "                  ( 1, 1, 2) = 0");
}

TEST_F(VariablesTest, GoldenAtBothWidths) {
    useProgLikeMachine(app.document);
    EXPECT_TRUE(
        matchesGolden("basic_variables_40.txt", joinLines(formatBasicVariables(app.document.memory, 40))));
    EXPECT_TRUE(
        matchesGolden("basic_variables_78.txt", joinLines(formatBasicVariables(app.document.memory, 78))));
}

TEST_F(VariablesTest, ScreenShowsTheLinesInTheListViewer) {
    useProgLikeMachine(app.document);
    const auto lines = formatBasicVariables(app.document.memory, 40);
    // The viewer shows 23 lines, in rows 2 to 24. Without at least one more, Down could not scroll
    // and the last row below would read past the end of the vector.
    ASSERT_GT(lines.size(), 23u);
    backend.push({key::DOWN, key::ESC});
    showBasicVariables(app);
    for (int row = 2; row <= 24; ++row)
        EXPECT_EQ(con.rowText(row, 2, 42), padRight(lines[static_cast<std::size_t>(row - 1)], 41)) << row;
    EXPECT_EQ(con.cellAt(2, 44).foreground, 15);  // lines above now
    EXPECT_EQ(backend.pending(), 0u);
}

// The index text of element `n` (from 0) of an array of `dimensions` dimensions of size 3.
std::string indexOf(long long n, int dimensions) {
    std::vector<int> index(static_cast<std::size_t>(dimensions));
    // Writes n in base 3 from the last dimension backwards, adding 1 as BASIC indexes start there.
    // The last index thus moves fastest: n = 5 with three dimensions gives ( 1, 2, 3).
    for (int d = dimensions; d-- > 0; n /= 3) index[static_cast<std::size_t>(d)] = static_cast<int>(n % 3) + 1;
    std::string out = "(";
    for (int d = 0; d < dimensions; ++d) out += (d ? ", " : " ") + std::to_string(index[static_cast<std::size_t>(d)]);
    return out + ")";
}

// A character array of 254 dimensions lists one line of some 760 characters per byte of
// memory after it. Lines are handed on one by one as they are built, and the listing stops
// when its receiver has had enough.
TEST_F(VariablesTest, ManyDimensionsAreListedLineByLine) {
    useMachine(app.document, fx::manyDimensionsMachine());
    std::vector<std::string> got;
    listBasicVariables(app.document.memory, 40, [&](std::string&& line) {
        got.push_back(std::move(line));
        // The line is stored before the test, so the 100th is kept and then ends the listing.
        return got.size() < 100;
    });
    ASSERT_EQ(got.size(), 100u);
    EXPECT_EQ(got[0].substr(0, 30), "$ Array: Variable = a$( 3, 3, ");
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i], (i == 1 ? "         Values = " : std::string(18, ' ')) +
                              indexOf(static_cast<long long>(i - 1), 254) + " =\"x\"")
            << i;
    // Whole, as the report takes it: one line per byte up to the end of memory.
    const int vars = app.document.memory.readWord(sysvar::VARS);
    const Lines all = formatBasicVariables(app.document.memory, 40);
    // Four bytes hold the letter, the length and the number of dimensions, and each dimension's
    // size takes two more. Every byte after those is one element; the two lines added are the
    // heading and the closing blank.
    EXPECT_EQ(all.size(), 1u + static_cast<std::size_t>(0x10000 - (vars + 4 + 2 * 254)) + 1u);
}

// The screen shows the first 10000 lines and says that there are more.
TEST_F(VariablesTest, ScreenOfManyDimensionsIsCapped) {
    useMachine(app.document, fx::manyDimensionsMachine());
    const Lines capped = formatBasicVariables(app.document.memory, 40, MAX_BASIC_LINES);
    // The note comes on top of the limit and does not take the place of a line.
    ASSERT_EQ(capped.size(), MAX_BASIC_LINES + 1);
    EXPECT_EQ(capped.back(), "Only the first 10000 lines are shown");
    const Lines all = formatBasicVariables(app.document.memory, 40);
    EXPECT_EQ(Lines(capped.begin(), capped.end() - 1), Lines(all.begin(), all.begin() + 10000));
    backend.push({key::END, key::ESC});
    showBasicVariables(app);
    EXPECT_EQ(con.rowText(24, 2, 42), padRight("Only the first 10000 lines are shown", 41));
    // These lines are far wider than the window, so the expected text is also cut to its 41
    // columns.
    EXPECT_EQ(con.rowText(23, 2, 42), padRight(capped[MAX_BASIC_LINES - 1], 41).substr(0, 41));
    EXPECT_EQ(con.cellAt(24, 2).foreground, 7);
    EXPECT_EQ(backend.pending(), 0u);
}

// Fewer lines than the limit: all of them, with no note.
TEST_F(VariablesTest, CapLeavesShortListingsAlone) {
    useProgLikeMachine(app.document);
    EXPECT_EQ(formatBasicVariables(app.document.memory, 40, MAX_BASIC_LINES),
              formatBasicVariables(app.document.memory, 40));
    const Lines all = formatBasicVariables(app.document.memory, 40);
    // A limit equal to the number of lines leaves nothing out, so no note is added.
    EXPECT_EQ(formatBasicVariables(app.document.memory, 40, all.size()), all);
    Lines cut = formatBasicVariables(app.document.memory, 40, 3);
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ(cut.back(), "Only the first 3 lines are shown");
}

}  // namespace
