#include "report/control_file_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "annotations/control_file.h"
#include "fixtures/demo.h"
#include "fixtures/golden.h"
#include "fixtures/pasmo.h"
#include "fixtures/skoolkit_ctl.h"
#include "tables/cp437.h"

using namespace qelt;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// One table of every case the writer meets, with the memory it describes.
struct Case {
    MemoryImage memory;
    AnnotationTables tables;
};

Case everyCase() {
    Case c;
    c.memory.writeByte(0x800E, 0x21);  // LD HL,1234h over 800E-8010: the label at 8010 is inside it
    c.memory.writeByte(0x800F, 0x34);
    c.memory.writeByte(0x8010, 0x12);
    c.tables.addressLabels = {
        {0x8000, "start"},    // at a block's start: before the block line
        {0x8000, "second"},   // a second label of one address is never shown: left out
        {0x8010, "my loop"},  // inside an instruction: said, and written for the import
        {0x8020, "1st"},      // a name must start with a letter
        {0x8030, "ld"},       // a mnemonic gets a suffix
        {0x8040, "start"},    // as does a name given already
        {0x9000, "datum"},    // between blocks: a b block of its own, of one byte
        {0x0DAF, "cls"},      // in the ROM, before every block: the same
        {0xA000, "Gr\x81n"},  // code page 437 text made a name
        {0xC000, "CODE"},     // at the start of a data block
        {0x8C05, "entry"},    // inside a data block: a DEFB statement starts there
        {0x8E00, "resumed"},  // described as code, but no block covers it: a c block of its own
        {0x8E10, "later"},    // inside that block
    };
    c.tables.codeDescriptions = {
        {0x8000, 0x80FF, "Main loop"},
        {0x8100, 0x81FF, "Continues the main loop"},  // starts right after: no "i" between
        {0x8800, 0x8FFF, "Overlapped"},               // cut at the data block's start
        {0xF000, 0xFFFF, "To the end"},               // ends at FFFFh: no "i" after it
        {0xA000, 0xA00F, ""},                         // an empty text: the address alone
    };
    c.tables.dataDescriptions = {
        {0x8C00, 0x8CFF, "Table"},
        {0x8800, 0x88FF, "Same start as a code block"},  // the code block comes first
        {0xC000, 0xBFFF, "Backwards"},                   // end below start: one byte
        {0x9100, 0x910F, "Macros #FOR, #R32768 and #CHR(35) #"},  // shown as typed
    };
    return c;
}

Case demo() {
    return {fx::toImage(fx::demoMachine()), fx::demoAnnotations()};
}

// Random memory and tables: labels anywhere, ranges of every length, titles of any byte.
Case randomCase(unsigned seed) {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<std::int32_t>(random() % static_cast<unsigned>(n)); };
    Case c;
    for (std::int32_t a = 0x4000; a <= 0xFFFF; ++a) c.memory.writeByte(a, below(256));
    auto text = [&](int length) {
        std::string t;
        for (int i = 0; i < length; ++i) t += static_cast<char>(1 + below(255));
        return t;
    };
    for (int i = 0; i < 60; ++i) c.tables.addressLabels.push_back({below(0x10000), text(1 + below(10))});
    for (auto* table : {&c.tables.codeDescriptions, &c.tables.dataDescriptions})
        for (int i = 0; i < 20; ++i) {
            std::int32_t start = 0x4000 + below(0xC000);
            table->push_back({start, std::min(0xFFFF, start + below(i % 2 ? 40 : 4000)), "x" + text(below(30)) + "x"});
        }
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> all = {everyCase(), demo()};
    for (unsigned seed = 1; seed <= 8; ++seed) all.push_back(randomCase(seed));
    return all;
}

}  // namespace

