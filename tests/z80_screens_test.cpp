/*
 * Checks the ROM name table, the expanded disassembly view and the opcode lookup, the two screens
 * from the outside. A screen test queues keys in a scripted backend, runs the screen until Esc or
 * the end of the script stops it, and then reads text and colours back from the console cells.
 * Running out of keys raises ScriptEnded, which leaves the last drawn screen in place to be
 * examined. The table tests also support the view tests, since names such as the first 1795 row
 * reappear there as operands. Screen rows and columns count from 1, and so do the list positions
 * used for the lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fixtures/main_screen.h"
#include "fixtures/scripted.h"
#include "platform/keys.h"
#include "screens/expanded_view.h"
#include "screens/opcode_lookup.h"
#include "tables/rom_labels.h"
#include "tables/text.h"
#include "z80/decode.h"

using namespace qelt;

namespace {

// ---- ROM routine names ----

TEST(RomLabelTableTest, RowsAndLookup) {
    ASSERT_EQ(RomLabelTable.size(), 313u);
    EXPECT_EQ(RomLabelTable.front().address, "0000");
    EXPECT_EQ(RomLabelTable.back().address, "3851");
    // Ascending, except for the second 1795 row (115).
    std::vector<int> outOfOrder;
    // Addresses are four-digit upper-case hex text, so comparing them as strings gives numeric
    // order. The <= also reports a repeated address, and i + 1 turns the index into a row number:
    // the second 1795 row has index 114 and is recorded as 115.
    for (std::size_t i = 1; i < RomLabelTable.size(); ++i)
        if (RomLabelTable[i].address <= RomLabelTable[i - 1].address)
            outOfOrder.push_back(static_cast<int>(i) + 1);
    EXPECT_EQ(outOfOrder, (std::vector<int>{115}));

    struct Case {
        const char* address;
        const char* description;
    } cases[] = {
        {"0000", "Start"},
        {"0008", "Error restart"},
        {"0010", "Print a character"},
        {"0018", "Collect a character"},
        {"0020", "Collect next character"},
        {"0028", "Calculator restart"},
        {"0030", "Create free locations in work space"},
        {"0038", "Maskable interrupt routine"},
        {"0066", "Non-maskable interrupt routine"},
        {"0095", "Token tables"},
        {"028E", "Keyboard scanning"},
        {"03B5", "Routine to control loudspeaker"},
        {"04C2", "Save header and program/data bytes"},
        {"053F", "Reset border and check BREAK key for LOAD and SAVE"},
        {"0556", "Load header and block of information"},
        {"1795", "Handle LIST, LLIST commands"},  // the first of the two rows
        {"30CA", "Handle multiplication (04)"},
        {"31AF", "Handle division (05)"},
        {"3214", "Integer truncation towards zero (3A)"},
        {"1313", "Main loop: prepare the report"},
        {"198B", "Find each statement of a line"},
        {"3851", "Handle exponential (06)"},
    };
    // The table keeps addresses as text while the lookup takes a number, hence parseHex. For 1795
    // the first of the two rows has to win.
    for (const auto& c : cases) EXPECT_EQ(romRoutineName(parseHex(c.address)), c.description) << c.address;
    EXPECT_EQ(RomLabelTable[114].description, "Perform AUTO-LIST");
    // Only exact addresses have a name: 1319 and 1988 lie close to the listed 1313 and 198B but
    // find nothing, and neither does a negative address or one beyond the last row, 3851.
    for (std::int32_t a : {0x0D6E, 0x4000, -1, 0x3124, 0x1319, 0x1988}) EXPECT_EQ(romRoutineName(a), std::nullopt) << a;

    // The calculator's routines end with their own operation code in brackets.
    const std::set<std::string_view> calculator = {
        "300F", "3014", "30CA", "31AF", "3214", "3297", "33A1", "33A2", "33C0", "33C6", "340F",
        "341B", "342D", "343C", "3449", "346A", "346E", "3492", "34A5", "34AC", "34B3", "34BC",
        "34F9", "3501", "3506", "351B", "3524", "352D", "353B", "359C", "35C9", "35DE", "361F",
        "3645", "3669", "3674", "367A", "3686", "368F", "369B", "36A0", "36AF", "36C4", "3713",
        "3783", "37AA", "37B5", "37DA", "37E2", "3833", "3843", "384A", "3851"};
    std::set<std::string> codes;
    for (const RomLabel& row : RomLabelTable) {
        std::string_view d = row.description;
        EXPECT_GE(d.size(), 5u);
        EXPECT_LE(d.size(), 50u) << d;
        // The code takes the last four characters, as in "(04)": bracket at size - 4, digits at
        // size - 3 and size - 2. The length test must come first, because a failed EXPECT_GE above
        // does not stop the loop and the subtraction would wrap on a very short text. The casts
        // keep isxdigit defined for negative char values.
        bool bracketed = d.size() > 5 && d.ends_with(")") && d[d.size() - 4] == '(' &&
                         std::isxdigit(static_cast<unsigned char>(d[d.size() - 3])) &&
                         std::isxdigit(static_cast<unsigned char>(d[d.size() - 2]));
        // Works in both directions: a row at a calculator address must carry a code, and a row at
        // another address must not.
        EXPECT_EQ(bracketed, calculator.count(row.address) == 1) << row.address << " " << d;
        if (bracketed) {
            // insert reports false for a code already in the set, so two routines sharing one
            // operation code fail here.
            EXPECT_TRUE(codes.insert(std::string(d.substr(d.size() - 3, 2))).second) << d;
        }
    }
}

// ---- Expanded view ----

struct ExpandedViewTest : MainScreenFixture {
    // Shows the view over the keys and checks that only Esc left it.
    void show(std::int32_t top, ScriptKeys keys = {}) {
        app.browser.topAddress = top;
        keys.push_back(key::ESC);
        backend.push(keys);
        showExpandedView(app);
        // Had an earlier key closed the view, the Esc added last would still be waiting in the
        // backend.
        EXPECT_EQ(backend.pending(), 0u);
    }
    // The colour of each character of a cell range, as a string of hex digits.
    std::string colours(int row, int from, int to) {
        std::string out;
        // Indexing the literal turns a colour number from 0 to 15 into one digit, so 7 gives '7'
        // and 15 gives 'F'.
        for (int c = from; c <= to; ++c) out += "0123456789ABCDEF"[con.cellAt(row, c).foreground];
        return out;
    }
    static std::string dataRow(const std::string& address, const std::string& label,
                               const std::string& text) {
        // Four borders and fields of 4, 10 and 62 make the full 80 columns. The address therefore
        // starts in column 2, the label in 7 and the disassembly in 18, which the colour checks
        // below rely on.
        return "│" + padRight(address, 4) + "│" + padRight(label, 10) + "│" + padRight(text, 62) + "│";
    }
};

// A label holding control codes (from a description file written elsewhere) shows each as
// '?', in the label column and as an operand.
TEST_F(ExpandedViewTest, ControlCodesInLabelsAreShownAsStandIns) {
    // The literal is split after \x01 because a hex escape would take the following B as another
    // digit. The second label needs its explicit length, since its first character is a null that
    // would otherwise end the string.
    app.document.annotations.addressLabels = {{0x5B00,
                                               "A\x01"
                                               "B"},
                                              {0x5B03, std::string("\0\x1B", 2)}};
    poke(0x5B00, {0xCD, 0x03, 0x5B});  // CALL 5B03
    show(0x5B00);
    EXPECT_EQ(con.rowText(4), dataRow("5B00", "A?B", "CALL ??"));
    EXPECT_EQ(colours(4, 18, 24), "77777FF");
    EXPECT_EQ(con.rowText(5), dataRow("5B03", "??", "NOP"));
}

// With full decoding the view decodes FD as IY and shows displacements signed.
TEST_F(ExpandedViewTest, FullDecoding) {
    // The first instruction takes four bytes, so the second starts at 5B04. Its displacement FE is
    // -2 as a signed byte and appears as IY-02.
    poke(0x5B00, {0xFD, 0x21, 0x10, 0x00, 0xFD, 0x7E, 0xFE});
    app.browser.fullDecoding = true;
    show(0x5B00);
    EXPECT_EQ(con.rowText(4), dataRow("5B00", "", "LD   IY,0010"));
    EXPECT_EQ(con.rowText(5), dataRow("5B04", "", "LD   A,(IY-02)"));
    // The same bytes are shown again with the option off; FD then takes a row of its own as a
    // prefix.
    app.browser.fullDecoding = false;
    show(0x5B00);
    EXPECT_EQ(con.rowText(4), dataRow("5B00", "", "[IY  Prefix]"));
}

TEST_F(ExpandedViewTest, FrameNamesAndLabels) {
    // 5B00 is labelled twice and the first entry, SCREEN, must win both in the label column and as
    // an operand. 0010 has a label as well as a ROM name: the plain CALL shows the name, the
    // prefixed one the label.
    app.document.annotations.addressLabels = {{0x5B00, "SCREEN"}, {0x0010, "PRINT"}, {0x5B00, "SECOND"}};
    poke(0x5B00, {0xCD, 0x10, 0x00,        // 5B00 CALL Print a character
                  0xC3, 0x08, 0x00,        // 5B03 JP Error restart
                  0xCD, 0x6E, 0x0D,        // 5B06 CALL 0D6E, not in the table
                  0xCD, 0x95, 0x17,        // 5B09 the first of the two 1795 rows
                  0xDD, 0xCD, 0x10, 0x00,  // 5B0C +CALL nn is not a ROM call: the label
                  0xD7,                    // 5B10 RST 10H as it stands
                  0xCD, 0x00, 0x5B,        // 5B11 CALL SCREEN
                  0xC2, 0x14, 0x32});      // 5B14 JP NZ,3214
    // None of these keys may scroll or close the view, so the rows below still begin at 5B00.
    show(0x5B00, {"a", key::UP, key::DOWN, key::PGDN, key::ENTER});

    EXPECT_EQ(con.rowText(1),
              "┌────┬──────────┬────────────────────────────────────────┤  GAME  ├────────────┐");
    EXPECT_EQ(con.rowText(2),
              "│Addr│Label     │Disassembly                                                   │");
    EXPECT_EQ(con.rowText(3),
              "├────┼──────────┼──────────────────────────────────────────────────────────────┤");
    EXPECT_EQ(con.rowText(25),
              "└────┴──────────┴──────────────────────────────────────────────────────────────┘");
    // The eight cells between the title's brackets: two blanks, GAME in colour 11, two blanks.
    EXPECT_EQ(colours(1, 59, 66), "77BBBB77");

    struct Row {
        int row;
        const char* address;
        const char* label;
        const char* text;
        // Text starts in column 18, so the operand after "CALL " starts in 23 and the 17
        // characters of "Print a character" end in 39. Call and jump targets in the ROM have
        // colour 12 even without a name, as 0D6E shows; labels have 15. A range of 0 to 0 matches
        // no column, for rows with nothing coloured.
        int colourFrom, colourTo, colour;  // the coloured operand's columns
    } rows[] = {
        {4, "5B00", "SCREEN", "CALL Print a character", 23, 39, 12},
        {5, "5B03", "", "JP   Error restart", 23, 35, 12},
        {6, "5B06", "", "CALL 0D6E", 23, 26, 12},
        {7, "5B09", "", "CALL Handle LIST, LLIST commands", 23, 49, 12},
        {8, "5B0C", "", "+CALL PRINT", 24, 28, 15},
        {9, "5B10", "", "RST  10H", 0, 0, 0},
        {10, "5B11", "", "CALL SCREEN", 23, 28, 15},
        {11, "5B14", "", "JP   NZ,Integer truncation towards zero (3A)", 26, 61, 12},
        {12, "5B17", "", "NOP", 0, 0, 0},
        {24, "5B23", "", "NOP", 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(con.rowText(r.row), dataRow(r.address, r.label, r.text));
        // Columns 1 and 80 hold the outer border and are left out; the inner borders at 6 and 17
        // are included and must have colour 7.
        for (int c = 2; c <= 79; ++c) {
            int want = c >= r.colourFrom && c <= r.colourTo ? r.colour : 7;
            EXPECT_EQ(con.cellAt(r.row, c).foreground, want) << "column " << c;
            EXPECT_EQ(con.cellAt(r.row, c).background, 0) << "column " << c;
        }
    }
}

TEST_F(ExpandedViewTest, OnlyEscLeaves) {
    poke(0x8000, {0xCD, 0x10, 0x00});
    app.browser.topAddress = 0x8000;
    backend.push({"e", key::UP, key::PGDN, key::ENTER, " "});
    // The exception shows that the view was still asking for input after all five keys, and the
    // rows below that PgDn did not move it.
    EXPECT_THROW(showExpandedView(app), ScriptEnded);
    EXPECT_EQ(backend.keysRead, 5);
    EXPECT_EQ(con.rowText(4), dataRow("8000", "", "CALL Print a character"));
    EXPECT_EQ(con.rowText(5), dataRow("8003", "", "NOP"));
}

TEST_F(ExpandedViewTest, EndOfMemoryAndLongLabels) {
    const std::string empty = dataRow("", "", "");
    struct Case {
        std::int32_t top;
        std::vector<int> bytes;
        // An instruction cut off by FFFF is treated in two ways: LD HL,nn without its high byte is
        // shown with 00 there, giving 0034, while DJNZ or JR without a displacement gets no row at
        // all.
        std::vector<std::string> rows;  // rows 4, 5, ...; the rest up to row 24 are empty
    } cases[] = {
        {0xFFFE, {0x00, 0x00}, {dataRow("FFFE", "", "NOP"), dataRow("FFFF", "", "NOP")}},
        {0xFFFC,
         {0x00, 0x00, 0x21, 0x34},
         {dataRow("FFFC", "", "NOP"), dataRow("FFFD", "", "NOP"), dataRow("FFFE", "", "LD   HL,0034")}},
        {0xFFFF, {0x10}, {}},  // DJNZ without its displacement: nothing to show
        {0xFFFE, {0x00, 0x18}, {dataRow("FFFE", "", "NOP")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex4(c.top));
        // The cases overlap in addresses, so bytes left from one would change the next.
        app.document.memory.clear();
        poke(c.top, c.bytes);
        show(c.top);
        for (int row = 4; row <= 24; ++row) {
            std::size_t i = static_cast<std::size_t>(row - 4);
            EXPECT_EQ(con.rowText(row), i < c.rows.size() ? c.rows[i] : empty) << "row " << row;
        }
    }

    // A label of more than ten characters runs over the border until the disassembly.
    app.document.memory.clear();
    app.document.annotations.addressLabels = {{0x8000, "ABCDEFGHIJKLMNOP"}};
    show(0x8000);
    // The label starts in column 7 and its eleventh letter, K, covers the border in column 17.
    // From column 18 the disassembly replaces the rest, including O and P, which become blanks.
    EXPECT_EQ(con.rowText(4, 1, 22), "│8000│ABCDEFGHIJKNOP  ");
}

// ---- Opcode lookup ----

// The row index (1-based) of the first lookup row that is exactly `row`.
int indexOf(const std::string& row) {
    const auto& rows = lookupRows();
    auto it = std::find(rows.begin(), rows.end(), row);
    // Row numbers start at 1, which leaves 0 free to mean that no such row exists.
    return it == rows.end() ? 0 : static_cast<int>(it - rows.begin()) + 1;
}

TEST(LookupRowsTest, SortedDocumentedInstructions) {
    const auto& rows = lookupRows();
    ASSERT_EQ(rows.size(), 641u);
    EXPECT_EQ(rows.front(), "8E        ADC  A,(HL)");
    EXPECT_EQ(rows[637], "DD        [IX  Prefix]");
    EXPECT_EQ(rows[638], "FD        [IY  Prefix]");
    // Both rows have the same text after the opcode field, so their order among themselves is left
    // open.
    std::set<std::string> lastTwo = {rows[639], rows[640]};
    EXPECT_EQ(lastTwo, (std::set<std::string>{"CB        [Prefix]", "ED        [Prefix]"}));

    int perField[5] = {};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& r = rows[i];
        // The first ten characters hold the opcode bytes and the instruction text begins at index
        // 10. ASSERT stops the test on a shorter row before r[10] is read.
        ASSERT_GT(r.size(), 10u);
        EXPECT_TRUE(r[10] != '+' && r[10] != '*' && r[10] != ' ') << r;
        // The order of these tests matters. The one-byte DD row also starts with "DD ", and so do
        // the DD CB rows, so the blank test comes first and DD CB before DD.
        std::string field = r.substr(0, 10);
        if (field.substr(2) == std::string(8, ' '))
            ++perField[0];
        else if (field.starts_with("DD CB "))
            ++perField[4];
        else if (field.starts_with("DD "))
            ++perField[1];
        else if (field.starts_with("CB "))
            ++perField[2];
        else if (field.starts_with("ED "))
            ++perField[3];
        // Only up to 14 characters of the instruction text are compared, not the opcode bytes, and
        // equal neighbours are allowed.
        if (i > 0) {
            EXPECT_LE(rows[i - 1].substr(10, 14), r.substr(10, 14)) << r;
        }
    }
    // One-byte, DD, CB, ED and DD CB rows: 256 + 39 + 256 + 58 + 32 = 641, so every row falls into
    // one of the five groups. The prefix rows count as one-byte rows.
    EXPECT_EQ(std::vector<int>(perField, perField + 5), (std::vector<int>{256, 39, 256, 58, 32}));

    const char* examples[] = {"3E        LD   A,n", "DD 21     LD   IX,nn", "CB 00     RLC  B",
                              "ED 44     NEG", "DD CB 06  RLC  (IX+n)"};
    for (const char* e : examples) EXPECT_NE(indexOf(e), 0) << e;
    // Rows with equal keys stand together.
    EXPECT_EQ(indexOf("ED 63     LD   (nn),HL"), indexOf("22        LD   (nn),HL") + 1);
    EXPECT_EQ(indexOf("ED 6B     LD   HL,(nn)"), indexOf("2A        LD   HL,(nn)") + 1);
}

// With full decoding the FD and FD CB forms are listed too, as the DD ones with IY.
TEST(LookupRowsTest, FullDecodingAddsTheFdRows) {
    const auto& rows = lookupRows(true);
    // One FD row for each of the 39 DD rows and one FD CB row for each of the 32 DD CB rows, 712
    // in all.
    ASSERT_EQ(rows.size(), 641u + 39u + 32u);
    int fd = 0, fdcb = 0;
    for (const std::string& r : rows) {
        fd += r.starts_with("FD ") && r[3] != ' ' && !r.starts_with("FD CB ");  // not "FD  [IY  Prefix]"
        fdcb += r.starts_with("FD CB ");
        // Holds both ways: IY may appear only in rows starting with FD, and each of those must
        // mention it, the prefix row included.
        EXPECT_EQ(r.starts_with("FD ") && r.size() > 10, r.find("IY") != std::string::npos) << r;
    }
    EXPECT_EQ(fd, 39);
    EXPECT_EQ(fdcb, 32);
    for (const char* e : {"FD 21     LD   IY,nn", "FD CB 06  RLC  (IY+n)", "FD E9     JP   (IY)"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), e), rows.end()) << e;
    // Sorted as before: the IX row before the IY row of the same instruction.
    auto at = [&](const char* r) { return std::find(rows.begin(), rows.end(), r) - rows.begin(); };
    EXPECT_LT(at("DD 21     LD   IX,nn"), at("FD 21     LD   IY,nn"));
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].substr(10, 14), rows[i].substr(10, 14));

    // The lookup screen lists them while full decoding is on: typing LDIY finds them.
    ScriptedBackend backend;
    Console con{backend};
    backend.push({"L", "D", "I", "Y"});
    EXPECT_THROW(opcodeLookup(con, true), ScriptEnded);
    bool shown = false;
    // The found row may stand anywhere in the list, so all 23 screen rows are searched.
    for (int row = 2; row <= 24; ++row) shown = shown || con.rowText(row, 46, 79).starts_with("FD 21     LD   IY,nn");
    EXPECT_TRUE(shown);
    backend.push({"L", "D", "I", "Y"});
    EXPECT_THROW(opcodeLookup(con, false), ScriptEnded);
    EXPECT_GT(backend.beeps, 0);  // no IY row without it
}

struct LookupTest : ::testing::Test {
    // Must be declared before con, which is constructed from it; members are initialised in order
    // of declaration.
    ScriptedBackend backend;
    Console con{backend};

    // Runs the lookup over the keys; without a final Esc the script's end stops it.
    void run(const ScriptKeys& keys) {
        backend.push(keys);
        if (!keys.empty() && keys.back() == key::ESC) {
            opcodeLookup(con);
        } else {
            EXPECT_THROW(opcodeLookup(con), ScriptEnded);
        }
    }
    // The rows shown from `top` with `selected` highlighted, checked cell by cell.
    void expectList(int top, int selected) {
        // The list shows 23 rows on screen rows 2 to 24, so list row top appears on screen row 2.
        // Passing 0 as selected expects no highlighted row.
        const auto& rows = lookupRows();
        for (int i = top; i < top + 23; ++i) {
            int screenRow = i - top + 2;
            EXPECT_EQ(con.rowText(screenRow, 46, 79), padRight(rows[static_cast<std::size_t>(i - 1)], 34))
                << "row " << screenRow;
            bool lit = i == selected;
            // Both edges and one column between them are sampled, enough to see that the highlight
            // spans the full 34 columns.
            for (int c : {46, 60, 79}) {
                EXPECT_EQ(con.cellAt(screenRow, c).foreground, lit ? 0 : 7) << "row " << screenRow;
                EXPECT_EQ(con.cellAt(screenRow, c).background, lit ? 7 : 0) << "row " << screenRow;
            }
        }
        // After drawing the highlight the console's current colours must be back to 7 on 0.
        EXPECT_EQ(con.foreground(), 7);
        EXPECT_EQ(con.background(), 0);
    }
};

TEST_F(LookupTest, Keys) {
    // Positions are looked up in the list instead of being written as numbers. Away from the ends
    // of the list the selection has 12 rows above it, hence the "- 12" in the expected tops.
    const int neg = indexOf("ED 44     NEG");
    const int firstJp = indexOf("E9        JP   (HL)");
    const int firstJr = indexOf("38        JR   C,d");
    const int ldA = indexOf("0A        LD   A,(BC)");
    struct Case {
        const char* name;
        ScriptKeys keys;
        int top, selected, beeps;
    } cases[] = {
        {"entry", {}, 1, 1, 0},
        {"type-ahead", {"N", "E", "G"}, neg - 12, neg, 0},
        {"no match beeps", {"n", "e", "g", "q"}, neg - 12, neg, 1},
        {"backspace finds again", {"j", "p", key::BACKSPACE, "R"}, firstJr - 12, firstJr, 0},
        {"jp", {"j", "p"}, firstJp - 12, firstJp, 0},
        {"blanks are skipped", {"L", "D", " ", "A"}, ldA - 12, ldA, 0},
        {"backspace to nothing", {"x", key::BACKSPACE}, 1, 0, 0},
        {"then down", {"x", key::BACKSPACE, key::DOWN}, 1, 1, 0},
        {"backspace with nothing typed", {key::DOWN, key::BACKSPACE}, 1, 2, 0},
        {"up at the top", {key::UP, key::PGUP}, 1, 1, 0},
        {"down places row 14 in the middle", key::DOWN * 13, 2, 14, 0},
        {"page down", {key::PGDN}, 11, 23, 0},
        {"arrows forget typing", {"N", "E", key::DOWN, "G"}, neg + 1 - 12, neg + 1, 1},
        {"other keys do nothing", {key::F2, key::LEFT, key::ENTER}, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The backend is shared by all the cases and its count would otherwise add up. The
        // selection needs no reset: each run starts again at row 1.
        backend.beeps = 0;
        run(c.keys);
        expectList(c.top, c.selected);
        EXPECT_EQ(backend.beeps, c.beeps);
    }
}

TEST_F(LookupTest, EndOfTheList) {
    // PgDn 28 times reaches row 617, Down 13 times row 630, one more PgDn the last row.
    ScriptKeys keys = key::PGDN * 28 + key::DOWN * 13;
    // PgDn moves 22 rows, so 28 of them lead from row 1 to 1 + 28 * 22 = 617.
    run(keys);
    expectList(630 - 12, 630);
    keys.push_back(key::PGDN);
    run(keys);
    // 630 + 22 would pass the end, so the selection stops at 641 and the top at 619, which keeps
    // all 23 rows filled.
    expectList(619, 641);
    // Down on the last row changes nothing. With Esc at the end, run expects the lookup to return
    // normally instead of throwing.
    keys.insert(keys.end(), {key::DOWN, key::ESC});
    run(keys);
    expectList(619, 641);
}

}  // namespace
