// Decoding a snapshot of random bytes from 4000h to the end of memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "fixtures/z80dasm.h"
#include "tables/text.h"
#include "z80/decode.h"
#include "z80/format.h"
#include "z80/references.h"

using namespace qelt;

namespace {

constexpr std::size_t SNA_HEADER = 27;

bool loadSna(const std::string& path, MemoryImage& memory) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < SNA_HEADER + MEMORY_SIZE) return false;
    memory.copyIn(0, std::span(bytes).subspan(SNA_HEADER, MEMORY_SIZE));
    return true;
}

struct Step {
    int start, length;
    bool prefixRun;  // begins with DD or FD (in full decoding: a prefix run or a DD/FD without effect)
    bool ed;         // begins with ED
};

// Random bytes decoded to the end of memory, in both decodings, and their instruction
// boundaries against z80dasm.
class Z80CorpusTest : public ::testing::TestWithParam<bool> {};

TEST_P(Z80CorpusTest, RandomBytesDecodeToTheEndOfMemory) {
    const bool full = GetParam();
    const DecodeOptions options{.fullIndex = full};
    std::string path = std::string(QELT_CORPUS_DIR) + "/RANDOM.SNA";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << QELT_CORPUS_DIR;
    MemoryImage memory;
    ASSERT_TRUE(loadSna(path, memory));

    // Instruction after instruction: every byte shown is the byte at its address (0 past
    // FFFFh), and the walk ends at the end of memory.
    std::vector<Step> steps;
    std::int32_t a = MEMORY_START;
    DecodedInstruction d;
    for (;;) {
        d = decodeInstruction(memory, a, options);
        ASSERT_EQ(d.start, a);
        const int shown = d.byteCount;
        for (int k = 0; k < shown; ++k) ASSERT_EQ(d.bytes[static_cast<std::size_t>(k)], memory.readByte(a + k)) << hex4(a);
        if (d.endOfMemory) break;
        ASSERT_GT(d.next, a);
        if (d.next > MEMORY_END) break;
        ASSERT_EQ(d.next - a, shown) << hex4(a);
        int first = memory.readByte(a);
        bool index = first == 0xDD || first == 0xFD;
        // Full decoding takes FD as z80dasm does; only prefixes without effect, which
        // z80dasm shows as data of another length, still part.
        if (full) index = index && (d.prefixIgnored || d.mnemonic.starts_with('['));
        steps.push_back({a, shown, index, first == 0xED});
        a = d.next;
    }
    ASSERT_LE(d.start, MEMORY_END);
    EXPECT_TRUE(d.endOfMemory || d.next >= MEMORY_END + 1);
    EXPECT_GT(steps.size(), 10000u);

    // Instruction boundaries against z80dasm. Where either side begins with DD or FD the
    // two may part (without full decoding this decoder takes FD alone; both give prefix runs
    // "??"), and z80dasm takes ED before a byte it does not know as one byte of data; they
    // meet again at the next common address.
    if (!dasm::haveZ80dasm()) GTEST_SKIP() << "z80dasm is not installed";
    std::vector<std::uint8_t> image(memory.bytes().begin(), memory.bytes().end());
    auto lines = dasm::runZ80dasm(image, MEMORY_START);
    ASSERT_TRUE(lines.has_value());
    int covered = 0;
    for (const auto& line : *lines) covered += line.length;
    EXPECT_EQ(covered, static_cast<int>(MEMORY_SIZE));

    std::size_t i = 0, j = 0;
    int agreed = 0, parted = 0;
    while (i < steps.size() && j < lines->size()) {
        const Step& ours = steps[i];
        const dasm::DasmLine& theirs = (*lines)[j];
        if (ours.start < theirs.address) {
            ++i;
        } else if (theirs.address < ours.start) {
            ++j;
        } else {
            if (ours.length == theirs.length) {
                ++agreed;
            } else {
                bool excused = ours.prefixRun || (ours.ed && theirs.text.starts_with("defb"));
                EXPECT_TRUE(excused) << hex4(ours.start) << ": " << ours.length << " bytes here, "
                                     << theirs.length << " for z80dasm (" << theirs.text << ")";
                ++parted;
            }
            ++i;
            ++j;
        }
    }
    EXPECT_GT(agreed, static_cast<int>(steps.size()) / 2);
    RecordProperty("agreed", agreed);
    RecordProperty("parted", parted);
}

// TIMING.SNA at E435: DD DD 38 C4 02 04. Full decoding runs it as the CPU does (a DD of
// no effect, then JR C with a DD of no effect), so the CALL NZ,0402 that decoding DD DD 38
// as one "??" shows at E438 lies inside the jump, and the cross-references say so.
TEST(Z80CorpusPrefixChain, TimingSnaAtE435) {
    const std::string path = std::string(QELT_CORPUS_DIR) + "/TIMING.SNA";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << QELT_CORPUS_DIR;
    MemoryImage memory;
    ASSERT_TRUE(loadSna(path, memory));
    for (int i = 0; int b : {0xDD, 0xDD, 0x38, 0xC4, 0x02, 0x04}) ASSERT_EQ(memory.readByte(0xE435 + i++), b);
    auto text = [&](std::int32_t a, bool full) {
        std::string out;
        appendInstructionText(out, decodeInstruction(memory, a, {.fullIndex = full}), NoNames(),
                              {.signedDisplacements = full});
        return out;
    };
    EXPECT_EQ(text(0xE435, false), "??");
    EXPECT_EQ(decodeInstruction(memory, 0xE435).next, 0xE438);
    EXPECT_EQ(text(0xE438, false), "CALL NZ,0402");
    EXPECT_EQ(text(0xE435, true), "[IX  Prefix]");
    EXPECT_EQ(text(0xE436, true), "+JR   C,E3FD");
    EXPECT_EQ(decodeInstruction(memory, 0xE436, {.fullIndex = true}).next, 0xE439);
    bool found = false;
    for (const CrossReference& r : findReferences(memory, 0x0402, {.fullIndex = true})) {
        if (r.from != 0xE438) continue;
        found = true;
        EXPECT_EQ(r.inside, 0xE436);
    }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Decodings, Z80CorpusTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Full" : "Plain"; });

}  // namespace
