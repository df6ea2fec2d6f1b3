// Tapes loaded on the machine from its reset, as a person loads them: BASIC from zmakebas
// with the code it loads and runs, a headerless block read by a machine-code loader calling
// the ROM, a turbo block read by a loader of its own, blocks of tones, pulses and pure data,
// pauses and stops; the ROM's blocks at once and edge by edge alike.
#include "machine/tape_load.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/pasmo.h"
#include "fixtures/tapes.h"
#include "machine/machine.h"
#include "spectrum/listings.h"

using namespace qelt;

namespace {

const RomImage& rom48() {
    static const RomLoading loading = loadRomImage(std::nullopt);
    return *loading.rom;
}

bool haveTools() {
    return loadRomImage(std::nullopt).rom && rom48().path.find("48.rom") != std::string::npos &&
           fx::haveZmakebas() && pasmo::havePasmo();
}

#define REQUIRE_TOOLS()                                                          \
    if (!haveTools()) GTEST_SKIP() << "needs the 48K ROM, zmakebas and pasmo"

fx::Bytes assembled(const std::string& source) {
    std::string error;
    auto bytes = pasmo::assemble(source, &error);
    if (!bytes) throw std::runtime_error("pasmo: " + error);
    return *bytes;
}

Tape opened(const fx::Bytes& file, const std::string& name) {
    TapeOpenResult r = openTape(file, name);
    if (!r.tape) throw std::runtime_error(r.error);
    return std::move(*r.tape);
}

// BASIC that clears below 32768, loads code and runs it there.
const char* LOADS_AND_RUNS = "10 CLEAR 32767\n20 LOAD \"\" CODE\n30 RANDOMIZE USR 32768\n";

fx::Bytes basicLoader(const std::string& program = LOADS_AND_RUNS) {
    std::string error;
    auto tap = fx::zmakebasTape(program, "loader", 10, &error);
    if (!tap) throw std::runtime_error("zmakebas: " + error);
    return *tap;
}

// The two ROM blocks of a .tap file's blocks (each with its length word).
std::vector<fx::Bytes> tapBlocks(const fx::Bytes& tap) {
    std::vector<fx::Bytes> blocks;
    for (std::size_t i = 0; i + 2 <= tap.size();) {
        const std::size_t n = tap[i] | tap[i + 1] << 8;
        blocks.emplace_back(tap.begin() + static_cast<long>(i + 2), tap.begin() + static_cast<long>(i + 2 + n));
        i += 2 + n;
    }
    return blocks;
}

// Code at 8000h that sets the border red and waits in a loop at `DONE`.
constexpr std::uint16_t DONE = 0x8004;
const char* RED_AND_WAIT =
    "org 8000h\n"
    "  ld a,2\n"
    "  out (254),a\n"
    "done: jr done\n";

std::vector<std::uint8_t> ramAt(const MemoryImage& m, int address, std::size_t n) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(m.readByte(address + static_cast<int>(i))));
    return out;
}

}  // namespace

TEST(TapeLoad, BasicLoadsItsCodeAndRunsIt) {
    REQUIRE_TOOLS();
    const fx::Bytes code = assembled(RED_AND_WAIT);
    std::vector<fx::Bytes> blocks = tapBlocks(basicLoader());
    blocks.push_back(fx::romHeader(3, "code", static_cast<int>(code.size()), 0x8000, 0x8000));
    blocks.push_back(fx::romBlock(0xFF, code));
    Tape tape = opened(fx::tapFile(blocks), "game.tap");
    const TapeLoadResult r = loadTape(tape, rom48(), {});
    EXPECT_EQ(r.end, TapeLoadEnd::PlayedOut);
    EXPECT_EQ(r.registers.pc, DONE);
    EXPECT_EQ(ramAt(r.memory, 0x8000, code.size()), code);
    EXPECT_EQ(formatBasicProgram(r.memory, false, false, 78),
              (std::vector<std::string>{"  10 CLEAR 32767", "  20 LOAD \"\" CODE", "  30 RANDOMIZE USR 32768"}));
    ASSERT_EQ(r.romLoads.size(), 4u);
    for (const TapeBlockLoad& l : r.romLoads) {
        EXPECT_TRUE(l.atOnce);
        EXPECT_EQ(l.outcome, RomLoadOutcome::Loaded);
    }
    EXPECT_EQ(r.romLoads[3].start, 0x8000);
    EXPECT_EQ(r.romLoads[3].stored, code.size());
    EXPECT_TRUE(r.notes.empty()) << r.notes[0];
    EXPECT_FALSE(r.snapshot.empty());
}

