/*
 * Runs the hex and decimal converter on scripted keys and checks the text and colours it leaves on
 * the console. Keys are queued first, then hexDecConverter reads them until an empty line or Esc
 * on an empty line ends it; a script that runs dry throws ScriptEnded, which some tests use to
 * look at a half-typed line. Error messages are gone by the time the converter returns, so the
 * backend copies the result line at each pause. The number formatting is also tested directly,
 * without a console.
 */
#include "tui/hex_dec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "fixtures/scripted.h"

using namespace qelt;

namespace {

// Keeps what the result line showed at each pause, before the converter blanks it again.
struct PauseWatcher : ScriptedBackend {
    std::vector<std::string> resultAtPause;
    void pause(const Console& con, int seconds) override {
        // The base class still has to see the call, since the tests read its list of pauses.
        ScriptedBackend::pause(con, seconds);
        resultAtPause.push_back(con.rowText(23, 54, 79));
    }
};

struct HexDecTest : ::testing::Test {
    PauseWatcher backend;
    // Must stay declared after backend: members are built in order of declaration, and the console
    // is built on the backend.
    Console con{backend};

    // Enters each line, then the empty line that closes the converter.
    void enter(const std::vector<std::string>& lines) {
        for (const auto& l : lines) {
            backend.type(l);
            backend.push(key::ENTER);
        }
        backend.push(key::ENTER);
        hexDecConverter(con);
        // Keys left over would mean that the converter closed before the last line.
        EXPECT_EQ(backend.pending(), 0u);
    }
    std::string result() { return con.rowText(23, 54, 79); }
};

// The result line from column 54 to 79: column 54 blank, the text from 55.
std::string resultLine(const std::string& text) {
    std::string s = " " + text;
    // Columns 54 to 79 are 26 cells. The longest message has 24 characters, so with the leading
    // blank it fits uncut.
    s.resize(26, ' ');
    return s;
}

}  // namespace

TEST(FormatHex, Values) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0"},
        {1, "1"},
        {15, "F"},
        {16, "10"},
        {255, "FF"},
        {4096, "1000"},
        {65535, "FFFF"},
        {0x7FFFFFFFFFFFFFFFull, "7FFFFFFFFFFFFFFF"},
        {0xFFFFFFFFFFFFFFFFull, "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatHex(value), text) << value;
}

