// Tapes through libspectrum: what their blocks hold, the levels they play at each T-state,
// their pauses and stops, the tapes refused, and the way past a standard block's pilot to its
// data that the ROM's loader takes.
#include "machine/tape.h"

#include <gtest/gtest.h>

#include "fixtures/gzip_files.h"
#include "fixtures/tapes.h"

using namespace qelt;

namespace {

// Fails the test with the tape's own error, then throws: EXPECT_TRUE alone lets execution go on to
// dereference an empty optional, and ASSERT_TRUE cannot be used in a function that returns a
// value.
Tape opened(const fx::Bytes& file, const std::string& name) {
    TapeOpenResult r = openTape(file, name);
    EXPECT_TRUE(r.tape) << r.error;
    if (!r.tape) throw std::runtime_error(r.error);
    return std::move(*r.tape);
}

std::vector<TapeBlockKind> kindsOf(const Tape& t) {
    std::vector<TapeBlockKind> kinds;
    for (const TapeBlock& b : t.blocks()) kinds.push_back(b.kind);
    return kinds;
}

const fx::Bytes CODE = {0x3E, 0x02, 0xD3, 0xFE, 0xC9};

// The length of 5 has to stay equal to the size of CODE, which follows this header on the tapes
// built from the two.
fx::Bytes headerAndCode() { return fx::romHeader(3, "code", 5, 0x8000, 0x8000); }

}  // namespace

TEST(Tape, EachFormatGivesItsBlocksWithTheirBytes) {
    const fx::Bytes header = headerAndCode(), data = fx::romBlock(0xFF, CODE);
    struct Case {
        std::string name;
        fx::Bytes file;
        std::vector<TapeBlockKind> kinds;
        // Zero-based positions in blocks(). In the .tzx case the comment takes 0 and the pause 2,
        // so the header is at 1 and the data at 3.
        std::size_t header, data;  // the blocks holding them
    };
    using K = TapeBlockKind;
    // In the .pzx file each standard block becomes a pulse sequence and a data block, with a pause
    // after them unless its length is 0. The first gives three blocks and the second two, so the
    // data is at 4.
    const std::vector<Case> cases = {
        {"game.tap", fx::tapFile({header, data}), {K::Standard, K::Standard}, 0, 1},
        {"game.tzx",
         fx::Tzx().text("by nobody").standard(header).pause(200).standard(data).bytes(),
         {K::Comment, K::Standard, K::Pause, K::Standard},
         1,
         3},
        {"game.pzx",
         fx::Pzx().standard(header).standard(data, 0).bytes(),
         {K::PulseSequence, K::DataBlock, K::Pause, K::PulseSequence, K::DataBlock},
         1,
         4},
    };
    // The packed cases go into a copy because the loop that makes them walks over cases, and
    // appending to a vector while iterating over it would invalidate the iterators.
    std::vector<Case> all = cases;
    // Packed in gzip, each is what it holds.
    for (const Case& c : cases)
        all.push_back({c.name + ".gz", fx::gzipped(c.file), c.kinds, c.header, c.data});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        Tape t = opened(c.file, c.name);
        EXPECT_EQ(kindsOf(t), c.kinds);
        EXPECT_EQ(t.blocks()[c.header].data, header);
        EXPECT_EQ(t.blocks()[c.data].data, data);
        EXPECT_TRUE(t.blocks()[c.data].romTimings);
        // ASSERT rather than EXPECT, since the next line dereferences this optional.
        ASSERT_TRUE(t.blocks()[c.header].header);
        const TapeHeader& h = *t.blocks()[c.header].header;
        EXPECT_EQ(h.type, 3);
        EXPECT_EQ(h.name, "code");
        EXPECT_EQ(h.length, 5);
        EXPECT_EQ(h.parameter1, 0x8000);
        EXPECT_FALSE(t.blocks()[c.data].header);
        EXPECT_EQ(t.needs128K(), "");
    }
}

