// qelt --trace: the map it writes, what it says on standard error, the .Z80 of the machine
// as it ended, and what it refuses (writing nothing then). The machine runs a ROM image made
// for the test (--rom): its interrupt routine is EI, RET and every other byte a HALT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "app/batch.h"
#include "files/files.h"
#include "fixtures/libspectrum_files.h"
#include "report_support.h"
#include "snapshot/snapshot_io.h"

using namespace qelt;
using qelt::testing_support::ScratchDir;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The loop of nine passes that calls a routine every third pass, then DI and HALT.
const Bytes EVERY_THIRD = {
    0x06, 0x09,        // 8000 LD B,9
    0x0E, 0x03,        // 8002 LD C,3
    0x0D,              // 8004 loop: DEC C
    0x20, 0x05,        // 8005 JR NZ,skip
    0xCD, 0x10, 0x80,  // 8007 CALL routine
    0x0E, 0x03,        // 800A LD C,3
    0x10, 0xF6,        // 800C skip: DJNZ loop
    0xF3,              // 800E DI
    0x76,              // 800F HALT
    0xC9,              // 8010 routine: RET
};

struct TraceCommand : ::testing::Test {
    ScratchDir dir;
    StringOutput out, err;
    std::string rom = dir.file("test.rom");

    void SetUp() override {
        Bytes image(16384, 0x76);
        image[0x38] = 0xFB;
        image[0x39] = 0xC9;
        ASSERT_EQ(writeFileReplacing(rom, image), "");
    }

    // A .Z80 snapshot of `code` at 8000h, PC there, SP FF00h, IM 1, at a frame's start.
    std::string snapshot(const std::string& name, const Bytes& code, bool interrupts = false, int sp = 0xFF00) {
        MemoryImage memory;
        for (std::size_t i = 0; i < code.size(); ++i) memory.writeByte(0x8000 + static_cast<int>(i), code[i]);
        Z80Registers r;
        r.pc = 0x8000;
        r.sp = static_cast<std::uint16_t>(sp);
        r.iff1 = r.iff2 = interrupts;
        r.tstates = 0;
        const std::string path = dir.file(name);
        EXPECT_EQ(writeFileReplacing(path, encodeZ80Version3(memory, r)), "");
        return path;
    }

    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return runBatch(args, out, err);
    }

    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err.str());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::string read(const std::string& path) const {
        auto bytes = readFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
    }
};

}  // namespace

// The map beside the snapshot holds each address where an instruction started with its
// count; standard error says what ran and why it stopped.
TEST_F(TraceCommand, MapAndSummary) {
    const std::string game = snapshot("game.z80", EVERY_THIRD);
    ASSERT_EQ(run({"--trace", game, "--rom", rom}), 0) << err.str();
    EXPECT_EQ(read(dir.file("game.map")),
              "0x8000,1\n0x8002,1\n0x8004,9\n0x8005,9\n0x8007,3\n0x800A,3\n0x800C,9\n0x800E,1\n0x800F,1\n"
              "0x8010,3\n");
    const std::vector<std::string> lines = errLines();
    ASSERT_EQ(lines.size(), 5u) << err.str();
    EXPECT_EQ(lines[0], "qelt: ran 0 frames, 365 T-states (0.00 s of Spectrum time)");
    EXPECT_EQ(lines[1], "qelt: 40 instructions at 10 addresses");
    EXPECT_EQ(lines[2], "qelt: 6 reads of 2 bytes, 6 writes of 2 bytes");
    EXPECT_EQ(lines[3], "qelt: halted with interrupts off at 800F");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("qelt: [0-9]+ times real time"))) << lines[4];
    EXPECT_EQ(out.str(), "");
}

