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

#define REQUIRE_TOOLS() \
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

std::vector<fx::Bytes> basicLoader() {
    auto blocks = fx::basicLoaderBlocks();
    if (!blocks) throw std::runtime_error("zmakebas cannot make the BASIC loader");
    return *blocks;
}

fx::Tzx loaderBlocks(const fx::Bytes& code) { return fx::loaderThenCode(basicLoader(), code); }

// BASIC and its code, as .tap blocks, and more blocks after them.
fx::Bytes standardTape(const fx::Bytes& code, const std::vector<fx::Bytes>& more = {}) {
    std::vector<fx::Bytes> blocks = basicLoader();
    blocks.push_back(fx::romHeader(3, "code", static_cast<int>(code.size()), 0x8000, 0x8000));
    blocks.push_back(fx::romBlock(0xFF, code));
    blocks.insert(blocks.end(), more.begin(), more.end());
    return fx::tapFile(blocks);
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
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(m.readByte(address + static_cast<int>(i))));
    return out;
}

}  // namespace

TEST(TapeLoad, BasicLoadsItsCodeAndRunsIt) {
    REQUIRE_TOOLS();
    const fx::Bytes code = assembled(RED_AND_WAIT);
    Tape tape = opened(standardTape(code), "game.tap");
    const TapeLoadResult r = loadTape(tape, rom48(), {});
    EXPECT_EQ(r.end, TapeLoadEnd::PlayedOut);
    EXPECT_EQ(r.registers.pc, DONE);
    EXPECT_EQ(ramAt(r.memory, 0x8000, code.size()), code);
    EXPECT_EQ(
        formatBasicProgram(r.memory, false, false, 78),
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
    EXPECT_EQ(
        tapeLoadReport(tape, r),
        (std::vector<std::string>{
            "block 1 of 4: standard, 19 bytes, header: program \"loader\" LINE 10, 44 bytes: the ROM put 17 "
            "bytes at 5CE2h at once",
            "block 2 of 4: standard, 46 bytes: the ROM put 44 bytes at 5CCBh at once",
            "block 3 of 4: standard, 19 bytes, header: bytes \"code\" at 8000h, 6 bytes: the ROM put 17 "
            "bytes "
            "at 5D0Eh at once",
            "block 4 of 4: standard, 8 bytes: the ROM put 6 bytes at 8000h at once",
            "loading ended a second after the tape played out, at frame 236; the program was at 8004h",
        }));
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
    fx::Tzx tzx = loaderBlocks(code);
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

TEST(TapeLoad, ATurboLoaderReadsItsBlocksAndWaitsThroughThePause) {
    REQUIRE_TOOLS();
    const fx::Bytes code = assembled(fx::turboLoaderSource(2, 256, 0xC000, 256));
    const fx::Bytes first = pattern(256, 21), second = pattern(256, 22);
    fx::Tzx tzx = loaderBlocks(code);
    tzx.turbo(fx::turboLoaderTimings(), first, 0).pause(2000).turbo(fx::turboLoaderTimings(), second, 500);
    const TapeLoadResult r = loaded(tzx.bytes(), "turbo.tzx");
    EXPECT_EQ(r.end, TapeLoadEnd::PlayedOut);
    EXPECT_EQ(r.registers.pc, fx::TURBO_DONE);
    EXPECT_EQ(ramAt(r.memory, 0xC000, 256), first);
    EXPECT_EQ(ramAt(r.memory, 0xC100, 256), second);
    // The ROM loaded BASIC and the code; the turbo blocks were played to the program.
    EXPECT_EQ(r.romLoads.size(), 4u);
    EXPECT_TRUE(r.notes.empty()) << r.notes[0];

    // Cut the tape inside the second block: the loader has its first 100 bytes when the
    // edges stop, and gives up.
    fx::Tzx cut = loaderBlocks(code);
    cut.turbo(fx::turboLoaderTimings(), first, 0)
        .pause(2000)
        .turbo(fx::turboLoaderTimings(), fx::Bytes(second.begin(), second.begin() + 100), 0);
    const TapeLoadResult waiting = loaded(cut.bytes(), "cut.tzx");
    EXPECT_EQ(waiting.end, TapeLoadEnd::PlayedOut);
    EXPECT_EQ(waiting.registers.pc, fx::TURBO_FAILED);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(waiting.memory.readByte(0xC100 + i), second[i]) << i;
}

TEST(TapeLoad, TheRomReadsTonesPulsesAndPureDataEdgeByEdge) {
    REQUIRE_TOOLS();
    // The same two blocks as standard blocks, then built of a pure tone, two sync pulses and
    // pure data: LD-BYTES loads them alike.
    const std::vector<LdBytesCall> calls = {
        {16, 0xC000, 1, 0xFF, fx::romBlock(0xFF, pattern(16, 1)), 1000, RomLoadOutcome::Loaded},
        {300, 0xC100, 1, 0xFF, fx::romBlock(0xFF, pattern(300, 2)), 1000, RomLoadOutcome::Loaded},
    };
    const fx::Bytes code = assembled(std::string(CALLS_LD_BYTES) + casesSource(calls));
    fx::Tzx standard = loaderBlocks(code), pieces = loaderBlocks(code);
    for (const LdBytesCall& c : calls) {
        standard.standard(c.block);
        pieces.pureTone(2168, 3223).pulses({667, 735}).pureData(855, 1710, c.block, 1000);
    }
    const TapeLoadResult a = loaded(standard.bytes(), "standard.tzx");
    const TapeLoadResult b = loaded(pieces.bytes(), "pieces.tzx");
    EXPECT_EQ(ramAt(b.memory, 0xC000, 16), pattern(16, 1));
    EXPECT_EQ(ramAt(b.memory, 0xC100, 300), pattern(300, 2));
    for (const TapeLoadResult* r : {&a, &b})
        for (int i = 1; i <= 2; ++i)
            EXPECT_EQ(r->memory.readByte(0xF000 - 12 * i + 2) & 1, 1) << i;  // carry: loaded
    ASSERT_EQ(b.romLoads.size(), 6u);
    EXPECT_FALSE(b.romLoads[4].atOnce);
    EXPECT_EQ(b.romLoads[5].stored, 300u);
}

// One standard tape (BASIC and its code) in each format, at once and edge by edge: the same
// memory, but for what depends on time: the keyboard's state counters (KSTATE), and the
// stack space below each stack pointer the program used (the reset's under FF58h, BASIC's
// under its SP at the end), which interrupts at other moments fill otherwise.
TEST(TapeLoad, AStandardTapeGivesTheSameMemoryAtOnceAndEdgeByEdge) {
    REQUIRE_TOOLS();
    std::string source = RED_AND_WAIT;
    for (int i = 0; i < 64; ++i)
        source += "  db " + std::to_string(i) + ",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n";
    const fx::Bytes code = assembled(source);
    std::vector<fx::Bytes> blocks = basicLoader();
    blocks.push_back(fx::romHeader(3, "code", static_cast<int>(code.size()), 0x8000, 0x8000));
    blocks.push_back(fx::romBlock(0xFF, code));
    fx::Pzx pzx;
    for (const fx::Bytes& b : blocks) pzx.standard(b);
    for (const auto& [file, name] :
         {std::pair{fx::tapFile(blocks), "game.tap"}, std::pair{pzx.bytes(), "game.pzx"}}) {
        SCOPED_TRACE(name);
        const TapeLoadResult fast = loaded(file, name);
        TapeLoadOptions slow;
        slow.romBlocksAtOnce = false;
        const TapeLoadResult edges = loaded(file, name, slow);
        ASSERT_EQ(fast.registers.pc, DONE);
        ASSERT_EQ(edges.registers.pc, DONE);
        EXPECT_EQ(fast.registers.sp, edges.registers.sp);
        EXPECT_LT(fast.frames * 3, edges.frames);
        auto timeBound = [&](int a) {
            return (a >= 0x5C00 && a < 0x5C08) || (a >= 0xFF58 - 64 && a < 0xFF58) ||
                   (a >= fast.registers.sp - 64 && a < fast.registers.sp);
        };
        int differ = 0;
        for (int a = 0x4000; a <= 0xFFFF; ++a)
            if (!timeBound(a) && fast.memory.readByte(a) != edges.memory.readByte(a)) ++differ;
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(ramAt(fast.memory, 0x8000, code.size()), code);
    }
}

namespace {

// Code at 8000h that waits for any key, then keeps a 1 at C000h and waits at `KEY_DONE`.
constexpr std::uint16_t KEY_DONE = 0x800E;
const char* WAITS_FOR_A_KEY =
    "org 8000h\n"
    "wait: xor a\n"
    "  in a,(0FEh)\n"
    "  and 1Fh\n"
    "  cp 1Fh\n"
    "  jr z,wait\n"
    "  ld a,1\n"
    "  ld (0C000h),a\n"
    "done: jr done\n";

}  // namespace

TEST(TapeLoad, LoadingEndsAtTheAddressTheFrameBoundOrTheCallersWord) {
    REQUIRE_TOOLS();
    const fx::Bytes file = standardTape(assembled(RED_AND_WAIT));
    TapeLoadOptions until;
    until.until = 0x8000;
    const TapeLoadResult reached = loaded(file, "game.tap", until);
    EXPECT_EQ(reached.end, TapeLoadEnd::Until);
    EXPECT_EQ(reached.registers.pc, 0x8000);

    TapeLoadOptions bounded;
    bounded.frames = 140;
    bounded.romBlocksAtOnce = false;
    const TapeLoadResult cut = loaded(file, "game.tap", bounded);
    EXPECT_EQ(cut.end, TapeLoadEnd::Frames);
    EXPECT_EQ(cut.frames, 140u);
    EXPECT_FALSE(cut.snapshot.empty());
    EXPECT_EQ(cut.notes,
              (std::vector<std::string>{"the tape was still playing, at block 1 of 4, after 140 frames"}));

    Tape tape = opened(file, "game.tap");
    std::uint64_t last = 0;
    const TapeLoadResult stopped = loadTape(tape, rom48(), {}, [&](const TapeLoadProgress& p) {
        EXPECT_EQ(p.frame, last + 1);
        EXPECT_EQ(p.blocks, 4);
        last = p.frame;
        return p.frame < 135;
    });
    EXPECT_EQ(stopped.end, TapeLoadEnd::Stopped);
    EXPECT_TRUE(stopped.snapshot.empty());
    EXPECT_EQ(last, 135u);
}

TEST(TapeLoad, KeysPressedForTheLoaderAndTheWaitForThem) {
    REQUIRE_TOOLS();
    const fx::Bytes file = standardTape(assembled(WAITS_FOR_A_KEY));
    const TapeLoadResult waits = loaded(file, "game.tap");
    EXPECT_NE(waits.registers.pc, KEY_DONE);
    EXPECT_EQ(waits.memory.readByte(0xC000), 0);
    // Loading waits for the last key to be let go, and a second more.
    TapeLoadOptions press;
    press.presses = {*parseKeyPress("600:SPACE")};
    const TapeLoadResult pressed = loaded(file, "game.tap", press);
    EXPECT_EQ(pressed.registers.pc, KEY_DONE);
    EXPECT_EQ(pressed.memory.readByte(0xC000), 1);
    EXPECT_GE(pressed.frames, 655u);
}

TEST(TapeLoad, AStopBlockHoldsTheTapeUntilTheRomLoaderWaitsForIt) {
    REQUIRE_TOOLS();
    const std::vector<LdBytesCall> calls = {
        {64, 0xC000, 1, 0xFF, fx::romBlock(0xFF, pattern(64, 3)), 1000, RomLoadOutcome::Loaded}};
    const fx::Bytes code = assembled(std::string(CALLS_LD_BYTES) + casesSource(calls));
    fx::Tzx tzx = loaderBlocks(code);
    tzx.pause(0).standard(calls[0].block);
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce);
        TapeLoadOptions options;
        options.romBlocksAtOnce = atOnce;
        const TapeLoadResult r = loaded(tzx.bytes(), "stop.tzx", options);
        EXPECT_EQ(r.end, TapeLoadEnd::PlayedOut);
        EXPECT_EQ(ramAt(r.memory, 0xC000, 64), pattern(64, 3));
        EXPECT_TRUE(r.notes.empty()) << r.notes[0];
    }
    // A stop the program never gets past: loading ends a second after it.
    fx::Tzx stops = loaderBlocks(assembled(RED_AND_WAIT));
    stops.pause(0).standard(calls[0].block);
    const TapeLoadResult r = loaded(stops.bytes(), "stop.tzx");
    EXPECT_EQ(r.end, TapeLoadEnd::PlayedOut);
    EXPECT_EQ(r.registers.pc, DONE);
    // Neither loaded nor played: the block after the stop.
    Tape again = opened(stops.bytes(), "stop.tzx");
    loadTape(again, rom48(), {});
    EXPECT_TRUE(again.passed()[4]);
    EXPECT_FALSE(again.passed()[5]);
    EXPECT_EQ(r.notes,
              (std::vector<std::string>{"the tape stopped at block 5 of 6 and nothing started it again"}));
}