TEST(Tape, BlockTimingsTellWhichTheRomReads) {
    // Left as constructed, these timings are the ones the ROM reads. The second set differs only
    // in its bit lengths, so a false romTimings for block 1 can come only from those.
    fx::TurboTimings rom;
    fx::TurboTimings fast;
    fast.bit0 = 400;
    fast.bit1 = 800;
    Tape t = opened(fx::Tzx()
                        .turbo(rom, fx::romBlock(0xFF, CODE))
                        .turbo(fast, fx::romBlock(0xFF, CODE))
                        .pureData(855, 1710, fx::romBlock(0xFF, CODE))
                        .bytes(),
                    "t.tzx");
    ASSERT_EQ(t.blocks().size(), 3u);
    EXPECT_TRUE(t.blocks()[0].romTimings);
    EXPECT_FALSE(t.blocks()[1].romTimings);
    // No pilot tone: the ROM's loader never finds it.
    EXPECT_FALSE(t.blocks()[2].romTimings);
    EXPECT_EQ(tapeBlockKindName(t.blocks()[1].kind), "turbo");
}

TEST(Tape, LevelsChangeAtEachEdgeAndThePauseEndsTheTape) {
    // Three pulses of 1000 T-states, then pulses of 300 and 500.
    Tape t = opened(fx::Tzx().pureTone(1000, 3).pulses({300, 500}).bytes(), "t.tzx");
    EXPECT_FALSE(t.playing());
    EXPECT_FALSE(t.level(5000));  // stopped: nothing plays
    t.play(10000);
    // Each edge is sampled one T-state before it and at it. Starting low at 10000, the three
    // pulses of 1000 end at 11000, 12000 and 13000, then 300 and 500 more give 13300 and 13800.
    // The level has already changed at the T-state of the edge itself.
    const std::vector<std::pair<std::uint64_t, bool>> expected = {
        {10999, false}, {11000, true},  {11999, true},  {12000, false}, {13000, true},
        {13299, true},  {13300, false}, {13799, false}, {13800, true},
    };
    // Asking for a level also plays the tape up to that T-state, so the times have to rise from
    // one call to the next.
    for (auto [at, level] : expected) EXPECT_EQ(t.level(at), level) << at;
    EXPECT_TRUE(t.ended());
    EXPECT_DOUBLE_EQ(t.played(), 1.0);
    EXPECT_EQ(t.fault(), "");
}

TEST(Tape, AStopBlockStopsTheTapeUntilItIsPlayedAgain) {
    // A pause of 0 in a .tzx is not a short silence but the order to stop the tape.
    Tape t = opened(fx::Tzx().pureTone(1000, 2).pause(0).pureTone(1000, 2).bytes(), "t.tzx");
    t.play(0);
    // Called for its effect: one call plays everything due by then, here the 2000 T-states of the
    // first tone and the stop behind it.
    t.level(1'000'000);
    EXPECT_FALSE(t.playing());
    EXPECT_FALSE(t.ended());
    EXPECT_EQ(t.stops(), 1);
    // The tape already stands on the block after the stop, so playing it again goes on with the
    // second tone instead of stopping once more.
    EXPECT_EQ(t.block(), 2);
    const bool before = t.level(2'000'000);
    t.play(2'000'000);
    // The second tone's first pulse runs from 2,000,000 to 2,001,000, so the level flips exactly
    // there, whichever level the stop had left.
    EXPECT_NE(t.level(2'001'000), before);
    t.level(3'000'000);
    EXPECT_TRUE(t.ended());
}

