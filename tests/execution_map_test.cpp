// Code execution maps in every form they are read in, and the runs of whole instructions
// they make; and qelt --ctl --map, which reads back the map of a trace.
#include "machine/execution_map.h"

#include <gtest/gtest.h>

#include <sstream>

#include "annotations/description_file.h"
#include "app/batch.h"
#include "files/beside_snapshot.h"
#include "files/files.h"
#include "report_support.h"
#include "snapshot/snapshot_io.h"

using namespace qelt;
using qelt::testing_support::ScratchDir;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes carry no terminating NUL, so text("") gives an input of length zero.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The addresses a map gives, with their counts.
std::vector<std::pair<int, std::uint32_t>> entries(const ExecutionMap& map) {
    std::vector<std::pair<int, std::uint32_t>> out;
    // The addresses go up from 0, so an expected list must be in ascending order whatever the
    // order of lines in the map.
    for (int a = 0; a < 0x10000; ++a)
        if (map.counts[static_cast<std::size_t>(a)]) out.emplace_back(a, map.counts[static_cast<std::size_t>(a)]);
    return out;
}

}  // namespace

TEST(ExecutionMap, EveryForm) {
    Bytes bitmap(8192, 0);
    // The lowest bit of a byte stands for its lowest address: 81h has bits 0 and 7 set, and byte
    // 1000h starts at 8000h, so it gives 8000h and 8007h.
    bitmap[0x8000 / 8] = 0x81;  // 8000h and 8007h
    bitmap[0xFFFF / 8] = 0x80;  // FFFFh
    Bytes bytemap(65536, 0);
    bytemap[0x4000] = 1;
    bytemap[0x4001] = 2;  // bit 0 clear: another tool's mark, no instruction
    // Bit 0 decides and the value is no count: FFh is expected as one execution, not 255.
    bytemap[0xC000] = 0xFF;
    // The expected lists fix the finer rules: a line without a count counts as 1, text after the
    // count is passed over, and a count too large for 32 bits is held at FFFFFFFFh instead of
    // wrapping.
    struct Case {
        const char* what;
        Bytes data;
        std::vector<std::pair<int, std::uint32_t>> expected;
        const char* format;
    } cases[] = {
        {"trace map", text("0x0038,50\n0x8000,1\n0x8004,9\n"), {{0x38, 50}, {0x8000, 1}, {0x8004, 9}}, "a Fuse profile"},
        {"CR LF, lower case, blank lines, no count", text("0x00ff,3\r\n\r\n0XABCD\r\n  \n0x1234,7 extra\n"),
         {{0xFF, 3}, {0x1234, 7}, {0xABCD, 1}}, "a Fuse profile"},
        {"count past 32 bits", text("0x8000,99999999999\n"), {{0x8000, 0xFFFFFFFF}}, "a Fuse profile"},
        {"$ lines", text("$8000 LD A,1\n$8002\t; x\n$FFFF\n"), {{0x8000, 1}, {0x8002, 1}, {0xFFFF, 1}},
         "a map of $ADDR lines"},
        {"bit map", bitmap, {{0x8000, 1}, {0x8007, 1}, {0xFFFF, 1}}, "a map of one bit an address"},
        {"byte map", bytemap, {{0x4000, 1}, {0xC000, 1}}, "a map of one byte an address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapReading r = readExecutionMap(c.data);
        // An ASSERT, because the lines below dereference r.map.
        ASSERT_TRUE(r.map) << r.error;
        EXPECT_EQ(entries(*r.map), c.expected);
        EXPECT_EQ(r.map->format, c.format);
    }
}

TEST(ExecutionMap, WhatIsNoMap) {
    const std::string notAMap =
        "not a code execution map: neither text of 0xADDR,COUNT or $ADDR lines, nor 8192 bytes of one bit an "
        "address, nor 65536 bytes of one byte an address";
    struct Case {
        Bytes data;
        std::string error;
    } cases[] = {
        {text(""), notAMap},
        {text("hello\n0x8000,1\n"), notAMap},
        {Bytes(8191, 0), notAMap},
        {text("0x8000,1\n0x10000,1\n"),
         "line 2 is not a line of a code execution map (0xADDR,COUNT or $ADDR, ADDR 0000-FFFF)"},
        {text("0x8000,1\n\nrubbish\n"),
         "line 3 is not a line of a code execution map (0xADDR,COUNT or $ADDR, ADDR 0000-FFFF)"},
        {text("$8000\n0x8001,x\n"),
         "line 2 is not a line of a code execution map (0xADDR,COUNT or $ADDR, ADDR 0000-FFFF)"},
        {text("$8000\n$\n"), "line 2 is not a line of a code execution map (0xADDR,COUNT or $ADDR, ADDR 0000-FFFF)"},
    };
    for (const Case& c : cases) {
        MapReading r = readExecutionMap(c.data);
        EXPECT_FALSE(r.map);
        EXPECT_EQ(r.error, c.error);
    }
}

// Whole instructions from each address that ran; touching or overlapping ones make one run.
TEST(ExecutionMap, RunsOfWholeInstructions) {
    MemoryImage memory;
    const Bytes code = {0x21, 0x00, 0x40,  // 8000 LD HL,4000h
                        0x00,              // 8003 NOP
                        0xDD, 0x36, 0x01, 0x02,  // 8004 LD (IX+1),2
                        0x00, 0x00};
    for (std::size_t i = 0; i < code.size(); ++i) memory.writeByte(0x8000 + static_cast<int>(i), code[i]);
    memory.writeByte(0xFFFF, 0xC3);  // JP nn at the end of memory
    std::vector<std::uint32_t> executed(0x10000);
    // 8001 lies inside the LD HL at 8000; the 00h there decodes as a one-byte NOP, so it adds
    // nothing to 8000-8002. 8003 did not run and leaves a gap. The JP at FFFF would need three
    // bytes, but its run ends at FFFF and does not wrap to 0000. 0038, in the ROM, gives no run.
    for (int a : {0x8000, 0x8001, 0x8004, 0x8009, 0xFFFF, 0x0038}) executed[static_cast<std::size_t>(a)] = 1;
    EXPECT_EQ(executedCode(memory, executed),
              (std::vector<MemoryRange>{{0x8000, 0x8002}, {0x8004, 0x8007}, {0x8009, 0x8009}, {0xFFFF, 0xFFFF}}));
    // 8000-8002, 8003 and 8004-8007 now join into one run; 8008 still did not run, so 8009 stays
    // apart.
    executed[0x8003] = 1;  // now they touch
    EXPECT_EQ(executedCode(memory, executed),
              (std::vector<MemoryRange>{{0x8000, 0x8007}, {0x8009, 0x8009}, {0xFFFF, 0xFFFF}}));
}

// The map of a trace read back by --ctl --map: c blocks where code ran, b blocks of the rest,
// the labels of the description file kept; a map that cannot be read writes nothing.
TEST(ExecutionMapCommand, CtlFromTheMapOfATrace) {
    ScratchDir dir;
    // LD B,9 and LD C,3, then from 8004: DEC C, JR NZ to 800C, CALL 8010, LD C,3, and at 800C DJNZ
    // back to 8004. DI, HALT and the RET at 8010 follow, which makes ten instructions in 8000-8010
    // without a gap.
    const Bytes program = {
        0x06, 0x09, 0x0E, 0x03, 0x0D, 0x20, 0x05, 0xCD, 0x10, 0x80,  // the loop that calls every
        0x0E, 0x03, 0x10, 0xF6, 0xF3, 0x76, 0xC9,                    // third pass, then DI, HALT
        0x11, 0x22,                                                  // 8011 data
    };
    MemoryImage memory;
    for (std::size_t i = 0; i < program.size(); ++i) memory.writeByte(0x8000 + static_cast<int>(i), program[i]);
    Z80Registers regs;
    regs.pc = 0x8000;
    // The return address of the CALL goes to FEFE-FEFF, well away from the program.
    regs.sp = 0xFF00;
    regs.tstates = 0;
    const std::string game = dir.file("game.z80");
    ASSERT_EQ(writeFileReplacing(game, encodeZ80Version3(memory, regs)), "");
    AnnotationTables tables;
    // Given out of address order; the control file below has them ascending.
    tables.addressLabels = {{0x8010, "routine"}, {0x8004, "loop"}};
    ASSERT_EQ(saveDescriptionFile(tables, descriptionFileName(game)), "");
    // Filled with HALT, so code that strayed into the ROM would halt at its first instruction.
    Bytes rom(16384, 0x76);
    ASSERT_EQ(writeFileReplacing(dir.file("test.rom"), rom), "");
    StringOutput out, err;
    // No output is named: the map lands beside the snapshot as game.map, where the next command
    // reads it.
    ASSERT_EQ(runBatch({"--trace", game, "--rom", dir.file("test.rom")}, out, err), 0) << err.str();
    err.str("");
    ASSERT_EQ(runBatch({"--ctl", game, "--map", dir.file("game.map"), "-o", "-"}, out, err), 0) << err.str();
    // Both labels fall inside the one c block. The label at 8010 starts no block of its own,
    // because the code runs on into it.
    EXPECT_EQ(out.str(),
              "@ $4000 start\n"
              "@ $4000 org\n"
              "b $4000\n"
              "c $8000\n"
              "@ $8004 label=loop\n"
              "@ $8010 label=routine\n"
              "b $8011\n");
    // The c block is 8000-8010; the b blocks are 4000-7FFF and 8011-FFFF.
    EXPECT_EQ(err.str(), "qelt: " + dir.file("game.map") +
                             ": a Fuse profile, instructions at 10 addresses of 4000-FFFF: 1 c blocks, 2 b blocks\n");

    const std::string bad = dir.file("bad.map");
    ASSERT_EQ(writeFileReplacing(bad, text("0x8000,1\nnonsense\n")), "");
    out.str("");
    err.str("");
    // Without -o the control file would go to game.ctl beside the snapshot, which is why that name
    // is looked for afterwards.
    EXPECT_EQ(runBatch({"--ctl", game, "--map", bad}, out, err), 1);
    EXPECT_EQ(err.str(), "qelt: " + bad +
                             ": line 2 is not a line of a code execution map (0xADDR,COUNT or $ADDR, ADDR 0000-FFFF); "
                             "nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("game.ctl")));
    // Naming the map as the output too is an argument error, status 2, not a failed reading,
    // status 1.
    EXPECT_EQ(runBatch({"--ctl", game, "--map", dir.file("game.map"), "-o", dir.file("game.map")}, out, err), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("game.ctl")));
}