TEST(ControlFileWriter, EveryCase) {
    const Case c = everyCase();
    const ControlFile ctl = buildControlFile(c.memory, c.tables);
    EXPECT_TRUE(qelt::testing::matchesGolden("control_every_case.ctl", ctl.text));
    EXPECT_EQ(ctl.text.find('\r'), std::string::npos);
    ASSERT_EQ(ctl.labelsInsideInstructions.size(), 1u);
    EXPECT_EQ(ctl.labelsInsideInstructions[0].address, 0x8010);
    EXPECT_EQ(ctl.labelsInsideInstructions[0].name, "my_loop");
    EXPECT_EQ(ctl.labelsInsideInstructions[0].instruction, 0x800E);
}

TEST(ControlFileWriter, Demo) {
    const Case c = demo();
    EXPECT_TRUE(qelt::testing::matchesGolden("control_demo.ctl", buildControlFile(c.memory, c.tables).text));
}

TEST(ControlFileWriter, EmptyTablesGiveAnEmptyFile) { EXPECT_EQ(buildControlFile({}, {}).text, ""); }

// What SkoolKit makes of the file: every line read, every label kept but those said to lie
// inside an instruction, every title shown as typed, and skool2asm's source, assembled by
// pasmo, the bytes of the snapshot at the addresses of every block.
TEST(ControlFileWriter, SkoolKitKeepsEverything) {
    for (const Case& c : cases()) {
        const ControlFile ctl = buildControlFile(c.memory, c.tables);
        const skoolkit::ControlFile read = skoolkit::read(ctl.text);
        EXPECT_EQ(read.warnings, std::vector<std::string>{});
        const skoolkit::Skool skool = skoolkit::toSkool(read, c.memory);

        std::set<std::int32_t> inside;
        for (const LabelInsideInstruction& l : ctl.labelsInsideInstructions) inside.insert(l.address);
        std::set<std::int32_t> dropped;
        for (const auto& [address, name] : skool.dropped) dropped.insert(address);
        EXPECT_EQ(dropped, inside);
        std::set<std::int32_t> labelled, kept;
        for (const AddressLabel& l : c.tables.addressLabels)
            if (!inside.count(l.address)) labelled.insert(l.address);
        for (const skoolkit::Statement& s : skool.statements)
            if (!s.label.empty()) kept.insert(s.address);
        EXPECT_EQ(kept, labelled);

        for (const RangeDescription& d : c.tables.codeDescriptions) {
            auto block = std::find_if(read.blocks.begin(), read.blocks.end(),
                                      [&](const skoolkit::Block& b) { return b.start == (d.start & 0xFFFF); });
            ASSERT_NE(block, read.blocks.end());
            if (block->kind != 'c') continue;  // another description of that start is written
            std::optional<std::string> shown = skoolkit::expandTitle(block->title);
            ASSERT_TRUE(shown) << block->title;
            EXPECT_EQ(*shown, cp437ToUtf8(d.description));
        }
        for (const skoolkit::Block& b : read.blocks) EXPECT_TRUE(skoolkit::expandTitle(b.title)) << b.title;

        if (!pasmo::havePasmo()) continue;
        std::vector<std::int32_t> addresses;
        const std::string source = skoolkit::toAsm(read, skool, c.memory, &addresses);
        ASSERT_FALSE(addresses.empty());
        std::string error;
        std::optional<std::vector<std::uint8_t>> bytes = pasmo::assemble(source, &error);
        ASSERT_TRUE(bytes) << error;
        const std::int32_t first = *std::min_element(addresses.begin(), addresses.end());
        for (std::int32_t a : addresses) {
            ASSERT_LT(static_cast<std::size_t>(a - first), bytes->size());
            ASSERT_EQ((*bytes)[static_cast<std::size_t>(a - first)], c.memory.readByte(a)) << hex4(a);
        }
    }
}