namespace {

// A loader that calls LD-BYTES once for each row of its table (length, start, 1 to load or
// 0 to verify, flag) and keeps what each call left, 12 bytes a call, down from F000h: AF',
// AF, BC, DE, HL and IX, pushed.
const char* CALLS_LD_BYTES =
    "org 8000h\n"
    "  ld hl,cases\n"
    "next: ld a,(hl)\n"
    "  cp 0AAh\n"
    "  jr z,done\n"
    "  ld e,a\n"
    "  inc hl\n"
    "  ld d,(hl)\n"
    "  inc hl\n"
    "  ld c,(hl)\n"
    "  inc hl\n"
    "  ld b,(hl)\n"
    "  inc hl\n"
    "  push bc\n"
    "  pop ix\n"
    "  ld a,(hl)\n"
    "  inc hl\n"
    "  ld b,(hl)\n"
    "  inc hl\n"
    "  ld (row),hl\n"
    "  rra\n"
    "  ld a,b\n"
    "  call 0556h\n"
    "  di\n"
    "  ld (keep),sp\n"
    "  ld sp,(outp)\n"
    "  push ix\n"
    "  push hl\n"
    "  push de\n"
    "  push bc\n"
    "  push af\n"
    "  ex af,af'\n"
    "  push af\n"
    "  ex af,af'\n"
    "  ld (outp),sp\n"
    "  ld sp,(keep)\n"
    "  ei\n"
    "  ld hl,(row)\n"
    "  jr next\n"
    "done: jr done\n"
    "keep: dw 0\n"
    "row: dw 0\n"
    "outp: dw 0F000h\n"
    "cases:\n";

struct LdBytesCall {
    int length, start, load, flag;
    fx::Bytes block;
    int pauseMs = 1000;
    RomLoadOutcome outcome;
};

fx::Bytes pattern(std::size_t n, int seed) {
    fx::Bytes b;
    for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(seed * 37 + i * 11 + (i >> 3)));
    return b;
}

// The calls: each way LD-BYTES can end, on blocks that follow one another on the tape.
std::vector<LdBytesCall> ldBytesCalls() {
    using O = RomLoadOutcome;
    fx::Bytes badParity = fx::romBlock(0xFF, pattern(16, 6));
    badParity.back() ^= 0x40;
    fx::Bytes differs = fx::romBlock(0xFF, pattern(16, 1));
    differs[5] ^= 1;
    return {
        {16, 0xC000, 1, 0xFF, fx::romBlock(0xFF, pattern(16, 1)), 1000, O::Loaded},
        {16, 0xC100, 1, 0x55, fx::romBlock(0xFF, pattern(16, 2)), 1000, O::WrongFlag},
        {32, 0xC200, 1, 0xFF, fx::romBlock(0xFF, pattern(8, 3)), 1000, O::OutOfData},
        {16, 0xC000, 0, 0xFF, fx::romBlock(0xFF, pattern(16, 1)), 1000, O::Loaded},
        {16, 0xC000, 0, 0xFF, differs, 1000, O::VerifyMismatch},
        {16, 0xC300, 1, 0xFF, badParity, 1000, O::ParityError},
        {8, 0xC400, 1, 0xFF, fx::romBlock(0xFF, pattern(32, 7)), 1000, O::ParityError},
        {0, 0xC500, 1, 0xFF, fx::romBlock(0xFF, pattern(4, 8)), 1000, O::ParityError},
        {0xFF05, 0xC600, 1, 0xFF, fx::romBlock(0xFF, pattern(20, 9)), 1000, O::OutOfData},
        // Too short, and the next block's pilot straight after it: read edge by edge.
        {32, 0xC700, 1, 0xFF, fx::romBlock(0xFF, pattern(8, 10)), 0, O::Loaded},
        {16, 0xC800, 1, 0xFF, fx::romBlock(0xFF, pattern(16, 11)), 1000, O::Loaded},
    };
}