TEST_F(HexDecTest, ConversionsAndMessages) {
    struct Case {
        std::string input;
        std::string shown;  // the result, or the message shown for the pause
        bool message;
    };
    // A blank among hex digits counts as a zero: "1 0h" is read as 100h, which is 256. No digits
    // at all give 0. The largest values taken are 2^63 - 1 in decimal and 7FFFFFFF in hex, and
    // leading zeros don't count towards either. A single blank is not an empty line, so it gets a
    // message instead of closing the converter.
    const std::vector<Case> cases = {
        {"255d", "FF", false},
        {"ffh", "255", false},
        {"FFH", "255", false},
        {"0d", "0", false},
        {"h", "0", false},
        {"d", "0", false},
        {"1 0h", "256", false},
        {"  ffh", "255", false},
        {"65535d", "FFFF", false},
        {"9223372036854775807d", "7FFFFFFFFFFFFFFF", false},
        {"0009223372036854775807d", "7FFFFFFFFFFFFFFF", false},
        {"7fffffffh", "2147483647", false},
        {"000000007fffffffh", "2147483647", false},
        {"12", "Please add d or h to end", true},
        {"12x", "Please add d or h to end", true},
        {" ", "Please add d or h to end", true},
        {"xyz1h", "Invalid characters", true},
        {"-1d", "Invalid characters", true},
        {"1.5h", "Invalid characters", true},
        {"12xd", "Invalid characters", true},
        // Decimal texts with letters or blanks, and values too large, are refused.
        {"1ad", "Invalid characters", true},
        {"1 2d", "Invalid characters", true},
        {"9223372036854775808d", "Invalid characters", true},
        {"99999999999999999999d", "Invalid characters", true},
        {"80000000h", "Invalid characters", true},
        {"ffffffffffffffffh", "Invalid characters", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // All cases share one console and backend, so the last case's result and recorded pauses
        // have to go first.
        con.setColour(7, 0);
        con.clearScreen();
        backend.pauses.clear();
        backend.resultAtPause.clear();
        enter({c.input});
        if (c.message) {
            // A refused value pauses once, for 2 seconds, with the message on show; afterwards the
            // line is blank.
            EXPECT_EQ(backend.pauses, std::vector<int>{2});
            ASSERT_EQ(backend.resultAtPause.size(), 1u);
            EXPECT_EQ(backend.resultAtPause[0], resultLine(c.shown));
            EXPECT_EQ(result(), resultLine(""));
        } else {
            EXPECT_TRUE(backend.pauses.empty());
            EXPECT_EQ(result(), resultLine(c.shown));
            EXPECT_EQ(con.cellAt(23, 55).foreground, 11);
        }
        EXPECT_EQ(con.rowText(21, 55, 79), std::string(25, ' '));
    }
}

TEST_F(HexDecTest, ScreenLabelsAndEmptyFirstLine) {
    enter({});
    EXPECT_EQ(con.rowText(21, 46, 54), "Value  : ");
    EXPECT_EQ(con.rowText(23, 46, 54), "Result = ");
    EXPECT_EQ(con.cellAt(21, 46).foreground, 10);
    EXPECT_EQ(con.cellAt(23, 46).foreground, 10);
    EXPECT_EQ(result(), resultLine(""));
    EXPECT_TRUE(backend.pauses.empty());
    EXPECT_EQ(con.foreground(), 7);
    EXPECT_EQ(con.background(), 0);
}

TEST_F(HexDecTest, ShorterResultLeavesNoDigitsOfTheLongerOne) {
    // FFFF is followed by 1; without blanking, the line would read 1FFF.
    enter({"65535d", "1d"});
    EXPECT_EQ(result(), resultLine("1"));
}

TEST_F(HexDecTest, ResultStaysWhileTheNextValueIsTyped) {
    backend.type("255d");
    backend.push(key::ENTER);
    backend.type("1");
    // No Enter follows the "1", so the script ends in the middle of the second value and the
    // screen stays as it was then.
    EXPECT_THROW(hexDecConverter(con), ScriptEnded);
    EXPECT_EQ(result(), resultLine("FF"));
    EXPECT_EQ(con.rowText(21, 55, 56), "1 ");
    EXPECT_EQ(con.cellAt(21, 55).foreground, 11);
}

TEST_F(HexDecTest, ErrorRemovesThePreviousResult) {
    enter({"65535d", "xyz1h"});
    EXPECT_EQ(backend.resultAtPause, std::vector<std::string>{resultLine("Invalid characters")});
    EXPECT_EQ(result(), resultLine(""));
}

TEST_F(HexDecTest, BackspaceEditsAndTheLineIsLimited) {
    backend.type("25x");
    backend.push({key::BACKSPACE, "5", "d", key::ENTER});
    // Of the 30 digits 24 are kept, in columns 55 to 78, and column 79 stays blank. Before that,
    // Backspace turned 25x into 25, and the next keys made it 255d.
    backend.type(std::string(30, '1'));
    EXPECT_THROW(hexDecConverter(con), ScriptEnded);
    EXPECT_EQ(result(), resultLine("FF"));
    EXPECT_EQ(con.rowText(21, 55, 79), std::string(24, '1') + " ");
}

// Esc wipes the line typed; Esc on an empty line leaves, as an empty line does, so the
// converter can always be left with two.
TEST_F(HexDecTest, EscWipesTheLineAndASecondEscLeaves) {
    backend.type("12");
    backend.push({key::ESC});
    // Had the first Esc not wiped "12", this would convert 12FFh and show 4863 instead of 255.
    backend.type("ffh");
    backend.push({key::ENTER, key::ESC});
    hexDecConverter(con);  // returns: no key is left over
    EXPECT_EQ(result(), resultLine("255"));
    EXPECT_EQ(con.rowText(21, 55, 79), std::string(25, ' '));
    backend.type("7");
    backend.push({key::ESC, key::ESC});
    hexDecConverter(con);
    EXPECT_EQ(backend.pending(), 0u);
    EXPECT_EQ(con.rowText(21, 55, 79), std::string(25, ' '));
    EXPECT_EQ(con.foreground(), 7);
}
