// The machine from the browser, from scripted keys: T runs a trace and marks what ran (and
// Hex and Dump what it read or wrote), Esc stops it, T again takes the marks away; R lists
// the run-time references; K shows the registers; D proposes descriptions from the trace.
#include "screens/trace_screen.h"

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "files/files.h"
#include "fixtures/main_screen.h"
#include "fixtures/scripted.h"
#include "machine/proposals.h"
#include "platform/keys.h"
#include "report_support.h"
#include "screens/annotation_editor.h"
#include "screens/follow.h"
#include "screens/main_screen.h"
#include "tables/text.h"

using namespace qelt;
using qelt::testing_support::ScratchDir;

namespace {

// The loop of nine passes that calls a routine every third pass, then sums a table of four
// bytes that never runs, stores the sum, and halts with the interrupts off.
const std::vector<std::uint8_t> PROGRAM = {
    0x06, 0x09,        // 8000 LD B,9
    0x0E, 0x03,        // 8002 LD C,3
    0x0D,              // 8004 loop: DEC C
    0x20, 0x05,        // 8005 JR NZ,skip
    0xCD, 0x20, 0x80,  // 8007 CALL routine
    0x0E, 0x03,        // 800A LD C,3
    0x10, 0xF6,        // 800C skip: DJNZ loop
    0x21, 0x30, 0x80,  // 800E LD HL,table
    0x06, 0x04,        // 8011 LD B,4
    0xAF,              // 8013 XOR A
    0x86,              // 8014 sum: ADD A,(HL)
    0x23,              // 8015 INC HL
    0x10, 0xFC,        // 8016 DJNZ sum
    0x32, 0x40, 0x80,  // 8018 LD (8040h),A
    0xF3,              // 801B DI
    0x76,              // 801C HALT
    0x00, 0x00, 0x00,  // 801D
    0xC9,              // 8020 routine: RET
};
constexpr std::int32_t TABLE = 0x8030;

struct TraceScreenTest : MainScreenFixture {
    ScratchDir dir;

    void SetUp() override {
        MainScreenFixture::SetUp();
        for (std::size_t i = 0; i < PROGRAM.size(); ++i)
            app.document.writeByte(0x8000 + static_cast<int>(i), PROGRAM[i]);
        for (int i = 0; i < 4; ++i) app.document.writeByte(TABLE + i, 0x11 * (i + 1));
        Z80Registers r;
        r.pc = 0x8000;
        r.sp = 0xFF00;
        r.tstates = 0;
        app.document.snapshot.registers = r;
        std::vector<std::uint8_t> rom(16384, 0x76);
        rom[0x38] = 0xFB;
        rom[0x39] = 0xC9;
        app.romFile = dir.file("test.rom");
        ASSERT_EQ(writeFileReplacing(*app.romFile, rom), "");
        show(ViewMode::Assembly, 0x8000);
    }
    // The rows whose column 21 holds the trace's mark, by their address.
    std::vector<std::string> markedRows() const {
        std::vector<std::string> out;
        for (int row = 4; row <= 24; ++row) {
            const Cell& c = con.cellAt(row, 21);
            if (c.code == 0x10) {
                EXPECT_EQ(c.foreground, 14);
                out.push_back(con.rowText(row, 2, 5));
            } else {
                EXPECT_EQ(c.code, 0xB3) << row;  // the frame's line
                EXPECT_EQ(c.foreground, 7);
            }
        }
        return out;
    }
};

}  // namespace