// -o - writes the map to standard output; --frames, --tstates and --until bound the run;
// --snapshot writes the machine as it ended, which libspectrum reads as the machine left it.
TEST_F(TraceCommand, BoundsStandardOutputAndSnapshot) {
    // 8000 LD HL,0; 8003 INC HL; 8004 JR 8003h: 18 T-states a pass, after 10.
    const std::string game = snapshot("loop.z80", {0x21, 0x00, 0x00, 0x23, 0x18, 0xFD});
    ASSERT_EQ(run({"--trace", game, "--rom", rom, "--tstates", "154", "-o", "-", "--snapshot", dir.file("after.z80")}),
              0)
        << err.str();
    EXPECT_EQ(out.str(), "0x8000,1\n0x8003,8\n0x8004,8\n");
    EXPECT_EQ(errLines().at(3), "qelt: stopped at 8003 after 154 T-states");
    fx::LibspectrumSnapshot after;
    ASSERT_TRUE(fx::readWithLibspectrum(readFile(dir.file("after.z80")).value(), "after.z80", after));
    EXPECT_EQ(after.hl, 8);
    EXPECT_EQ(after.pc, 0x8003);
    EXPECT_EQ(after.sp, 0xFF00);
    EXPECT_EQ(after.tstates, 154u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("loop.map")));
    // Fuse's snapconv takes it too.
    if (std::system("command -v snapconv >/dev/null 2>&1") == 0) {
        const std::string szx = dir.file("after.szx");
        ASSERT_EQ(std::system(("snapconv " + dir.file("after.z80") + " " + szx + " >/dev/null 2>&1").c_str()), 0);
        fx::LibspectrumSnapshot converted;
        ASSERT_TRUE(fx::readWithLibspectrum(readFile(szx).value(), "after.szx", converted));
        EXPECT_EQ(converted.pc, 0x8003);
        EXPECT_EQ(converted.hl, 8);
        std::filesystem::remove(szx);
    }

    ASSERT_EQ(run({"--trace", game, "--rom", rom, "--until", "8004", "-o", "-"}), 0);
    EXPECT_EQ(out.str(), "0x8000,1\n0x8003,1\n");
    EXPECT_EQ(errLines().at(3), "qelt: stopped at 8004: PC got there");

    // Ten frames run into the first interrupt of each and back.
    const std::string halting = snapshot("halting.z80", {0x76, 0x18, 0xFD}, true);
    ASSERT_EQ(run({"--trace", halting, "--rom", rom, "--frames", "10", "-o", "-"}), 0);
    EXPECT_EQ(out.str(), "0x0038,10\n0x0039,10\n0x8000,10\n0x8001,9\n");
    EXPECT_EQ(errLines().at(3), "qelt: stopped at 8000 after 10 frames");
}

// A key held by --press reaches the program through port FEh.
TEST_F(TraceCommand, PressedKeys) {
    const std::string game = snapshot("keys.z80", {
                                                      0x3E, 0xBF,  // 8000 LD A,BFh  (ENTER's half-row)
                                                      0xDB, 0xFE,  // 8002 IN A,(FEh)
                                                      0x1F,        // 8004 RRA
                                                      0x38, 0xF9,  // 8005 JR C,8000h
                                                      0x76,        // 8007 HALT
                                                  });
    ASSERT_EQ(run({"--trace", game, "--rom", rom, "--press", "2:enter", "--press", "7:A+Z", "-o", "-"}), 0);
    EXPECT_EQ(errLines().at(0).substr(0, 20), "qelt: ran 2 frames, ");
    EXPECT_EQ(errLines().at(3), "qelt: halted with interrupts off at 8007");
}