TEST(Tape, TheStopFor48KMachinesStopsThisOne) {
    Tape t = opened(fx::Tzx().pureTone(1000, 2).stopIf48K().pureTone(1000, 2).bytes(), "t.tzx");
    t.play(0);
    t.level(100'000);
    EXPECT_FALSE(t.playing());
    EXPECT_FALSE(t.ended());
    EXPECT_EQ(t.stops(), 1);
}

TEST(Tape, ProgressCountsBlocksAndTime) {
    // Two tones of equal length with a pause block of none between them.
    Tape t = opened(fx::Tzx().pureTone(1000, 100).pureTone(1000, 100).bytes(), "t.tzx");
    // Two tones of 100 pulses of 1000 T-states each. At 50,000 a quarter has been played, and at
    // 150,000 the tape is half-way through the second tone, at three quarters.
    EXPECT_EQ(t.length(), 200'000u);
    t.play(0);
    t.level(50'000);
    EXPECT_EQ(t.block(), 0);
    EXPECT_DOUBLE_EQ(t.played(), 0.25);
    t.level(150'000);
    EXPECT_EQ(t.block(), 1);
    EXPECT_DOUBLE_EQ(t.played(), 0.75);
}

TEST(Tape, HardwareBlocksTellA128KTape) {
    struct Case {
        std::vector<std::array<int, 3>> entries;
        std::string says;
    };
    // The entries of a block are judged together. An entry 0, 1 ending in 3 is enough for the
    // first message, while the same entry ending in 0 clears the tape although 0, 3 is named
    // beside it.
    const std::vector<Case> cases = {
        {{{0, 1, 3}, {0, 3, 0}}, "its hardware block says it does not run on a 48K Spectrum"},
        {{{0, 3, 1}, {0, 4, 0}}, "its hardware block names only 128K machines"},
        {{{0, 1, 0}, {0, 3, 1}}, ""},
        {{{1, 1, 3}}, ""},  // not a computer (type 1: an external storage device)
    };
    for (const Case& c : cases) {
        Tape t = opened(fx::Tzx().hardware(c.entries).pureTone(1000, 2).bytes(), "t.tzx");
        EXPECT_EQ(t.needs128K(), c.says);
    }
}

TEST(Tape, RefusedTapesSayWhy) {
    struct Case {
        std::string name;
        fx::Bytes file;
        std::string error;
    };
    // The messages count blocks from 1, unlike block() and the indexes into blocks(): the empty
    // pulse sequence behind one tone is "block 2".
    const std::vector<Case> cases = {
        {"empty.tzx", {}, "the file is empty"},
        {"none.tzx", fx::Tzx().bytes(), "the tape holds no blocks"},
        {"talk.tzx", fx::Tzx().text("nothing here").groupStart("g").groupEnd().bytes(),
         "none of the tape's 3 blocks plays anything"},
        {"cut.tap", {5, 0, 0xFF, 1, 2}, "libspectrum: not enough data in buffer"},
        {"cut.tzx",
         [] {
             fx::Bytes b = fx::Tzx().standard(fx::romBlock(0xFF, CODE)).bytes();
             // The block still states its full length, so with three bytes gone the data ends
             // before the block does.
             b.resize(b.size() - 3);
             return b;
         }(),
         "libspectrum: not enough data in buffer"},
        {"game.sna", fx::Bytes(49179, 0), "libspectrum does not read it as a tape"},
        // libspectrum reads past the end of a pulse sequence of none.
        {"none.tzx", fx::Tzx().pureTone(1000, 2).pulses({}).bytes(),
         "block 2 is a pulse sequence of no pulses, which libspectrum cannot play: the tape is damaged"},
        // ... and plays these for ever.
        {"tone.tzx", fx::Tzx().pureTone(1000, 0).bytes(),
         "block 1 is a pure tone of no pulses, which libspectrum cannot play: the tape is damaged"},
        {"bits.tzx", fx::Tzx().pureData(855, 1710, {0xFF}, 0, 0).bytes(),
         "block 1 is a pure data block whose last byte has no bits, which libspectrum cannot play: the tape "
         "is "
         "damaged"},
        // libspectrum follows a null pointer for bits of no pulses.
        {"bits.pzx", fx::Pzx().data({0x0F}, false, {}, {1710, 1710}).bytes(),
         "block 1 is a data block with no pulses for its 0 bits, which libspectrum cannot play: the tape is "
         "damaged"},
        // A Warajevo .tap (cut short, which libspectrum would free twice).
        {"cut.tap",
         {0x11, 0, 0, 0, 0,    0, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
          0,    0, 0, 0, 0x20, 0, 0,    0,    0,    0,    0,    0,    0,    0,    0},
         "a Warajevo .tap file, which libspectrum 1.5 does not read safely"},
        {"cut.tap.gz",
         [] {
             fx::Bytes b = fx::gzipped(fx::tapFile({fx::romBlock(0xFF, CODE)}));
             // A gzip file ends in a checksum and the unpacked size, four bytes each. Cutting four
             // leaves the packed data whole and only the trailer short, and that too has to be
             // refused.
             b.resize(b.size() - 4);
             return b;
         }(),
         "the gzip data is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TapeOpenResult r = openTape(c.file, c.name);
        EXPECT_FALSE(r.tape);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(Tape, AMillionTinyPulsesPlayOutAndALoopOfNothingEnds) {
    fx::Tzx many;
    // 16 tones of 65535 pulses make 1,048,560 edges of one T-state each, all of them due within
    // the single level() call at 2,000,000.
    for (int i = 0; i < 16; ++i) many.pureTone(1, 65535);
    Tape t = opened(many.bytes(), "many.tzx");
    t.play(0);
    t.level(2'000'000);
    EXPECT_TRUE(t.ended());
    EXPECT_EQ(t.fault(), "");

    // The loop's body is a text block, which takes no time, so its 65535 rounds have to be run
    // through without the clock moving before the second tone can play.
    Tape loop =
        opened(fx::Tzx().pureTone(1000, 2).loopStart(65535).text("x").loopEnd().pureTone(1000, 2).bytes(),
               "loop.tzx");
    loop.play(0);
    loop.level(1'000'000);
    EXPECT_TRUE(loop.ended());
}

TEST(Tape, TheRomLoaderIsTakenPastPausesAndPilotToTheData) {
    const fx::Bytes header = headerAndCode(), data = fx::romBlock(0xFF, CODE);
    struct Case {
        std::string name;
        fx::Bytes file;
        std::vector<int> dataBlocks;
    };
    // The expected numbers are block indexes. The .tzx has a stop at 1 and a text at 2, so
    // reaching 3 means the search went past a stop block; in the .pzx the pulse sequences and the
    // pause push the data to 1 and 4.
    const std::vector<Case> cases = {
        {"t.tap", fx::tapFile({header, data}), {0, 1}},
        {"t.tzx", fx::Tzx().standard(header).pause(0).text("next").standard(data).bytes(), {0, 3}},
        {"t.pzx", fx::Pzx().standard(header).standard(data).bytes(), {1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tape t = opened(c.file, c.name);
        t.play(0);
        std::uint64_t now = 1000;
        for (int expected : c.dataBlocks) {
            const std::optional<int> found = t.toStandardData(now);
            ASSERT_EQ(found, expected);
            EXPECT_EQ(t.block(), expected);
            // Finding a block leaves the tape at its data, and this call moves it beyond. The two
            // have to alternate for the next search to reach the following block.
            t.pastStandardData(now);
            now += 10'000;
        }
        EXPECT_EQ(t.toStandardData(now), std::nullopt);
    }
}

TEST(Tape, TheLevelAfterTheSyncPulsesIsTheOneTheirEdgesLeave) {
    // 8063 pilot pulses and two sync pulses from low: an odd number of edges leaves it high.
    // A .pzx pilot block sets its levels itself.
    Tape tzx = opened(fx::tapFile({headerAndCode()}), "t.tap");
    tzx.play(0);
    ASSERT_EQ(tzx.toStandardData(0), 0);
    EXPECT_TRUE(tzx.level(0));
    // Half-way through the pilot (an even number of edges played), the same.
    Tape later = opened(fx::tapFile({headerAndCode()}), "t.tap");
    later.play(0);
    // 2000 pilot pulses of 2168 T-states have played, so 6063 and the two sync pulses remain: 6065
    // edges, an odd number, from low to high again.
    later.level(2168 * 2000);
    ASSERT_EQ(later.toStandardData(2168 * 2000), 0);
    EXPECT_TRUE(later.level(2168 * 2000));
    // Too little pilot left for the ROM to find the block.
    Tape late = opened(fx::tapFile({headerAndCode()}), "t.tap");
    late.play(0);
    // After 7000 pulses only 1063 of the 8063 are left. The search fails without stopping the
    // tape, which plays on as usual.
    late.level(2168 * 7000);
    EXPECT_EQ(late.toStandardData(2168 * 7000), std::nullopt);
    EXPECT_TRUE(late.playing());
}

TEST(Tape, SilenceAfterABlockRunsToTheNextEdgeOrForEver) {
    const fx::Bytes data = fx::romBlock(0xFF, CODE);
    Tape t = opened(
        fx::Tzx().standard(data, 0).standard(data, 2).pause(3).text("x").standard(data, 0).pause(0).bytes(),
        "t.tzx");
    EXPECT_EQ(t.silenceAfter(0), 0u);
    // The block's own pause of 2 ms and the pause block's 3 ms add up, as the text between takes
    // no time: 5 ms of 3500 T-states, 17,500 in all.
    EXPECT_EQ(t.silenceAfter(1), 5u * 3500);
    // The stop block behind block 4 means no edge will follow on its own, shown by the largest
    // 64-bit value.
    EXPECT_EQ(t.silenceAfter(4), ~std::uint64_t{0});
}