// T marks the rows whose instruction ran, says so in the key help and notes what ran and why
// it stopped; the snapshot's memory and registers stay as they were. T again: the marks go.
TEST_F(TraceScreenTest, TMarksWhatRanAndTAgainTakesItAway) {
    const MemoryImage before = app.document.memory;
    const Z80Registers registers = *app.document.snapshot.registers;
    EXPECT_EQ(con.rowText(17, 46, 79), std::string(34, ' '));
    run({"t"});
    ASSERT_TRUE(app.trace);
    EXPECT_EQ(markedRows(), (std::vector<std::string>{"8000", "8002", "8004", "8005", "8007", "800A", "800C", "800E",
                                                      "8011", "8013", "8014", "8015", "8016", "8018", "801B", "801C",
                                                      "8020"}));
    EXPECT_EQ(con.rowText(17, 46, 79), "T : Trace On, 17 addresses ran    ");
    EXPECT_EQ(con.cellAt(17, 60).foreground, 10);  // "On, 17" in the colour of settings
    EXPECT_EQ(con.cellAt(17, 46).foreground, 7);
    EXPECT_EQ(con.rowText(21, 46, 79), padRight("Traced 0 frames: 17 ran", 34));
    EXPECT_EQ(con.rowText(22, 46, 79), padRight("halted with interrupts off at 801C", 34));
    EXPECT_EQ(app.document.memory.bytes(), before.bytes());
    EXPECT_EQ(app.document.readByte(0x8040), 0);  // the sum was stored in the trace's copy
    EXPECT_EQ(app.trace->memory.readByte(0x8040), 0xAA);
    EXPECT_EQ(*app.document.snapshot.registers, registers);
    run({"t"});
    EXPECT_FALSE(app.trace);
    EXPECT_TRUE(markedRows().empty());
    EXPECT_EQ(con.rowText(17, 46, 79), std::string(34, ' '));
}

// In Hex and Dump views the bytes the trace read or wrote are in the trace's colour; the Dump
// view's row 17 keeps its filter key beside the count.
TEST_F(TraceScreenTest, HexAndDumpMarkBytesReadOrWritten) {
    run({"t"});
    show(ViewMode::Hex, TABLE);
    for (int k = 0; k < 13; ++k) {
        const bool traced = k < 4;  // the table's four bytes, read by ADD A,(HL)
        EXPECT_EQ(con.cellAt(4, 7 + 3 * k).foreground, traced ? 14 : 7) << k;
    }
    EXPECT_EQ(con.cellAt(5, 7 + 3 * 3).foreground, 14);  // 8040h, written; 8030h + 13 = 803Dh starts row 5
    show(ViewMode::Dump, 0x8030);
    EXPECT_EQ(con.cellAt(4, 7).foreground, 14);
    EXPECT_EQ(con.cellAt(4, 7 + 16).foreground, 14);  // 8040h
    EXPECT_EQ(con.cellAt(4, 7 + 4).foreground, 7);
    EXPECT_EQ(con.rowText(17, 46, 79), "F : Filter On/Off  T : 17 ran     ");
}

// Esc stops a trace that would run its 500 frames; what ran is kept.
TEST_F(TraceScreenTest, EscStopsTheTrace) {
    app.document.writeByte(0x8000, 0x18);  // JR 8000h, for ever
    app.document.writeByte(0x8001, 0xFE);
    app.document.snapshot.registers->iff1 = app.document.snapshot.registers->iff2 = true;
    run({"t", key::ESC});
    ASSERT_TRUE(app.trace);
    EXPECT_EQ(app.trace->result.reason, StopReason::Stopped);
    EXPECT_EQ(app.trace->result.frames, 10u);
    EXPECT_EQ(con.rowText(22, 46, 79), padRight("stopped at 8000 by the user", 34));
}

// Without a ROM image there is no trace, and a box says why.
TEST_F(TraceScreenTest, NoRomImage) {
    app.romFile = dir.file("none.rom");
    run({"t", "x"});
    EXPECT_FALSE(app.trace);
}

// R lists the run-time references after the others, each marked "ran:" with its count.
TEST_F(TraceScreenTest, CrossReferencesAddTheRunTimeOnes) {
    run({"t"});
    auto row = [](const char* at, const char* instruction, const char* kind, const char* count) {
        return std::string(at) + "  " + padRight(instruction, 40) + "  " + padRight(kind, 13) + "  " + count;
    };
    EXPECT_EQ(runtimeReferenceRows(app, app.trace->counters->referencesTo(0x8020)),
              (std::vector<std::string>{row("8007", "CALL 8020", "ran: call", "3 times")}));
    EXPECT_EQ(runtimeReferenceRows(app, app.trace->counters->referencesTo(TABLE + 2)),
              (std::vector<std::string>{row("8014", "ADD  A,(HL)", "ran: read", "1 time")}));
    EXPECT_EQ(runtimeReferenceRows(app, app.trace->counters->referencesTo(0x800A)),
              (std::vector<std::string>{row("8020", "RET", "ran: return", "3 times")}));
    backend.push({"r", "8", "0", "2", "0", key::ENTER});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    // The list: the heading, the CALL found in memory, and the CALL seen running.
    EXPECT_EQ(con.rowText(2, 2, 37), "References to 8020: 1, at run time 1");
    EXPECT_EQ(con.rowText(3, 2, 15), "8007  CALL 802");
    const std::string ran = row("8007", "CALL 8020", "ran: call", "3 times");
    EXPECT_EQ(con.rowText(4, 2, 1 + static_cast<int>(ran.size())), ran);
}