// The machine's odd corners end clearly: a snapshot that does nothing but HALT with
// interrupts on runs to the frame bound, and a stack in the ROM returns to what the ROM holds.
TEST_F(TraceCommand, HaltingAndAStackInTheRom) {
    // Each interrupt returns to the HALT after the last.
    const std::string halt = snapshot("halt.z80", {0x76, 0x76, 0x76}, true);
    ASSERT_EQ(run({"--trace", halt, "--rom", rom, "--frames", "3", "-o", "-"}), 0);
    EXPECT_EQ(out.str(), "0x0038,3\n0x0039,3\n0x8000,1\n0x8001,1\n0x8002,1\n");
    EXPECT_EQ(errLines().at(3), "qelt: stopped at 8002 after 3 frames");
    // 8000 RET with SP at 0038h returns to C9FBh, the ROM's bytes there (EI, RET): NOPs up
    // to FFFFh, then the ROM's HALT at 0000h.
    const std::string romStack = snapshot("romstack.z80", {0xC9}, false, 0x0038);
    ASSERT_EQ(run({"--trace", romStack, "--rom", rom, "-o", "-"}), 0);
    EXPECT_EQ(errLines().at(1), "qelt: " + std::to_string(2 + 0x10000 - 0xC9FB) + " instructions at " +
                                    std::to_string(2 + 0x10000 - 0xC9FB) + " addresses");
    EXPECT_EQ(errLines().at(3), "qelt: halted with interrupts off at 0000");
}

// What cannot be run is refused with a clear message, and nothing is written: no ROM image
// of the right size, --press and --until that do not parse, an output over an input.
TEST_F(TraceCommand, RefusalsWriteNothing) {
    const std::string game = snapshot("game.z80", EVERY_THIRD);
    const std::string after = dir.file("after.z80");
    for (std::size_t size : {0u, 16383u, 16385u, 49152u}) {
        const std::string bad = dir.file("bad.rom");
        ASSERT_EQ(writeFileReplacing(bad, Bytes(size, 0)), "");
        EXPECT_EQ(run({"--trace", game, "--rom", bad, "--snapshot", after}), 1);
        EXPECT_EQ(err.str(), "qelt: " + bad + ": a 48K ROM image holds 16384 bytes, this file " +
                                 std::to_string(size) + "\n");
    }
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--press", "x"},
         "--press takes FRAME:KEY or FRAME:KEY+KEY... (a frame number from 0, keys A-Z, 0-9, SPACE, ENTER, CS, "
         "SS), not 'x'"},
        {{"--press", "10:ESC"},
         "--press takes FRAME:KEY or FRAME:KEY+KEY... (a frame number from 0, keys A-Z, 0-9, SPACE, ENTER, CS, "
         "SS), not '10:ESC'"},
        {{"--until", "G000"}, "--until takes an address of 1 to 4 hexadecimal digits (such as 8000), not 'G000'"},
        {{"--until", "10000"}, "--until takes an address of 1 to 4 hexadecimal digits (such as 8000), not '10000'"},
        {{"--frames", "0"}, "--frames takes a number of frames from 1 on, not '0'"},
        {{"--tstates", "-5"}, "--tstates takes a number of T-states from 1 on, not '-5'"},
        {{"--snapshot", "-"}, "--snapshot names the .Z80 file to write"},
        {{"--frames"}, "--frames needs a number of frames"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--trace", game, "--rom", rom};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(err.str(), "qelt: " + c.error + " (qelt --help shows the usage)\n");
    }
    EXPECT_EQ(run({"--trace", game, "--rom", rom, "--snapshot", game}), 2);
    EXPECT_NE(err.str().find("the snapshot being read"), std::string::npos) << err.str();
    EXPECT_EQ(run({"--trace", game, "--rom", rom, "-o", rom}), 2);
    EXPECT_NE(err.str().find("the ROM image being read"), std::string::npos) << err.str();
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.rom", "game.z80", "test.rom"}));
}

// A snapshot or tape of any format through --import is traced as the snapshots are: the
// trace's options are its own.
TEST_F(TraceCommand, ImportedSnapshot) {
    const std::string game = snapshot("game.z80", EVERY_THIRD);
    ASSERT_EQ(run({"--trace", "--import", game, "--rom", rom, "--frames", "2", "--until", "8010", "-o", "-"}), 0)
        << err.str();
    EXPECT_EQ(out.str(), "0x8000,1\n0x8002,1\n0x8004,3\n0x8005,3\n0x8007,1\n0x800C,2\n");
    EXPECT_NE(err.str().find("qelt: stopped at 8010: PC got there\n"), std::string::npos) << err.str();
}