std::string casesSource(const std::vector<LdBytesCall>& calls) {
    std::string s;
    for (const LdBytesCall& c : calls)
        s += "  dw " + std::to_string(c.length) + "," + std::to_string(c.start) + "\n  db " +
             std::to_string(c.load) + "," + std::to_string(c.flag) + "\n";
    return s + "  db 0AAh\n";
}

// BASIC, the code it loads and runs, and then `blocks`, as a .tzx file.
fx::Bytes withLoader(const fx::Bytes& code, const std::vector<std::pair<fx::Bytes, int>>& blocks) {
    fx::Tzx tzx;
    for (const fx::Bytes& b : tapBlocks(basicLoader())) tzx.standard(b);
    tzx.standard(fx::romHeader(3, "code", static_cast<int>(code.size()), 0x8000, 0x8000));
    tzx.standard(fx::romBlock(0xFF, code));
    for (const auto& [block, pause] : blocks) tzx.standard(block, pause);
    return tzx.bytes();
}

TapeLoadResult loaded(const fx::Bytes& file, const std::string& name, TapeLoadOptions options = {}) {
    Tape tape = opened(file, name);
    return loadTape(tape, rom48(), options);
}

}  // namespace

// What LD-BYTES leaves, block by block: the registers at its return and the memory it
// loaded, taken at once and read edge by edge by the ROM itself.
TEST(TapeLoad, LdBytesEndsAtOnceAsItDoesEdgeByEdge) {
    REQUIRE_TOOLS();
    const std::vector<LdBytesCall> calls = ldBytesCalls();
    const fx::Bytes code = assembled(std::string(CALLS_LD_BYTES) + casesSource(calls));
    std::vector<std::pair<fx::Bytes, int>> blocks;
    for (const LdBytesCall& c : calls) blocks.emplace_back(c.block, c.pauseMs);
    const fx::Bytes file = withLoader(code, blocks);

    const TapeLoadResult fast = loaded(file, "calls.tzx");
    TapeLoadOptions slow;
    slow.romBlocksAtOnce = false;
    const TapeLoadResult edges = loaded(file, "calls.tzx", slow);
    ASSERT_EQ(fast.registers.pc, edges.registers.pc);
    const std::size_t kept = 12 * calls.size();
    EXPECT_EQ(ramAt(fast.memory, 0xF000 - static_cast<int>(kept), kept),
              ramAt(edges.memory, 0xF000 - static_cast<int>(kept), kept));
    EXPECT_EQ(ramAt(fast.memory, 0xC000, 0x0A00), ramAt(edges.memory, 0xC000, 0x0A00));

    // The carry says whether it loaded, as each call expects.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const int f = fast.memory.readByte(0xF000 - 12 * static_cast<int>(i + 1) + 2);
        EXPECT_EQ((f & 1) != 0, calls[i].outcome == RomLoadOutcome::Loaded) << i;
    }
    // Every call but the one on a block cut short before the next pilot was taken at once.
    ASSERT_EQ(fast.romLoads.size(), 4 + calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const TapeBlockLoad& l = fast.romLoads[4 + i];
        EXPECT_EQ(l.atOnce, i != 9) << i;
        if (l.atOnce) {
            EXPECT_EQ(l.outcome, calls[i].outcome) << i;
        }
    }
    for (const TapeBlockLoad& l : edges.romLoads) EXPECT_FALSE(l.atOnce);
}