// K shows the registers; Enter puts PC at the top of the page.
TEST_F(TraceScreenTest, RegistersScreen) {
    app.document.snapshot.registers->pc = 0x8011;
    run({"k"});
    EXPECT_NE(con.rowText(2, 1, 45).find("Registers of GAME.SNA"), std::string::npos) << con.rowText(2, 1, 45);
    EXPECT_NE(con.rowText(4, 1, 45).find("PC   8011"), std::string::npos) << con.rowText(4, 1, 45);
    show(ViewMode::Assembly, 0x8000);
    run({"k", key::ENTER});
    EXPECT_EQ(app.browser.topAddress, 0x8011);
    EXPECT_EQ(con.rowText(4, 2, 5), "8011");
}

// The editor's T lists what the trace proposes; Y adds it, N leaves the tables as they were.
TEST_F(TraceScreenTest, DescriptionsProposedFromTheTrace) {
    run({"t"});
    backend.push({"d", "t", "n", key::ESC});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_TRUE(app.document.annotations.codeDescriptions.empty());
    backend.push({"d", "t", "y", key::ESC});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    ASSERT_EQ(app.document.annotations.codeDescriptions.size(), 2u);
    EXPECT_EQ(rangeText(app.document.annotations.codeDescriptions[0]), "8000-801C");
    EXPECT_EQ(app.document.annotations.codeDescriptions[0].description, "Traced code: 53 instructions run");
    EXPECT_EQ(rangeText(app.document.annotations.codeDescriptions[1]), "8020-8020");
    // The table, and the stack the RET read its addresses from.
    ASSERT_EQ(app.document.annotations.dataDescriptions.size(), 2u);
    EXPECT_EQ(rangeText(app.document.annotations.dataDescriptions[0]), "8030-8033");
    EXPECT_EQ(app.document.annotations.dataDescriptions[0].description, "Traced data: 4 reads");
    EXPECT_EQ(rangeText(app.document.annotations.dataDescriptions[1]), "FEFE-FEFF");
}

// Proposals merge across the smallest gaps first to fit the room a table has left, and leave
// out what a description of their kind covers already.
TEST(TraceProposals, MergedToFitTheTables) {
    MemoryImage memory;  // all NOPs
    RunCounters counters;
    for (int a : {0x8000, 0x8002, 0x8005, 0x800A, 0x9000}) counters.executed[static_cast<std::size_t>(a)] = 2;
    counters.firstRead[0xA000] = {3, 0x8000};
    counters.firstRead[0x8002] = {5, 0x8000};  // read, but code: no data proposal
    AnnotationTables tables;
    tables.codeDescriptions.push_back({0x9000, 0x9010, "described already"});
    for (int i = 0; i < MAX_ANNOTATIONS - 3; ++i) tables.codeDescriptions.push_back({0xF000, 0xF000, "x"});
    std::vector<ProposedDescription> p = proposeDescriptions(memory, counters, tables);
    ASSERT_EQ(p.size(), 3u);
    // Room for two code descriptions: of the gaps 1, 2 and 4 bytes the two smallest go.
    EXPECT_EQ(p[0].range, (MemoryRange{0x8000, 0x8005}));
    EXPECT_EQ(p[0].count, 6u);
    EXPECT_EQ(p[1].range, (MemoryRange{0x800A, 0x800A}));
    EXPECT_EQ(p[2].kind, AnnotationKind::Data);
    EXPECT_EQ(p[2].range, (MemoryRange{0xA000, 0xA000}));
    EXPECT_EQ(p[2].description, "Traced data: 3 reads");
    tables.codeDescriptions.push_back({0xF000, 0xF000, "x"});
    tables.codeDescriptions.push_back({0xF000, 0xF000, "x"});  // full
    p = proposeDescriptions(memory, counters, tables);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, AnnotationKind::Data);
}
