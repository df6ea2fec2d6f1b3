// Every cut of a snapshot file, and a few lengths past its end, loads what it holds and no
// more, or fails and changes nothing. Files built in code; tests/corpus does the same for
// real snapshots.
#include "fixtures/truncation_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/builders.h"

namespace {

// A machine with a BASIC program, and memory that compresses every way: random bytes,
// runs of every length, single and doubled EDh, and EDh right at a page's end.
fx::Memory48 mixedMachine() {
    fx::Memory48 mem =
        fx::spectrumWithBasic({fx::basicLine(10, "PRINT \"Hello\""), fx::basicLine(20, "GO TO 10")},
                              {fx::numberVar("a", 1.5), fx::stringVar('b', "hi")});
    unsigned state = 12345;
    for (int a = 0x8000; a < 0x9000; ++a) {
        state = state * 1103515245 + 12345;
        fx::poke(mem, a, static_cast<std::uint8_t>(state >> 16));
    }
    int a = 0x9000;
    for (int run = 1; run <= 300; run += 7) {
        for (int k = 0; k < run; ++k) fx::poke(mem, a++, run % 2 ? 0xED : 0x41);
        fx::poke(mem, a++, 0x00);
    }
    fx::poke(mem, 0xBFFF, 0xED);
    fx::poke(mem, 0xFFFE, 0xED);
    fx::poke(mem, 0xFFFF, 0xED);
    return mem;
}

struct Case {
    const char* name;
    fx::Bytes file;
    const char* extension;
    bool accepted;
};

TEST(TruncationSweep, EveryCutLoadsWhatItHoldsOrChangesNothing) {
    const fx::Memory48 mem = mixedMachine();
    const fx::Bytes sna = fx::makeSna(mem);
    fx::Bytes longSna = sna;
    longSna.resize(27 + 131072, 0x77);  // a 128K .SNA: only its first 48K are read
    const Case cases[] = {
        {".SNA", sna, ".SNA", true},
        {"128K .SNA", longSna, ".SNA", true},
        {"short .SNA", fx::Bytes(sna.begin(), sna.begin() + 20000), ".SNA", true},
        {"v2", fx::makeZ80(mem), ".Z80", true},
        {"v2, pages 4 5 8", fx::makeZ80(mem, {.pages = {4, 5, 8}}), ".Z80", true},
        {"v3 (54)", fx::makeZ80(mem, {.version = 3}), ".Z80", true},
        {"v3 (55), raw pages", fx::makeZ80(mem, {.version = 3, .extraLength = 55, .compress = false}), ".Z80",
         true},
        {"v2 with a page of another machine",
         fx::makeZ80(mem, {.extraBlocks = {{.page = 1, .data = fx::Bytes(100, 0xAA)}}}), ".Z80", true},
        {"v1", fx::makeZ80(mem, {.version = 1}), ".Z80", false},
        {"128K", fx::makeZ80(mem, {.version = 3, .hardwareMode = 4}), ".Z80", false},
        {"16K", fx::makeZ80(mem, {.modifyHardware = true}), ".Z80", false},
    };
    for (const Case& c : cases) {
        fx::SweepResult r = fx::sweepTruncations(c.file, c.extension, c.accepted);
        EXPECT_EQ(r.failure, "") << c.name;
        EXPECT_GT(r.lengths, 250u) << c.name;
    }
}

// The lengths chosen cover the headers whole and every place a block begins or ends.
TEST(TruncationSweep, LengthsCoverHeadersAndBlockEdges) {
    const fx::Bytes z80 = fx::makeZ80(mixedMachine());
    const auto lengths = fx::truncationLengths(z80, true);
    auto has = [&](std::size_t l) { return std::binary_search(lengths.begin(), lengths.end(), l); };
    for (std::size_t l = 0; l <= 90; ++l) EXPECT_TRUE(has(l)) << l;
    std::size_t pos = 55;
    for (int block = 0; block < 3; ++block) {
        for (std::size_t k = 0; k <= 3; ++k) EXPECT_TRUE(has(pos + k)) << pos + k;
        pos += 3 + static_cast<std::size_t>(z80[pos] | z80[pos + 1] << 8);
        EXPECT_TRUE(has(pos - 1) && has(pos)) << pos;
    }
    EXPECT_EQ(pos, z80.size());
    EXPECT_TRUE(has(z80.size() + 64));
    const auto sna = fx::truncationLengths(fx::makeSna(mixedMachine()), false);
    EXPECT_TRUE(std::binary_search(sna.begin(), sna.end(), 27u + 16384));
}

}  // namespace
