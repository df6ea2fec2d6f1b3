/*
 * Checks the memory map from the bottom up: the helper that prints one system word as hex, the
 * sixteen text lines built from such words and the stack pointer, and the screen that shows them.
 * Tests first write words or a stack pointer into the fixture's document, then format its memory.
 * The full-list test builds its expected text with the hex helper, so it relies on the cases that
 * pin that helper to literal strings.
 */
#include <gtest/gtest.h>

#include "screens/spectrum_screens.h"
#include "screens/app_state.h"
#include "fixtures/golden.h"
#include "fixtures/prog_image.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/system_variables.h"

using namespace qelt;
using namespace qelt::testing;

namespace {

// The declaration order matters: con is constructed from backend and app from con, so each must
// come after the one it uses.
struct MemoryMapTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};
};

// The adjustment is added to the stored word and the result wraps at 16 bits: 5CCB with -1 gives
// 5CCA, and 0 with -1 gives FFFF.
TEST_F(MemoryMapTest, SystemWordHex) {
    struct Case {
        int word, adjustment;
        const char* text;
    } cases[] = {
        {0x5CCB, 0, "5CCB"}, {0x5CCB, -1, "5CCA"}, {0, -1, "FFFF"}, {0, 0, "0000"}, {0xFFFF, 0, "FFFF"}};
    for (const Case& c : cases) {
        pokeWord(app.document, sysvar::PROG, c.word);
        EXPECT_EQ(systemWordHex(app.document.memory, sysvar::PROG, c.adjustment), c.text)
            << c.word << " " << c.adjustment;
    }
}

TEST_F(MemoryMapTest, SixteenLinesOfA48KMachine) {
    useProgLikeMachine(app.document);
    const auto lines = formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
    // These addresses are read from the image instead of written out as literals. The -1 forms are
    // ends, because an area stops one byte before the next one starts.
    const std::string vars = systemWordHex(app.document.memory, sysvar::VARS, 0);
    const std::string varsEnd = systemWordHex(app.document.memory, sysvar::VARS, -1);
    const std::string eLine = systemWordHex(app.document.memory, sysvar::E_LINE, 0);
    const std::string eLineEnd = systemWordHex(app.document.memory, sysvar::E_LINE, -1);
    const std::string worksp = systemWordHex(app.document.memory, sysvar::WORKSP, 0);
    const std::string workspEnd = systemWordHex(app.document.memory, sysvar::WORKSP, -1);
    const std::vector<std::string> expected = {
        "0000 - 3FFF  ROM",
        "4000 - 57FF  Display File",
        "5800 - 5AFF  Attributes",
        "5B00 - 5BFF  Printer Buffer",
        "5C00 - 5CB5  System Variables",
        "5CB6 - 5CB5  Microdrive Maps",  // no microdrive: the area is empty
        "5CB6 - 5CCA  Channel Information",
        "5CCB - " + varsEnd + "  BASIC Program",
        vars + " - " + eLineEnd + "  BASIC Variables",
        eLine + " - " + workspEnd + "  Command being edited",
        worksp + " - " + workspEnd + "  Temporary Workspace",  // empty, and so are the next
        worksp + " - " + workspEnd + "  Calculator Stack",
        worksp + " - FF47  Spare Space",
        "FF48 - FF57  Stacks",                     // RAMTOP FF57h holds the GO SUB stack's end
        "FF58 - FF57  Available for Machine Code",  // no free memory: empty, as the others
        "FF58 - FFFF  User Defined Graphics",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(matchesGolden("memory_map.txt", joinLines(lines)));
}

TEST_F(MemoryMapTest, BoundariesAreShownAsTheSnapshotHoldsThem) {
    // All-zero memory: every end before a zero word is FFFF, and the stack lines follow SP
    // alone, whatever the system variables say.
    app.document.snapshot.stackPointer = 0x2000;
    auto lines = formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
    // The start 5CB6 is fixed, as it stays even with all words zero; the end comes from memory.
    EXPECT_EQ(lines[5], "5CB6 - FFFF  Microdrive Maps");
    EXPECT_EQ(lines[6], "0000 - FFFF  Channel Information");
    EXPECT_EQ(lines[12], "0000 - 1FFF  Spare Space");
    EXPECT_EQ(lines[13], "2000 - 0000  Stacks");
    // This area starts one past RAMTOP, 0000 + 1, and ends one before the graphics area, 0000 - 1.
    EXPECT_EQ(lines[14], "0001 - FFFF  Available for Machine Code");
    EXPECT_EQ(lines[15], "0000 - 0000  User Defined Graphics");

    // With the stack pointer at 0, the spare space ends at 0 - 1, which wraps to FFFF.
    app.document.snapshot.stackPointer = 0;
    pokeWord(app.document, sysvar::PROG, 0x8000);
    pokeWord(app.document, sysvar::VARS, 0x7000);  // below PROG: shown, not sorted
    lines = formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
    EXPECT_EQ(lines[7], "8000 - 6FFF  BASIC Program");
    EXPECT_EQ(lines[12], "0000 - FFFF  Spare Space");
    EXPECT_EQ(lines[13], "0000 - 0000  Stacks");
    pokeWord(app.document, sysvar::RAMTOP, 0xFFFF);  // free memory after the last byte wraps to 0000
    EXPECT_EQ(formatMemoryMap(app.document.memory, 0)[14], "0000 - FFFF  Available for Machine Code");
}

TEST_F(MemoryMapTest, ScreenShowsTheSixteenLines) {
    useProgLikeMachine(app.document);
    backend.push({key::DOWN, key::ESC});
    showMemoryMap(app);
    const auto lines = formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
    // Row 2 holds lines[0] and row 17 lines[15]. Columns 2 to 42 are 41 cells, so the 16
    // characters of the ROM line need 25 spaces; a line over 41 would make the unsigned
    // subtraction wrap.
    for (int row = 2; row <= 17; ++row)
        EXPECT_EQ(con.rowText(row, 2, 42),
                  lines[static_cast<std::size_t>(row - 2)] +
                      std::string(41 - lines[static_cast<std::size_t>(row - 2)].size(), ' '))
            << row;
    EXPECT_EQ(con.rowText(18, 2, 42), std::string(41, ' '));
    EXPECT_EQ(con.cellAt(2, 44).foreground, 8);   // up arrow: nothing above
    EXPECT_EQ(con.cellAt(24, 44).foreground, 8);  // down arrow: nothing below
    // Both keys were taken: Down did not end the screen, and Esc did.
    EXPECT_EQ(backend.pending(), 0u);
}

}  // namespace
