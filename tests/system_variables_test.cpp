/*
 * Checks the table of Spectrum system variables, the text listing made from it and the screen that
 * shows that listing. The listing tests write bytes into the memory of a fresh document, format it
 * at a given width and compare whole lines, so layout and byte order are tested together. The
 * screen test runs on a scripted backend and compares what the console holds with the same
 * formatter's output, so it tests scrolling and placing, not the text itself.
 */
#include "screens/spectrum_screens.h"
#include "screens/app_state.h"
#include "tables/system_variables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/golden.h"
#include "fixtures/prog_image.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"
#include "spectrum/listings.h"
#include "tables/text.h"

using namespace qelt;
using namespace qelt::testing;

namespace {

struct SystemVariablesTest : ::testing::Test {
    // Declaration order matters: the console is built on the backend and the application state on
    // the console.
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};

    // The line of the variable called `name`.
    std::string lineOf(const std::vector<std::string>& lines, const std::string& name) {
        // The name is padded to the ten-column name field, so FLAGS cannot match a longer name
        // that begins with it. A name may have at most ten characters, or the unsigned subtraction
        // wraps round.
        for (const auto& line : lines)
            if (line.compare(0, 10, name + std::string(10 - name.size(), ' ')) == 0) return line;
        return "";
    }
};

TEST(SystemVariableTable, RowsInOrderWithTheirLengthsAndKinds) {
    // The indexes below go up to 66, so a shorter table has to stop the test here.
    ASSERT_EQ(SystemVariableTable.size(), 67u);
    struct Row {
        std::size_t index;
        const char* name;
        int address, length;
        // 'h' prints the bytes in hexadecimal in address order, 'r' prints them last byte first
        // and 'b' prints one byte in binary.
        char kind;
    } rows[] = {
        {0, "KSTATE", 23552, 8, 'h'},  {7, "STRMS", 23568, 38, 'h'},   {12, "FLAGS", 23611, 1, 'b'},
        {36, "STKEND", 23653, 2, 'r'}, {37, "BREG", 23655, 1, 'h'},    {47, "SEED", 23670, 2, 'h'},
        {48, "FRAMES", 23672, 3, 'r'}, {50, "COORDS", 23677, 1, 'h'},  {52, "PR CC", 23680, 1, 'h'},
        {56, "S POSN", 23688, 1, 'h'}, {64, "MEMBOT", 23698, 30, 'h'}, {66, "P RAMT", 23732, 2, 'r'},
    };
    for (const Row& r : rows) {
        const SystemVariable& v = SystemVariableTable[r.index];
        EXPECT_EQ(v.name, r.name);
        EXPECT_EQ(v.address, r.address) << r.name;
        EXPECT_EQ(v.length, r.length) << r.name;
        EXPECT_EQ(v.kind, r.kind) << r.name;
    }
}

TEST_F(SystemVariablesTest, EachKindOfRow) {
    pokeWord(app.document, 23627, 0x5CCB);               // VARS
    app.document.writeByte(23611, 0xCC);                 // FLAGS
    // Kind 'r' turns F0 A3 00 round, so the three-byte counter reads as the number 00A3F0.
    pokeBytes(app.document, 23672, {0xF0, 0xA3, 0x00});  // FRAMES
    pokeBytes(app.document, 23566, {0x34, 0x12});        // TVDATA, shown low byte first
    pokeBytes(app.document, 23677, {0xAB, 0xCD});        // COORDS shows its first byte only
    app.document.writeByte(23697, 0x01);                 // P FLAG
    const auto lines = formatSystemVariables(app.document.memory, 40);
    EXPECT_EQ(lineOf(lines, "VARS"), "VARS      5CCB");
    EXPECT_EQ(lineOf(lines, "FLAGS"), "FLAGS     11001100 (Binary)");
    EXPECT_EQ(lineOf(lines, "P FLAG"), "P FLAG    00000001 (Binary)");
    EXPECT_EQ(lineOf(lines, "FRAMES"), "FRAMES    00A3F0");
    EXPECT_EQ(lineOf(lines, "TVDATA"), "TVDATA    3412");
    EXPECT_EQ(lineOf(lines, "COORDS"), "COORDS    AB");
    EXPECT_EQ(lineOf(lines, "KSTATE"), "KSTATE    0000000000000000");
}

TEST_F(SystemVariablesTest, LongRowsWrapWithoutEmptyContinuations) {
    for (int i = 0; i < 38; ++i) app.document.writeByte(23568 + i, i);         // STRMS
    for (int i = 0; i < 30; ++i) app.document.writeByte(23698 + i, 0xA0 + i);  // MEMBOT
    struct Case {
        int wrap;
        std::size_t count;
        // The name field takes 10 columns and each byte 2. Width 40 leaves room for 15 bytes, so
        // the 38 of STRMS split 15+15+8 and the 30 of MEMBOT 15+15; width 78 holds 34, giving 34+4
        // and one line. The 67 variables thus make 67+2+1 = 70 lines, or 67+1 = 68.
        std::vector<std::string> strms, membot;
    } cases[] = {
        {40,
         70,
         {"STRMS     000102030405060708090A0B0C0D0E", "          0F101112131415161718191A1B1C1D",
          "          1E1F202122232425"},
         {"MEMBOT    A0A1A2A3A4A5A6A7A8A9AAABACADAE", "          AFB0B1B2B3B4B5B6B7B8B9BABBBCBD"}},
        {78,
         68,
         {"STRMS     000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021",
          "          22232425"},
         {"MEMBOT    A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBD"}},
    };
    for (const Case& c : cases) {
        const auto lines = formatSystemVariables(app.document.memory, c.wrap);
        ASSERT_EQ(lines.size(), c.count) << c.wrap;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.begin() + 7 + c.strms.size()), c.strms);
        auto membot = std::find(lines.begin(), lines.end(), c.membot[0]);
        ASSERT_NE(membot, lines.end()) << c.wrap;
        EXPECT_EQ(std::vector<std::string>(membot, membot + c.membot.size()), c.membot);
        // MEMBOT fills its last line exactly at width 40; finding RAMTOP straight after it shows
        // that no blank continuation was added.
        EXPECT_EQ(membot[c.membot.size()].substr(0, 6), "RAMTOP") << c.wrap;
    }
}

TEST_F(SystemVariablesTest, GoldenAtBothWidths) {
    useProgLikeMachine(app.document);
    EXPECT_TRUE(
        matchesGolden("system_variables_40.txt", joinLines(formatSystemVariables(app.document.memory, 40))));
    EXPECT_TRUE(
        matchesGolden("system_variables_78.txt", joinLines(formatSystemVariables(app.document.memory, 78))));
}

TEST_F(SystemVariablesTest, ScreenShowsTheLinesInTheListViewer) {
    useProgLikeMachine(app.document);
    // The keys are queued before the call because the screen reads them while it runs.
    backend.push({key::END, key::ESC});
    showSystemVariables(app);
    const auto lines = formatSystemVariables(app.document.memory, 40);
    // After End the last 23 of the 70 lines are shown, from row 2.
    EXPECT_EQ(con.rowText(1, 1, 45), "┌─────────────────────────────────────────┬─┬");
    for (int row = 2; row <= 24; ++row)
        EXPECT_EQ(con.rowText(row, 2, 42), padRight(lines[static_cast<std::size_t>(row + 45)], 41)) << row;
    EXPECT_EQ(con.cellAt(2, 2).foreground, 7);
    EXPECT_EQ(backend.pending(), 0u);
}

}  // namespace