// Our own import reads the file back: every labelled address, every title as it was, and blocks made for
// labels bring no descriptions. A description cut short by another block comes back cut, so
// a block made for a label in the part cut off may change its kind or end once; from then on
// the file stays the same.
TEST(ControlFileWriter, ReadBackKeepsEveryLabelAndSettles) {
    auto readBack = [](const std::string& ctl) {
        ControlFileContents contents;
        EXPECT_EQ(readControlFile(bytesOf(ctl), contents), "");
        EXPECT_EQ(contents.skippedCount, 0);
        EXPECT_EQ(contents.outsideCp437, 0);
        EXPECT_EQ(contents.otherLines, 0);  // what the file holds besides only lays it out
        AnnotationTables imported;
        mergeControlFile(contents, imported);
        return imported;
    };
    for (const Case& c : cases()) {
        const std::string first = buildControlFile(c.memory, c.tables).text;
        const AnnotationTables once = readBack(first);
        // (Names an assembler takes may be longer than a label: those come back cut.)
        std::set<std::int32_t> labelled, labelledOnce;
        for (const AddressLabel& l : c.tables.addressLabels) labelled.insert(l.address);
        for (const AddressLabel& l : once.addressLabels) labelledOnce.insert(l.address);
        EXPECT_EQ(labelledOnce, labelled);
        std::set<std::string> titles, titlesOnce;
        for (const auto& d : c.tables.codeDescriptions) titles.insert(d.description);
        for (const auto& d : once.codeDescriptions) titlesOnce.insert(d.description);
        EXPECT_TRUE(std::includes(titles.begin(), titles.end(), titlesOnce.begin(), titlesOnce.end()));
        const std::string second = buildControlFile(c.memory, once).text;
        EXPECT_EQ(buildControlFile(c.memory, readBack(second)).text, second);
    }
    // Where no description is cut short, the first file comes back as it is.
    for (const Case& c : {demo()}) {
        const std::string first = buildControlFile(c.memory, c.tables).text;
        EXPECT_EQ(buildControlFile(c.memory, readBack(first)).text, first);
    }
}

// No text of a table, whatever its bytes, starts a line of its own or reads as a macro.
TEST(ControlFileWriter, TitlesStayOnTheirLineAsTyped) {
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        AnnotationTables t;
        const std::string text = std::string("a") + static_cast<char>(byte) + "#R32768";
        t.codeDescriptions = {{0x8000, 0x8000, text}};
        const std::string ctl = buildControlFile({}, t).text;
        EXPECT_EQ(std::count(ctl.begin(), ctl.end(), '\n'), 4);  // @ start, @ org, c, i
        const skoolkit::ControlFile read = skoolkit::read(ctl);
        ASSERT_EQ(read.blocks.size(), 2u);
        EXPECT_EQ(skoolkit::expandTitle(read.blocks[0].title), cp437ToUtf8(text));
        ControlFileContents back;
        ASSERT_EQ(readControlFile(bytesOf(ctl), back), "");
        EXPECT_EQ(back.codeBlocks.at(0).description, text);
    }
}

// The block-building function that other knowledge of code feeds: blocks of `wanted` take
// precedence in their order, and labels still find their blocks.
TEST(ControlFileWriter, BlocksFromElsewhere) {
    AnnotationTables t;
    t.addressLabels = {{0x8003, "inner"}, {0x9000, "alone"}};
    t.dataDescriptions = {{0x8000, 0x80FF, "Table"}};
    std::vector<ControlBlock> wanted = {{0x8000, 0x8002, 'c', "From a run", false}};
    for (const ControlBlock& b : describedBlocks(t)) wanted.push_back(b);
    const std::string ctl = buildControlFile({}, t, wanted).text;
    EXPECT_EQ(ctl,
              "@ $8000 start\n@ $8000 org\nc $8000 From a run\n@ $8003 label=inner\n" +
                  std::string(LABEL_BLOCK_MARK) + "\nb $8003\ni $8100\n@ $9000 org\n@ $9000 label=alone\n" +
                  std::string(LABEL_BLOCK_MARK) + "\nb $9000\ni $9001\n");
}
