// The machine: small programs whose run is known exactly (what runs, how often, what reads,
// writes and jumps where, why it stops), on a ROM image made for the test, and the ROM
// images the program finds.
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <tuple>

#include "files/files.h"
#include "fixtures/libspectrum_files.h"
#include "fixtures/pasmo.h"
#include "report_support.h"
#include "snapshot/snapshot_io.h"
#include "tables/hex.h"
#include "z80/decode.h"

using namespace qelt;
using qelt::testing_support::ScratchDir;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A ROM whose interrupt routine at 0038h is EI, RET; every other byte a HALT.
RomImage testRom() {
    RomImage rom;
    rom.bytes.fill(0x76);
    rom.bytes[0x38] = 0xFB;
    rom.bytes[0x39] = 0xC9;
    rom.path = "test";
    return rom;
}

// The bytes of `source` (which sets its own ORG), or a skip when pasmo is missing.
Bytes assembled(const std::string& source) {
    std::string error;
    auto bytes = pasmo::assemble(source, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
}

// A machine holding `code` at `origin`, PC there, SP at FF00h, interrupts off (unless
// `interrupts`), IM 1, at the start of a frame; counting into `counters`.
struct TestRun {
    RunCounters counters;
    Machine machine;

    TestRun(std::int32_t origin, const Bytes& code, bool interrupts = false, const RomImage& rom = testRom())
        : machine(rom) {
        MemoryImage ram;
        for (std::size_t i = 0; i < code.size(); ++i)
            ram.writeByte(origin + static_cast<std::int32_t>(i), code[i]);
        Z80Registers regs;
        regs.pc = static_cast<std::uint16_t>(origin);
        regs.sp = 0xFF00;
        regs.iff1 = regs.iff2 = interrupts;
        regs.interruptMode = 1;
        regs.tstates = 0;
        machine.load(ram, regs);
        machine.setCounters(&counters);
    }

    // Every address an instruction started at, with its count.
    std::map<int, std::uint32_t> executed() const {
        std::map<int, std::uint32_t> out;
        for (int a = 0; a < 0x10000; ++a)
            if (counters.executed[static_cast<std::size_t>(a)]) out[a] = counters.executed[static_cast<std::size_t>(a)];
        return out;
    }
};

constexpr auto R = ReferenceKind::Read;
constexpr auto W = ReferenceKind::Write;
constexpr auto J = ReferenceKind::Jump;
constexpr auto C = ReferenceKind::Call;
constexpr auto RET = ReferenceKind::Return;

}  // namespace

