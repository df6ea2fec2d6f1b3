#include "screens/follow.h"

#include <gtest/gtest.h>

#include <tuple>

#include "app/main_loop.h"
#include "fixtures/main_screen.h"
#include "fixtures/scripted.h"
#include "platform/keys.h"
#include "screens/main_screen.h"
#include "tables/text.h"
#include "z80/references.h"

using namespace qelt;

namespace {

struct FollowTest : MainScreenFixture {
    std::string promptArea() {
        return con.rowText(21, 46, 79) + "|" + con.rowText(22, 46, 79) + "|" + con.rowText(23, 46, 79);
    }
};

std::string panelRows(const std::string& a, const std::string& b = "", const std::string& c = "") {
    return padRight(a, 34) + "|" + padRight(b, 34) + "|" + padRight(c, 34);
}

// Enter on each kind of operand: where the page goes, or the beep and the ROM's name.
TEST_F(FollowTest, EnterFollowsTheTopRow) {
    struct Case {
        ViewMode mode;
        std::vector<int> bytes;
        std::int32_t top;  // after Enter
        int beeps;
        std::string prompt;  // the prompt area after Enter ("" : blank)
    } cases[] = {
        {ViewMode::Assembly, {0xCD, 0x00, 0x90}, 0x9000, 0, ""},        // CALL nn
        {ViewMode::Assembly, {0xC2, 0x00, 0xA0}, 0xA000, 0, ""},        // JP NZ,nn
        {ViewMode::Assembly, {0x18, 0xFE}, 0x8000, 0, ""},              // JR to itself
        {ViewMode::Assembly, {0x10, 0x10}, 0x8012, 0, ""},              // DJNZ
        {ViewMode::Assembly, {0x21, 0x00, 0xC0}, 0xC000, 0, ""},        // LD HL,nn
        {ViewMode::Assembly, {0x3A, 0x3C, 0x5C}, 0x5C3C, 0, ""},        // LD A,(nn)
        {ViewMode::Assembly, {0x22, 0x4B, 0x5C}, 0x5C4B, 0, ""},        // LD (nn),HL
        {ViewMode::Assembly, {0xED, 0x4B, 0x00, 0x70}, 0x7000, 0, ""},  // LD BC,(nn)
        {ViewMode::Assembly, {0xDD, 0x21, 0x00, 0xB0}, 0xB000, 0, ""},  // LD IX,nn
        {ViewMode::Assembly, {0xFF}, 0x8000, 1, panelRows("ROM 0038:", "Maskable interrupt routine")},
        {ViewMode::Assembly,
         {0xCD, 0x3F, 0x05},
         0x8000,
         1,
         panelRows("ROM 053F:", "Reset border and check BREAK key", "for LOAD and SAVE")},
        {ViewMode::Assembly, {0xC3, 0x6E, 0x0D}, 0x8000, 1, panelRows("ROM 0D6E, not in the snapshot")},
        {ViewMode::Assembly, {0x00}, 0x8000, 1, ""},                    // no address
        {ViewMode::Assembly, {0xD3, 0xFE}, 0x8000, 1, ""},              // a port is no address
        {ViewMode::Assembly, {0xFD, 0x21, 0x00, 0x90}, 0x8000, 1, ""},  // [IY  Prefix]
        {ViewMode::Hex, {0x00, 0x90}, 0x9000, 0, ""},                   // the word at the top address
        {ViewMode::Dump, {0x34, 0xE2}, 0xE234, 0, ""},
        {ViewMode::Dump, {0x10, 0x00}, 0x8000, 1, panelRows("ROM 0010:", "Print a character")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex2(c.bytes[0]) + " " + std::to_string(static_cast<int>(c.mode)));
        app.document.memory.clear();
        app.browser.history.clear();
        backend.beeps = 0;
        poke(0x8000, c.bytes);
        show(c.mode, 0x8000);
        run({key::ENTER});
        EXPECT_EQ(app.browser.topAddress, c.top);
        EXPECT_EQ(con.rowText(4, 2, 5), hex4(c.top));
        EXPECT_EQ(backend.beeps, c.beeps);
        EXPECT_EQ(promptArea(), c.prompt.empty() ? panelRows("") : c.prompt);
        EXPECT_EQ(app.browser.history.size(), c.beeps == 0 ? 1u : 0u);
    }
    // The routine's name goes with the next key, which is handled as usual.
    app.document.memory.clear();
    poke(0x8000, {0xCD, 0x10, 0x00});
    show(ViewMode::Assembly, 0x8000);
    run({key::ENTER, key::DOWN});
    EXPECT_EQ(promptArea(), panelRows(""));
    EXPECT_EQ(app.browser.topAddress, 0x8003);
    EXPECT_EQ(con.cellAt(22, 46).foreground, 7);
}

TEST_F(FollowTest, BackspaceRestoresAddressAndViewMode) {
    poke(0x8000, {0x00, 0x90});  // in Hex: the word 9000
    poke(0x9000, {0xC3, 0x00, 0xA0});
    show(ViewMode::Hex, 0x8000);
    run({key::ENTER, "v", "a", key::ENTER, key::DOWN});
    EXPECT_EQ(app.browser.viewMode, ViewMode::Assembly);
    EXPECT_EQ(app.browser.topAddress, 0xA001);
    run({key::BACKSPACE});
    EXPECT_EQ(app.browser.topAddress, 0x9000);
    EXPECT_EQ(app.browser.viewMode, ViewMode::Assembly);
    run({key::BACKSPACE});
    EXPECT_EQ(app.browser.topAddress, 0x8000);
    EXPECT_EQ(app.browser.viewMode, ViewMode::Hex);
    EXPECT_EQ(con.rowText(2, 1, 45), "│Addr│               Contents               │");
    EXPECT_EQ(backend.beeps, 0);
    run({key::BACKSPACE});  // nothing left
    EXPECT_EQ(backend.beeps, 1);
    EXPECT_EQ(app.browser.topAddress, 0x8000);
}

// As far back as 64 steps: the oldest places are dropped.
TEST_F(FollowTest, HistoryHoldsSixtyFourPlaces) {
    for (int i = 0; i < 70; ++i)
        poke(0x8000 + 3 * i, {0xC3, (0x8000 + 3 * (i + 1)) & 0xFF, (0x8000 + 3 * (i + 1)) >> 8});
    show(ViewMode::Assembly, 0x8000);
    run(key::ENTER * 70);
    EXPECT_EQ(app.browser.topAddress, 0x8000 + 3 * 70);
    EXPECT_EQ(app.browser.history.size(), 64u);
    run(key::BACKSPACE * 64);
    EXPECT_EQ(app.browser.topAddress, 0x8000 + 3 * 6);
    EXPECT_EQ(backend.beeps, 0);
    run({key::BACKSPACE});
    EXPECT_EQ(backend.beeps, 1);
}

// Key I: the help panel shows the setting, and the page decodes FD as IY instructions.
TEST_F(FollowTest, KeyISwitchesFullDecoding) {
    poke(0x8000, {0xFD, 0x21, 0x00, 0x90, 0xDD, 0x7E, 0xFE});
    show(ViewMode::Assembly, 0x8000);
    EXPECT_EQ(con.rowText(20, 46, 79), "I : Full IY decoding          Off ");
    EXPECT_EQ(con.cellAt(20, 76).foreground, 10);
    EXPECT_EQ(con.cellAt(20, 46).foreground, 7);
    EXPECT_EQ(con.rowText(24, 46, 79), "R : Refs  Enter : Go  Bksp : Back ");
    EXPECT_EQ(con.rowText(4, 22, 44), padRight("[IY  Prefix]", 23));
    run({"i"});
    EXPECT_TRUE(app.browser.fullDecoding);
    EXPECT_EQ(con.rowText(20, 46, 79), "I : Full IY decoding          On  ");
    EXPECT_EQ(con.rowText(4, 1, 44), "│8000│FD 21 00 90   │LD   IY,9000           ");
    EXPECT_EQ(con.rowText(5, 22, 44), padRight("LD   A,(IX-02)", 23));
    run({key::ENTER});
    EXPECT_EQ(app.browser.topAddress, 0x9000);
    run({key::BACKSPACE, "I"});
    EXPECT_FALSE(app.browser.fullDecoding);
    EXPECT_EQ(con.rowText(20, 46, 79), "I : Full IY decoding          Off ");
    EXPECT_EQ(con.rowText(5, 22, 44), padRight("LD   HL,9000", 23));  // 8001, after the FD alone
}

// A fixture with each kind of reference to 9000h, one found only from inside another
// instruction, and one inside a data description's range.
struct ReferencesTest : FollowTest {
    void SetUp() override {
        FollowTest::SetUp();
        poke(0x8000, {0xCD, 0x00, 0x90});        // CALL 9000
        poke(0x8010, {0xC3, 0x00, 0x90});        // JP 9000
        poke(0x8020, {0x21, 0x00, 0x90});        // LD HL,9000
        poke(0x8030, {0x3A, 0x00, 0x90});        // LD A,(9000)
        poke(0x8040, {0x32, 0x00, 0x90});        // LD (9000),A
        poke(0x8050, {0xDD, 0x21, 0x00, 0x90});  // LD IX,9000, and LD HL,9000 from 8051
        poke(0x8060, {0xFF});                    // RST 38
        poke(0x8FF0, {0x18, 0x0E});              // JR 9000
        poke(0x8FF8, {0x10, 0x06});              // DJNZ 9000
        app.document.annotations.addressLabels = {{0x9000, "TARGET"}};
        app.document.annotations.dataDescriptions = {{0x8040, 0x8045, "table\x01"}};
    }
};

TEST_F(ReferencesTest, EveryKindAtEveryByteOffset) {
    std::vector<std::pair<std::int32_t, std::string>> found;
    for (const CrossReference& r : findReferences(app.document.memory, 0x9000))
        found.emplace_back(r.from, std::string(referenceKindName(r)));
    EXPECT_EQ(found, (std::vector<std::pair<std::int32_t, std::string>>{{0x8000, "call"},
                                                                        {0x8010, "jump"},
                                                                        {0x8020, "value"},
                                                                        {0x8030, "read"},
                                                                        {0x8040, "write"},
                                                                        {0x8050, "value"},
                                                                        {0x8051, "value"},
                                                                        {0x8FF0, "relative jump"},
                                                                        {0x8FF8, "DJNZ"}}));
    ASSERT_EQ(findReferences(app.document.memory, 0x0038).size(), 1u);
    EXPECT_EQ(referenceKindName(findReferences(app.document.memory, 0x0038)[0]), "RST");
    EXPECT_TRUE(findReferences(app.document.memory, 0xA123).empty());
    // A port number is not an address.
    poke(0x8070, {0xD3, 0xFE});
    EXPECT_TRUE(findReferences(app.document.memory, 0x00FE).empty());

    const std::vector<std::string> rows =
        referenceRows(app, 0x9000, findReferences(app.document.memory, 0x9000));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "References to 9000 TARGET: 9");
    EXPECT_EQ(rows[1], "8000  " + padRight("CALL TARGET", 40) + "  " + padRight("call", 13));
    EXPECT_EQ(rows[5],
              "8040  " + padRight("LD   (TARGET),A", 40) + "  " + padRight("write", 13) + "  data: table?");
    EXPECT_EQ(rows[7], "8051  " + padRight("LD   HL,TARGET", 40) + "  " + padRight("value", 13));
    for (const std::string& row : rows) EXPECT_LE(row.size(), 76u);
    EXPECT_EQ(referenceRows(app, 0x0038, findReferences(app.document.memory, 0x0038))[0],
              "References to 0038 Maskable interrupt routine: 1");
}