// Tapes that are not what the loader waits for: it waits until the tape has played out, and
// loading ends a second later with what it could not do; a block longer than memory wraps
// round it as the ROM's IX does; the 128K machines' tapes are loaded all the same.
TEST(TapeLoad, TapesTheLoaderWaitsOnOrCannotUse) {
    REQUIRE_TOOLS();
    const std::vector<std::string> waited = {TAPE_ENDED_WHILE_LOADING};
    fx::Tzx tone;
    tone.pureTone(2168, 10000);
    fx::Tzx tiny;
    for (int i = 0; i < 16; ++i) tiny.pulses(std::vector<int>(255, 1));
    fx::Tzx basicOnly;
    for (const fx::Bytes& b : basicLoader()) basicOnly.standard(b);
    struct Case {
        std::string name;
        fx::Bytes file;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        {"tone.tzx", tone.bytes(), waited},
        {"tiny.tzx", tiny.bytes(), waited},
        {"basic.tzx", basicOnly.bytes(), waited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TapeLoadResult r = loaded(c.file, c.name);
        EXPECT_EQ(r.end, TapeLoadEnd::PlayedOut);
        EXPECT_GE(r.registers.pc, LD_BYTES);
        EXPECT_LT(r.registers.pc, LD_BYTES_END);
        EXPECT_EQ(r.notes, c.notes);
        EXPECT_FALSE(r.snapshot.empty());
    }

    // 70,000 bytes asked of LD-BYTES at 4000h: the ROM stays, memory is written round twice
    // over (the loader too), and the program runs on into what it loaded.
    const std::vector<LdBytesCall> calls = {{0xFFFF, 0x4000, 1, 0xFF,
                                             fx::romBlock(0xFF, fx::Bytes(70000, 0x76)), 1000,
                                             RomLoadOutcome::ParityError}};
    fx::Tzx longer = loaderBlocks(assembled(std::string(CALLS_LD_BYTES) + casesSource(calls)));
    longer.turbo(fx::TurboTimings{}, calls[0].block);
    TapeLoadOptions bound;
    bound.frames = 1000;
    const TapeLoadResult wrapped = loaded(longer.bytes(), "long.tzx", bound);
    ASSERT_EQ(wrapped.romLoads.size(), 5u);
    EXPECT_TRUE(wrapped.romLoads[4].atOnce);
    EXPECT_EQ(wrapped.romLoads[4].stored, 0xFFFFu);
    EXPECT_EQ(wrapped.memory.readByte(0x8000), 0x76);
    EXPECT_FALSE(wrapped.snapshot.empty());

    fx::Tzx for128 = loaderBlocks(assembled(RED_AND_WAIT));
    for128.hardware({{0, 1, 3}});
    const TapeLoadResult r128 = loaded(for128.bytes(), "128.tzx");
    EXPECT_EQ(r128.registers.pc, DONE);
    EXPECT_EQ(r128.notes, (std::vector<std::string>{
                              TAPE_FOR_128K, "its hardware block says it does not run on a 48K Spectrum"}));
}

// Another ROM: opense-basic's takes LOAD letter by letter and reads the tape edge by edge.
TEST(TapeLoad, TheFreeRomLoadsTheTapeEdgeByEdge) {
    REQUIRE_TOOLS();
    const RomLoading opense = loadRomImage(std::string("/usr/share/spectrum-roms/opense.rom"));
    if (!opense.rom) GTEST_SKIP() << "needs opense-basic";
    Tape tape = opened(standardTape(assembled(RED_AND_WAIT)), "game.tap");
    const TapeLoadResult r = loadTape(tape, *opense.rom, {});
    EXPECT_EQ(r.end, TapeLoadEnd::PlayedOut);
    EXPECT_EQ(r.registers.pc, DONE);
    ASSERT_EQ(r.romLoads.size(), 4u);
    for (const TapeBlockLoad& l : r.romLoads) EXPECT_FALSE(l.atOnce);
}