// A loop of nine passes that calls a routine every third pass, then DI and HALT.
TEST(Machine, LoopThatCallsEveryThirdPass) {
    if (!pasmo::havePasmo()) GTEST_SKIP() << "pasmo is not installed";
    TestRun run(0x8000, assembled(R"(
        org 8000h
        ld b,9          ; 8000
        ld c,3          ; 8002
loop:   dec c           ; 8004
        jr nz,skip      ; 8005
        call routine    ; 8007
        ld c,3          ; 800A
skip:   djnz loop       ; 800C
        di              ; 800E
        halt            ; 800F
routine: ret            ; 8010
)"));
    const RunResult r = run.machine.run({.frames = 5});
    EXPECT_EQ(r.reason, StopReason::HaltedWithInterruptsOff);
    EXPECT_EQ(r.pc, 0x800F);
    EXPECT_EQ(stopReasonText(r, {}), "halted with interrupts off at 800F");
    EXPECT_EQ(r.frames, 0u);
    const std::map<int, std::uint32_t> expected = {{0x8000, 1}, {0x8002, 1}, {0x8004, 9}, {0x8005, 9},
                                                   {0x8007, 3}, {0x800A, 3}, {0x800C, 9}, {0x800E, 1},
                                                   {0x800F, 1}, {0x8010, 3}};
    EXPECT_EQ(run.executed(), expected);
    EXPECT_EQ(r.instructions, 40u);
    // 2 x 7 + 9 x 4 + 6 x 12 + 3 x 7 + 3 x 17 + 3 x 7 + 8 x 13 + 8 + 4 + 4 + 3 x 10
    EXPECT_EQ(r.tstates, 14u + 36 + 72 + 21 + 51 + 21 + 104 + 8 + 4 + 4 + 30);
    EXPECT_EQ(run.counters.referencesTo(0x8010), (std::vector<RuntimeReference>{{0x8007, 0x8010, C, 3}}));
    EXPECT_EQ(run.counters.referencesTo(0x800A), (std::vector<RuntimeReference>{{0x8010, 0x800A, RET, 3}}));
    EXPECT_EQ(run.counters.referencesTo(0x800C), (std::vector<RuntimeReference>{{0x8005, 0x800C, J, 6}}));
    EXPECT_EQ(run.counters.referencesTo(0x8004), (std::vector<RuntimeReference>{{0x800C, 0x8004, J, 8}}));
    // The calls push the return address: written by the CALL, read by the RET.
    EXPECT_EQ(run.counters.referencesTo(0xFEFE),
              (std::vector<RuntimeReference>{{0x8010, 0xFEFE, R, 3}, {0x8007, 0xFEFE, W, 3}}));
    EXPECT_EQ(run.counters.reads(0xFEFF), 3u);
    EXPECT_EQ(run.counters.writes(0xFEFF), 3u);
    // Fetching instructions reads nothing.
    EXPECT_EQ(counterTotals(run.counters).reads, 6u);
    EXPECT_EQ(counterTotals(run.counters).writes, 6u);
}

// An IM 2 handler reached through the vector at I * 256 + FFh, once a frame, counting in
// memory; the main program halts in a loop.
TEST(Machine, InterruptMode2ThroughAVectorTable) {
    if (!pasmo::havePasmo()) GTEST_SKIP() << "pasmo is not installed";
    TestRun run(0x8000, assembled(R"(
        org 8000h
        ld hl,0         ; 8000: long enough that frame 0's interrupt is over
        ld (count),hl   ; 8003
        ld a,90h        ; 8006
        ld i,a          ; 8008
        im 2            ; 800A
        ei              ; 800C
loop:   halt            ; 800D
        jr loop         ; 800E
count:  dw 0            ; 8010
        org 90FFh
        dw handler
        org 0A000h
handler: push hl        ; A000
        ld hl,(count)   ; A001
        inc hl          ; A004
        ld (count),hl   ; A005
        pop hl          ; A008
        ei              ; A009
        reti            ; A00A
)"));
    // The image holds 8000h-A00Bh as pasmo laid it out.
    const RunResult r = run.machine.run({.frames = 10});
    EXPECT_EQ(r.reason, StopReason::Frames);
    EXPECT_EQ(r.frames, 10u);
    // The frames end inside a HALT, whose NOPs take 4 T-states each.
    EXPECT_GE(r.tstates, 10u * FRAME_TSTATES);
    EXPECT_LT(r.tstates, 10u * FRAME_TSTATES + 4);
    EXPECT_EQ(run.machine.frame(), 10u);
    // Frames 1 to 9 begin with the interrupt.
    EXPECT_EQ(run.machine.peek(0x8010), 9);
    EXPECT_EQ(run.counters.executed[0xA000], 9u);
    EXPECT_EQ(run.counters.executed[0x800D], 10u);  // once at the start, once after each return
    EXPECT_EQ(run.counters.executed[0x800E], 9u);
    EXPECT_EQ(run.counters.referencesTo(0xA000), (std::vector<RuntimeReference>{{FROM_INTERRUPT, 0xA000, C, 9}}));
    EXPECT_EQ(run.counters.referencesTo(0x90FF), (std::vector<RuntimeReference>{{FROM_INTERRUPT, 0x90FF, R, 9}}));
    EXPECT_EQ(run.counters.referencesTo(0x9100), (std::vector<RuntimeReference>{{FROM_INTERRUPT, 0x9100, R, 9}}));
    // The interrupt pushes the address after the HALT; RETI returns there.
    EXPECT_EQ(run.counters.referencesTo(0xFEFE),
              (std::vector<RuntimeReference>{{0xA00A, 0xFEFE, R, 9}, {FROM_INTERRUPT, 0xFEFE, W, 9}}));
    EXPECT_EQ(run.counters.referencesTo(0x800E), (std::vector<RuntimeReference>{{0xA00A, 0x800E, RET, 9}}));
    EXPECT_EQ(run.counters.referencesTo(0x800D), (std::vector<RuntimeReference>{{0x800E, 0x800D, J, 9}}));
    EXPECT_EQ(run.counters.referencesTo(0x8010),
              (std::vector<RuntimeReference>{{0xA001, 0x8010, R, 9}, {0x8003, 0x8010, W, 1}, {0xA005, 0x8010, W, 9}}));
    const Z80Registers regs = run.machine.registers();
    EXPECT_EQ(regs.pc, 0x800D);
    EXPECT_TRUE(regs.iff1);
}

// allReferences holds what referencesTo gives of every address, the interrupt's included.
TEST(Machine, AllReferencesAreThoseOfEveryAddress) {
    if (!pasmo::havePasmo()) GTEST_SKIP() << "pasmo is not installed";
    TestRun run(0x8000, assembled(R"(
        org 8000h
        ld hl,0
        ld (count),hl
        ld a,90h
        ld i,a
        im 2
        ei
loop:   halt
        call bump
        jr loop
bump:   ld a,(count)
        ret
count:  dw 0
        org 90FFh
        dw handler
        org 0A000h
handler: push hl
        ld hl,(count)
        inc hl
        ld (count),hl
        pop hl
        ei
        reti
)"));
    run.machine.run({.frames = 5});
    auto order = [](const RuntimeReference& a, const RuntimeReference& b) {
        return std::tie(a.to, a.kind, a.from) < std::tie(b.to, b.kind, b.from);
    };
    std::vector<RuntimeReference> expected;
    for (int a = 0; a < 0x10000; ++a) {
        const std::vector<RuntimeReference> to = run.counters.referencesTo(static_cast<std::uint16_t>(a));
        expected.insert(expected.end(), to.begin(), to.end());
    }
    std::vector<RuntimeReference> all = run.counters.allReferences();
    std::sort(expected.begin(), expected.end(), order);
    std::sort(all.begin(), all.end(), order);
    EXPECT_GT(all.size(), 10u);
    EXPECT_EQ(all, expected);
}

// A table that is read and never run, summed by a loop: the sum is the table's, the table's
// bytes are read once each by one instruction, and none of them runs.
TEST(Machine, TableReadAndNeverRun) {
    const Bytes program = {
        0x21, 0x0E, 0x80,  // 8000 LD HL,800Eh
        0x06, 0x04,        // 8003 LD B,4
        0xAF,              // 8005 XOR A
        0x86,              // 8006 ADD A,(HL)
        0x23,              // 8007 INC HL
        0x10, 0xFC,        // 8008 DJNZ 8006h
        0x32, 0x20, 0x80,  // 800A LD (8020h),A
        0x76,              // 800D HALT
        0x11, 0x22, 0x33, 0x44,  // 800E the table
    };
    TestRun run(0x8000, program);
    const RunResult r = run.machine.run({});
    EXPECT_EQ(r.reason, StopReason::HaltedWithInterruptsOff);
    EXPECT_EQ(run.machine.peek(0x8020), (0x11 + 0x22 + 0x33 + 0x44) & 0xFF);
    for (int a = 0x800E; a <= 0x8011; ++a) {
        EXPECT_EQ(run.counters.executed[static_cast<std::size_t>(a)], 0u);
        EXPECT_EQ(run.counters.reads(static_cast<std::uint16_t>(a)), 1u);
        EXPECT_EQ(run.counters.referencesTo(static_cast<std::uint16_t>(a)),
                  (std::vector<RuntimeReference>{{0x8006, static_cast<std::uint16_t>(a), R, 1}}));
    }
    EXPECT_EQ(counterTotals(run.counters).codeAddresses, 8u);
    EXPECT_EQ(counterTotals(run.counters).bytesRead, 4u);
    EXPECT_EQ(counterTotals(run.counters).bytesWritten, 1u);
    EXPECT_EQ(run.counters.referencesFrom(0x800A), (std::vector<RuntimeReference>{{0x800A, 0x8020, W, 1}}));
}

// Code that rewrites itself: the second pass runs the instruction the first pass wrote.
TEST(Machine, SelfModifyingCode) {
    const Bytes program = {
        0x06, 0x02,        // 8000 LD B,2
        0x3E, 0x00,        // 8002 LD A,0
        0x3C,              // 8004 INC A (rewritten to DEC A, 3Dh)
        0x32, 0x30, 0x80,  // 8005 LD (8030h),A
        0x3E, 0x3D,        // 8008 LD A,3Dh
        0x32, 0x04, 0x80,  // 800A LD (8004h),A
        0x10, 0xF3,        // 800D DJNZ 8002h
        0xF3, 0x76,        // 800F DI, HALT
    };
    TestRun run(0x8000, program);
    run.machine.run({});
    EXPECT_EQ(run.machine.peek(0x8030), 0xFF);  // 0 - 1 on the second pass
    EXPECT_EQ(run.machine.peek(0x8004), 0x3D);
    EXPECT_EQ(run.counters.executed[0x8004], 2u);
    EXPECT_EQ(run.counters.writes(0x8004), 2u);
    EXPECT_EQ(run.counters.referencesTo(0x8004), (std::vector<RuntimeReference>{{0x800A, 0x8004, W, 2}}));
}

// A key read through port FEh while the keys of a press are held: the program waits for M
// (half-row 7FFEh, bit 2) and halts in the frame the press begins.
TEST(Machine, KeyReadThroughPortFE) {
    const Bytes program = {
        0x3E, 0x7F,  // 8000 LD A,7Fh
        0xDB, 0xFE,  // 8002 IN A,(FEh)
        0xCB, 0x57,  // 8004 BIT 2,A
        0x20, 0xF8,  // 8006 JR NZ,8000h
        0x76,        // 8008 HALT
    };
    TestRun run(0x8000, program);
    const std::vector<KeyPress> presses = {*parseKeyPress("3:M"), *parseKeyPress("3:A+SS")};
    RunHooks hooks;
    hooks.frameStart = [&](Machine& m) { holdKeysOfFrame(m.keyboard(), presses, m.frame()); };
    const RunResult r = run.machine.run({.frames = 10}, hooks);
    EXPECT_EQ(r.reason, StopReason::HaltedWithInterruptsOff);
    EXPECT_EQ(r.frames, 3u);
    EXPECT_EQ(run.machine.frame(), 3u);
    EXPECT_LT(run.machine.frameTState(), 100u);
    // The byte read: M and SS held in that half-row (A is in another), bits 5 and 7 set, and
    // the EAR bit as the last output left it (0).
    EXPECT_EQ(run.machine.registers().a, 0xB9);
}

// The EAR input is asked for its level at the T-state of each read of port FEh.
TEST(Machine, EarInputByTState) {
    const Bytes program = {
        0xDB, 0xFE,  // 8000 IN A,(FEh)
        0xCB, 0x77,  // 8002 BIT 6,A
        0x28, 0xFA,  // 8004 JR Z,8000h
        0x76,        // 8006 HALT
    };
    TestRun run(0x8000, program);
    std::vector<std::uint64_t> asked;
    run.machine.setEarInput([&](std::uint64_t t) {
        asked.push_back(t);
        return t >= 100000;
    });
    run.machine.run({.frames = 5});
    ASSERT_FALSE(asked.empty());
    // One read every 31 T-states (11 + 8 + 12).
    for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i] - asked[i - 1], 31u);
    EXPECT_GE(asked.back(), 100000u);
    EXPECT_LT(asked[asked.size() - 2], 100000u);
}

// A checksum computed by the Z80 over 2,000 random bytes (a Fletcher-16 sum: every byte
// into one sum modulo 255, that sum into the other) is the one computed here.
TEST(Machine, ChecksumAsItsArithmeticGives) {
    std::mt19937 random(25);
    Bytes data(2000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    Bytes program = {
        0x21, 0x00, 0x90,  // 8000 LD HL,9000h
        0x01, 0xD0, 0x07,  // 8003 LD BC,2000
        0x11, 0x00, 0x00,  // 8006 LD DE,0      D: sum2, E: sum1
        // loop:
        0x7B,              // 8009 LD A,E
        0x86,              // 800A ADD A,(HL)
        0x30, 0x02,        // 800B JR NC,+2
        0xD6, 0xFF,        // 800D SUB FFh      (carry: A + 256 - 255 = A + 1)
        0xFE, 0xFF,        // 800F CP FFh
        0x38, 0x01,        // 8011 JR C,+1
        0xAF,              // 8013 XOR A         (255 is 0 modulo 255)
        0x5F,              // 8014 LD E,A
        0x82,              // 8015 ADD A,D
        0x30, 0x02,        // 8016 JR NC,+2
        0xD6, 0xFF,        // 8018 SUB FFh
        0xFE, 0xFF,        // 801A CP FFh
        0x38, 0x01,        // 801C JR C,+1
        0xAF,              // 801E XOR A
        0x57,              // 801F LD D,A
        0x23,              // 8020 INC HL
        0x0B,              // 8021 DEC BC
        0x78,              // 8022 LD A,B
        0xB1,              // 8023 OR C
        0x20, 0xE3,        // 8024 JR NZ,8009h
        0xED, 0x53, 0x00, 0xA0,  // 8026 LD (A000h),DE
        0xF3, 0x76,        // 802A DI, HALT
    };
    program.resize(0x1000, 0);
    program.insert(program.end(), data.begin(), data.end());
    TestRun run(0x8000, program);
    EXPECT_EQ(run.machine.run({}).reason, StopReason::HaltedWithInterruptsOff);
    unsigned sum1 = 0, sum2 = 0;
    for (std::uint8_t b : data) {
        sum1 = (sum1 + b) % 255;
        sum2 = (sum2 + sum1) % 255;
    }
    EXPECT_EQ(run.machine.peek(0xA000), sum1);
    EXPECT_EQ(run.machine.peek(0xA001), sum2);
    EXPECT_EQ(run.counters.executed[0x8009], 2000u);
}

// HALT with interrupts on waits for the interrupt, frame after frame, to the frame bound;
// the interrupt's routine in the ROM runs once a frame.
TEST(Machine, HaltWithInterruptsOnRunsToTheFrameBound) {
    TestRun run(0x8000, {0x76, 0x18, 0xFD}, true);  // 8000 HALT, JR 8000h
    const RunResult r = run.machine.run({.frames = 50});
    EXPECT_EQ(r.reason, StopReason::Frames);
    EXPECT_EQ(stopReasonText(r, {.frames = 50}), "stopped at 8000 after 50 frames");
    // The first interrupt comes before the HALT has run.
    EXPECT_EQ(run.counters.executed[0x0038], 50u);
    EXPECT_EQ(run.counters.executed[0x0039], 50u);
    EXPECT_EQ(run.counters.executed[0x8000], 50u);
    EXPECT_EQ(run.counters.executed[0x8001], 49u);
    EXPECT_EQ(r.instructions, 199u);
    EXPECT_EQ(run.counters.referencesTo(0x0038), (std::vector<RuntimeReference>{{FROM_INTERRUPT, 0x0038, C, 50}}));
    EXPECT_EQ(run.counters.referencesTo(0x8001), (std::vector<RuntimeReference>{{0x0039, 0x8001, RET, 49}}));
}

// The T-state bound stops at the first instruction boundary at or past it; --until when PC
// gets to an address after the first instruction.
TEST(Machine, TStatesAndUntil) {
    const Bytes loop = {0x00, 0x00, 0x18, 0xFC};  // 8000 NOP, NOP, JR 8000h: 20 T-states a pass
    {
        TestRun run(0x8000, loop);
        const RunResult r = run.machine.run({.frames = 5, .tstates = 1000});
        EXPECT_EQ(r.reason, StopReason::TStates);
        EXPECT_EQ(r.tstates, 1000u);
        EXPECT_EQ(r.pc, 0x8000);
        EXPECT_EQ(run.counters.executed[0x8000], 50u);
        const RunResult again = run.machine.run({.frames = 5, .tstates = 10});
        EXPECT_EQ(again.tstates, 20u);  // NOP, NOP, then the JR that passes the bound
        EXPECT_EQ(again.pc, 0x8000);
    }
    {
        TestRun run(0x8000, loop);
        const RunResult r = run.machine.run({.frames = 5, .until = 0x8000});
        EXPECT_EQ(r.reason, StopReason::Reached);
        EXPECT_EQ(r.instructions, 3u);
        EXPECT_EQ(stopReasonText(r, {}), "stopped at 8000: PC got there");
    }
}

// A trap runs before the instruction at its address: it can let it run, go on from where it
// put the machine, or stop the run.
TEST(Machine, Traps) {
    const Bytes program = {
        0xCD, 0x10, 0x80,  // 8000 CALL 8010h
        0x3C,              // 8003 INC A
        0x18, 0xFA,        // 8004 JR 8000h
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x3E, 0x10,        // 8010 LD A,10h
        0xC9,              // 8012 RET
    };
    TestRun run(0x8000, program);
    int calls = 0;
    // Returns at once with A = 40h, as a routine done elsewhere would.
    run.machine.setTrap(0x8010, [&](Machine& m) {
        Z80Registers r = m.registers();
        if (++calls == 3) return TrapAction::Stop;
        if (calls == 2) return TrapAction::Execute;
        r.a = 0x40;
        r.pc = static_cast<std::uint16_t>(m.peek(r.sp) | m.peek(static_cast<std::uint16_t>(r.sp + 1)) << 8);
        r.sp = static_cast<std::uint16_t>(r.sp + 2);
        m.setRegisters(r);
        return TrapAction::Resume;
    });
    const RunResult r = run.machine.run({.frames = 5});
    EXPECT_EQ(r.reason, StopReason::Trapped);
    EXPECT_EQ(r.pc, 0x8010);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(run.counters.executed[0x8010], 1u);  // once, when the trap let it run
    EXPECT_EQ(run.counters.executed[0x8003], 2u);
    EXPECT_EQ(run.machine.registers().a, 0x11);  // 10h + 1 after the routine really ran
    // The CALL got to 8010h three times; a trap's return is no instruction's.
    EXPECT_EQ(run.counters.referencesTo(0x8010), (std::vector<RuntimeReference>{{0x8000, 0x8010, C, 3}}));
    EXPECT_EQ(run.counters.referencesTo(0x8003), (std::vector<RuntimeReference>{{0x8012, 0x8003, RET, 1}}));
}

// Writes to the ROM change nothing; a stack in the ROM returns to what the ROM holds there.
TEST(Machine, StackThroughTheRom) {
    RomImage rom = testRom();
    rom.bytes[0x0FFE] = 0x00;  // the word 3000h, where the ROM holds a HALT
    rom.bytes[0x0FFF] = 0x30;
    const Bytes program = {
        0x31, 0x00, 0x10,  // 8000 LD SP,1000h
        0x21, 0x00, 0x90,  // 8003 LD HL,9000h
        0xE5,              // 8006 PUSH HL   (into the ROM: lost)
        0xC9,              // 8007 RET       (pops the ROM's word)
    };
    TestRun run(0x8000, program, false, rom);
    const RunResult r = run.machine.run({.frames = 2});
    EXPECT_EQ(r.reason, StopReason::HaltedWithInterruptsOff);
    EXPECT_EQ(r.pc, 0x3000);
    EXPECT_EQ(run.machine.peek(0x0FFE), 0x00);
    EXPECT_EQ(run.machine.peek(0x0FFF), 0x30);
    EXPECT_EQ(run.counters.writes(0x0FFE), 1u);
    EXPECT_EQ(run.counters.referencesTo(0x3000), (std::vector<RuntimeReference>{{0x8007, 0x3000, RET, 1}}));
}

// The stop flag of the frames: frameEnd says stop.
TEST(Machine, FrameEndStops) {
    TestRun run(0x8000, {0x18, 0xFE});  // JR $
    int seen = 0;
    RunHooks hooks;
    hooks.frameEnd = [&](const Machine&) { return ++seen < 3; };
    const RunResult r = run.machine.run({.frames = 100}, hooks);
    EXPECT_EQ(r.reason, StopReason::Stopped);
    EXPECT_EQ(r.frames, 3u);
    EXPECT_EQ(stopReasonText(r, {}), "stopped at 8000 by the user");
}

// The state goes in and comes out whole: every register, and the T-state within the frame,
// which libspectrum reads back from the .Z80 file the machine writes.
TEST(Machine, StateInAndOut) {
    MemoryImage ram;
    ram.writeByte(0x8000, 0x00);
    Z80Registers regs;
    regs.a = 0x12, regs.f = 0x34, regs.bc = 0x5678, regs.de = 0x9ABC, regs.hl = 0xDEF0;
    regs.aAlt = 0x21, regs.fAlt = 0x43, regs.bcAlt = 0x8765, regs.deAlt = 0xCBA9, regs.hlAlt = 0x0FED;
    regs.ix = 0x1357, regs.iy = 0x2468, regs.sp = 0xC010, regs.pc = 0x8000, regs.i = 0x3F, regs.r = 0xFF;
    regs.iff1 = false, regs.iff2 = true, regs.interruptMode = 2, regs.border = 5, regs.tstates = 30000;
    Machine m(testRom());
    m.load(ram, regs);
    EXPECT_EQ(m.registers(), regs);
    m.run({.tstates = 4});  // one NOP: R counts within its 7 bits
    Z80Registers after = regs;
    after.pc = 0x8001, after.r = 0x80, after.tstates = 30004;
    EXPECT_EQ(m.registers(), after);
    fx::LibspectrumSnapshot back;
    ASSERT_TRUE(fx::readWithLibspectrum(machineSnapshot(m), "m.z80", back));
    EXPECT_EQ(back.pc, 0x8001);
    EXPECT_EQ(back.r, 0x80);
    EXPECT_EQ(back.tstates, 30004u);
    EXPECT_EQ(back.border, 5);
    EXPECT_EQ(back.im, 2);
    EXPECT_EQ(back.iff1, 0);
    EXPECT_EQ(back.iff2, 1);
}

// A .SNA whose stack lies in the ROM: its PC comes from the ROM's bytes.
TEST(Machine, SnaPcPoppedFromTheRom) {
    RomImage rom = testRom();
    rom.bytes[0x2000] = 0x34;
    rom.bytes[0x2001] = 0x92;
    Z80Registers regs;
    regs.sp = 0x2002;
    regs.pcPopped = true;
    Machine m(rom);
    m.load(MemoryImage{}, regs);
    EXPECT_EQ(m.registers().pc, 0x9234);
}

TEST(MachineKeys, PressesParse) {
    auto p = parseKeyPress("120:cs+0");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->frame, 120u);
    EXPECT_EQ(p->frames, 5u);
    ASSERT_EQ(p->keys.size(), 2u);
    EXPECT_EQ(spectrumKeyName(p->keys[0]), "CS");
    EXPECT_EQ(spectrumKeyName(p->keys[1]), "0");
    for (const char* bad : {"", "12", ":A", "x:A", "12:", "12:A+", "12:AB", "-1:A", "1 :A", "12:A++B",
                            "99999999999999999999999:A"})
        EXPECT_FALSE(parseKeyPress(bad)) << bad;
    for (const char* name : {"A", "Z", "0", "9", "SPACE", "ENTER", "CS", "SS"})
        EXPECT_EQ(spectrumKeyName(*spectrumKeyNamed(name)), name);
}

TEST(MachineKeys, HalfRowsAsPortFEReadsThem) {
    KeyboardMatrix k;
    k.press(*spectrumKeyNamed("CS"));
    k.press(*spectrumKeyNamed("B"));
    EXPECT_EQ(k.read(0xFE), 0x1E);  // CS..V: CS held
    EXPECT_EQ(k.read(0x7F), 0x0F);  // SPACE..B: B held
    EXPECT_EQ(k.read(0x7E), 0x0E);  // both rows
    EXPECT_EQ(k.read(0xFF), 0x1F);  // no row selected
    EXPECT_EQ(k.read(0xBF), 0x1F);
}

TEST(MachineRom, ImagesFoundOrRefused) {
    ScratchDir dir;
    const std::string good = dir.file("good.rom");
    writeFileReplacing(good, std::vector<std::uint8_t>(ROM_SIZE, 0xAB));
    struct Case {
        std::size_t size;
        std::string error;
    } cases[] = {
        {0, "a 48K ROM image holds 16384 bytes, this file 0"},
        {16383, "a 48K ROM image holds 16384 bytes, this file 16383"},
        {16385, "a 48K ROM image holds 16384 bytes, this file 16385"},
        {32768, "a 48K ROM image holds 16384 bytes, this file 32768"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.rom");
        writeFileReplacing(path, std::vector<std::uint8_t>(c.size, 1));
        const RomLoading r = loadRomImage(path);
        EXPECT_FALSE(r.rom);
        EXPECT_EQ(r.error, path + ": " + c.error);
    }
    EXPECT_EQ(loadRomImage(dir.file("none.rom")).error, dir.file("none.rom") + ": No such file or directory");
    const RomLoading named = loadRomImage(good);
    ASSERT_TRUE(named.rom);
    EXPECT_EQ(named.rom->bytes[100], 0xAB);
    // The installed ones, in their order: the first that is a ROM image.
    const std::string badInstalled = dir.file("short.rom");
    writeFileReplacing(badInstalled, std::vector<std::uint8_t>(10, 1));
    const std::string missing = dir.file("missing.rom");
    std::vector<std::string_view> installed = {missing, badInstalled, good};
    EXPECT_EQ(loadRomImage(std::nullopt, installed).rom->path, good);
    installed.pop_back();
    EXPECT_EQ(loadRomImage(std::nullopt, installed).error,
              "no 48K ROM image is installed: install the Debian package spectrum-roms (or opense-basic), "
              "or name an image with --rom FILE");
}

// The machine's count of the bytes each instruction fetches (which tells operands from reads
// and a jump taken from one that was not) is the decoder's length, for every instruction of
// one prefix or none, and a chain of prefixes is one instruction.
TEST(MachineShapes, LengthsAreTheDecoders) {
    std::vector<Bytes> sequences;
    for (int op = 0; op < 256; ++op) {
        const auto b = static_cast<std::uint8_t>(op);
        if (op != 0xCB && op != 0xED && op != 0xDD && op != 0xFD) sequences.push_back({b, 0x12, 0x34});
        sequences.push_back({0xCB, b});
        sequences.push_back({0xED, b, 0x12, 0x34});
        for (std::uint8_t index : {0xDD, 0xFD}) {
            if (op != 0xCB && op != 0xED && op != 0xDD && op != 0xFD) sequences.push_back({index, b, 0x12, 0x34});
            sequences.push_back({index, 0xCB, 0x05, b});
        }
    }
    for (const Bytes& bytes : sequences) {
        MemoryImage memory;
        for (std::size_t i = 0; i < bytes.size(); ++i) memory.writeByte(0x8000 + static_cast<int>(i), bytes[i]);
        const DecodedInstruction d = decodeInstruction(memory, 0x8000, {.fullIndex = true});
        EXPECT_EQ(fetchedLength(bytes), d.length()) << hex2(bytes[0]) << " " << hex2(bytes[1]);
    }
    EXPECT_EQ(fetchedLength(Bytes{0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12}), 6);
    EXPECT_EQ(fetchedLength(Bytes{0xDD, 0xED, 0x43, 0x34, 0x12}), 5);
    EXPECT_EQ(fetchedLength(Bytes{0xC3, 0x00}), 0);
    EXPECT_EQ(fetchedLength(Bytes{0xDD}), 0);
}