// Full decoding: each instruction once, and what lies inside another instruction of the
// decoding from 4000h said so.
TEST_F(ReferencesTest, FullDecodingListsEachInstructionOnce) {
    poke(0x8070, {0xFD, 0x21, 0x00, 0x90});        // LD IY,9000, and LD HL,9000 from 8071
    poke(0x8080, {0x3E, 0xCD, 0x00, 0x90});        // LD A,CD: CALL 9000 from 8081 inside it
    poke(0x8090, {0xDD, 0xDD, 0x22, 0x00, 0x90});  // a prefix of no effect, LD (9000),IX
    poke(0x80A0, {0x01, 0xDD, 0x21, 0x00, 0x90});  // LD BC,21DD: LD IX,9000 from 80A1 inside it
    std::vector<std::tuple<std::int32_t, std::string, std::optional<std::int32_t>>> found;
    const std::vector<CrossReference> references =
        findReferences(app.document.memory, 0x9000, {.fullIndex = true});
    for (const CrossReference& r : references) found.emplace_back(r.from, referenceKindName(r), r.inside);
    using Row = std::tuple<std::int32_t, std::string, std::optional<std::int32_t>>;
    EXPECT_EQ(found, (std::vector<Row>{{0x8000, "call", {}},
                                       {0x8010, "jump", {}},
                                       {0x8020, "value", {}},
                                       {0x8030, "read", {}},
                                       {0x8040, "write", {}},
                                       {0x8050, "value", {}},
                                       {0x8070, "value", {}},
                                       {0x8081, "call", 0x8080},
                                       {0x8091, "write", {}},
                                       {0x80A1, "value", 0x80A0},
                                       {0x8FF0, "relative jump", {}},
                                       {0x8FF8, "DJNZ", {}}}));
    // Of an instruction and its shadow, the one in step with the decoding from 4000h.
    poke(0x80B0, {0x3E, 0xFD, 0x21, 0x00, 0x90});  // LD A,FD, then LD HL,9000 in step
    const std::vector<CrossReference> more = findReferences(app.document.memory, 0x9000, {.fullIndex = true});
    ASSERT_EQ(more.size(), references.size() + 1);
    EXPECT_EQ(more[10].from, 0x80B2);
    EXPECT_FALSE(more[10].inside);

    app.browser.fullDecoding = true;
    const std::vector<std::string> rows = referenceRows(app, 0x9000, references);
    EXPECT_EQ(rows[0], "References to 9000 TARGET: 12");
    EXPECT_EQ(rows[8],
              "8081  " + padRight("CALL TARGET", 40) + "  " + padRight("call", 13) + "  inside 8080");
    EXPECT_EQ(rows[7], "8070  " + padRight("LD   IY,TARGET", 40) + "  " + padRight("value", 13));
}

TEST_F(ReferencesTest, KeyRListsAndEnterGoesThere) {
    show(ViewMode::Assembly, 0x9000);
    // Enter alone takes the top row's address; the highlight starts on the first
    // reference, Down takes it to the second.
    run({"r", key::ENTER, key::DOWN, key::ENTER});
    EXPECT_EQ(app.browser.topAddress, 0x8010);
    EXPECT_EQ(con.rowText(4, 22, 44), padRight("JP   TARGET", 23));
    EXPECT_EQ(con.rowText(22, 46, 79), std::string(34, ' '));  // the prompt is gone
    run({key::BACKSPACE});
    EXPECT_EQ(app.browser.topAddress, 0x9000);
    // A ROM address typed at the prompt.
    run({"r", "3", "8", key::ENTER, key::ENTER});
    EXPECT_EQ(app.browser.topAddress, 0x8060);
    // Esc in the list leaves the page where it was.
    run({"r", "9", "0", "0", "0", key::ENTER, key::ESC});
    EXPECT_EQ(app.browser.topAddress, 0x8060);
    // Esc empties the prompt and a second Esc leaves it: no list, and the next keys are the
    // main screen's.
    run({"r", "9", key::ESC, key::ESC, "j", "8", "0", "0", "0", key::ENTER});
    EXPECT_EQ(app.browser.topAddress, 0x8000);
    EXPECT_EQ(con.rowText(22, 46, 79), std::string(34, ' '));
}

TEST_F(ReferencesTest, TheListAndTheNoneMessage) {
    show(ViewMode::Assembly, 0x9000);
    backend.push({key::ENTER});
    EXPECT_THROW(crossReferences(app), ScriptEnded);  // the list waits for a key
    EXPECT_EQ(con.rowText(2, 2, 77), padRight("References to 9000 TARGET: 9", 76));
    EXPECT_EQ(con.cellAt(2, 2).background, 0);  // the heading is not chosen
    EXPECT_EQ(con.rowText(3, 2, 5), "8000");
    EXPECT_EQ(con.cellAt(3, 2).background, 7);  // the selection bar on the first reference

    show(ViewMode::Assembly, 0x9000);
    backend.push({"a", "1", "2", "3", key::ENTER});
    EXPECT_THROW(crossReferences(app), ScriptEnded);  // the message box waits for a key
    bool said = false;
    for (int row = 1; row <= 25; ++row)
        said = said || con.rowText(row).find("No references to A123") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
