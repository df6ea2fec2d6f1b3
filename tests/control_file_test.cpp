#include "annotations/control_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "annotations/tables.h"
#include "fixtures/demo.h"
#include "fixtures/golden.h"

using namespace qelt;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// One table of every case the control file writer meets.
AnnotationTables everyCase() {
    AnnotationTables t;
    t.addressLabels = {
        {0x8000, "start"},    // at a block's start: before the block line
        {0x8000, "second"},   // a second label of one address is never shown: left out
        {0x8010, "my loop"},  // a blank becomes "_"
        {0x8020, "1st"},      // a name must start with a letter
        {0x8030, "ld"},       // a mnemonic gets a suffix
        {0x8040, "start"},    // as does a name given already
        {0x9000, "datum"},    // between blocks
        {0x0DAF, "cls"},      // in the ROM, before every block
        {0xA000, "Gr\x81n"},  // code page 437 text written as UTF-8
        {0xC000, "CODE"},     // inside a data block
    };
    t.codeDescriptions = {
        {0x8000, 0x80FF, "Main loop"},
        {0x8100, 0x81FF, "Continues the main loop"},  // starts right after: no "i" between
        {0x8800, 0x8FFF, "Overlapped"},               // cut at the data block's start
        {0xF000, 0xFFFF, "To the end"},               // ends at FFFFh: no "i" after it
        {0xA000, 0xA00F, ""},                         // an empty text: the address alone
    };
    t.dataDescriptions = {
        {0x8C00, 0x8CFF, "Table"},
        {0x8800, 0x88FF, "Same start as a code block"},  // the code block comes first
        {0xC000, 0xBFFF, "Backwards"},                   // end below start: one byte
    };
    return t;
}

}  // namespace

TEST(AssemblerNames, ValidAndUnique) {
    struct Case {
        const char* wanted;
        const char* name;
    } cases[] = {
        {"loop", "loop"},      {"loop", "loop_2"}, {"LOOP", "LOOP_3"}, {"my-var", "my_var"},
        {"9lives", "L9lives"}, {"_x", "L_x"},      {"", "L_2"},        {"HL", "HL_2"},
        {"nz", "nz_2"},        {"ex", "ex_2"},     {"defb", "defb_2"}, {"loop_2", "loop_2_2"},
        {"eq", "eq_2"},        {"GE", "GE_2"},
    };
    AssemblerNames names;
    for (const Case& c : cases) EXPECT_EQ(names.claim(c.wanted), c.name) << c.wanted;
    EXPECT_TRUE(names.taken("MY_VAR"));
    EXPECT_FALSE(names.taken("other"));
}

// The exports name an address by the same rule as the screens and the report: the first
// entry with that address.
TEST(AssemblerNames, LabelsByTheOneRule) {
    AnnotationTables t;
    t.addressLabels = {{0x8000, "first"}, {0x8000, "second"}, {0x0C35, "full"}};
    AssemblerNames names;
    EXPECT_EQ(assemblerLabelNames(t, names),
              (std::map<std::int32_t, std::string>{{0x0C35, "full"}, {0x8000, "first"}}));
}

TEST(ControlFile, EveryCase) {
    std::string ctl = buildControlFile(everyCase());
    EXPECT_TRUE(qelt::testing::matchesGolden("control_every_case.ctl", ctl));
    EXPECT_EQ(ctl.find('\r'), std::string::npos);
}

TEST(ControlFile, Demo) {
    EXPECT_TRUE(qelt::testing::matchesGolden("control_demo.ctl", buildControlFile(fx::demoAnnotations())));
}

TEST(ControlFile, EmptyTablesGiveAnEmptyFile) { EXPECT_EQ(buildControlFile({}), ""); }

TEST(ControlFile, ReadBackGivesTheSameFile) {
    for (const AnnotationTables& tables : {everyCase(), fx::demoAnnotations()}) {
        std::string first = buildControlFile(tables);
        ControlFileContents contents;
        ASSERT_EQ(readControlFile(bytesOf(first), contents), "");
        AnnotationTables imported;
        mergeControlFile(contents, imported);
        EXPECT_EQ(buildControlFile(imported), first);
    }
}

TEST(ControlFile, ReadsBlocksToTheNextBlock) {
    const std::string ctl =
        "; a comment line\n"
        "# another\n"
        "c 32768 Main loop\r\n"
        "@ $8000 label=START\n"
        "@ $8003 label=AVERYLONGLABELNAME\n"
        "@ $8000 org\n"
        "  N 32768 A note on the routine\n"
        "b $8010\tTable of things  \n"
        "t $8020 Messages\n"
        "C $8021,2\n"
        "\n"
        "c $9000 Last routine\n"
        "i $C000\n"
        "b $8008 Out of order\n";
    ControlFileContents c;
    ASSERT_EQ(readControlFile(bytesOf(ctl), c), "");
    ASSERT_EQ(c.codeBlocks.size(), 2u);
    EXPECT_EQ(rangeText(c.codeBlocks[0]), "8000-8007");
    EXPECT_EQ(c.codeBlocks[0].description, "Main loop");
    EXPECT_EQ(rangeText(c.codeBlocks[1]), "9000-BFFF");
    ASSERT_EQ(c.dataBlocks.size(), 2u);
    EXPECT_EQ(rangeText(c.dataBlocks[0]), "8008-800F");
    EXPECT_EQ(rangeText(c.dataBlocks[1]), "8010-801F");
    EXPECT_EQ(c.dataBlocks[1].description, "Table of things");
    ASSERT_EQ(c.labels.size(), 2u);
    EXPECT_EQ(c.labels[1].address, 0x8003);
    EXPECT_EQ(c.labels[1].label, "AVERYLONGL");
    EXPECT_EQ(c.cutLabels, std::vector<std::string>{"AVERYLONGLABELNAME"});
    // Two comments, "@ org", N, t and C.
    EXPECT_EQ(c.otherLines, 6);

    AnnotationTables tables;
    EXPECT_EQ(
        mergeControlFile(c, tables),
        "added 2 code blocks, 2 data blocks and 2 labels; 1 label cut to 10 characters: AVERYLONGLABELNAME; "
        "6 lines of other kinds skipped");
    // Merging again adds nothing that is there already.
    EXPECT_EQ(
        mergeControlFile(c, tables),
        "added 0 code blocks, 0 data blocks and 0 labels; 1 label cut to 10 characters: AVERYLONGLABELNAME; "
        "6 lines of other kinds skipped");
    EXPECT_EQ(tables.codeDescriptions.size(), 2u);
}

TEST(ControlFile, ByteOrderMarkIsNotPartOfTheFirstLine) {
    ControlFileContents c;
    ASSERT_EQ(readControlFile(bytesOf("\xEF\xBB\xBF"
                                      "c $8000 First\n"),
                              c),
              "");
    ASSERT_EQ(c.codeBlocks.size(), 1u);
    EXPECT_EQ(c.otherLines, 0);
}

TEST(ControlFile, LastBlockRunsToTheEndOfMemory) {
    ControlFileContents c;
    ASSERT_EQ(readControlFile(bytesOf("b $FFF0 Tail\nc 0 ROM start\n"), c), "");
    EXPECT_EQ(rangeText(c.dataBlocks.at(0)), "FFF0-FFFF");
    EXPECT_EQ(rangeText(c.codeBlocks.at(0)), "0000-FFEF");
}

TEST(ControlFile, MergeKeepsTheLimitOfATable) {
    AnnotationTables tables;
    for (int i = 0; i < MAX_ANNOTATIONS - 1; ++i)
        tables.addressLabels.push_back({0x4000, "l" + std::to_string(i)});
    ControlFileContents c;
    ASSERT_EQ(readControlFile(bytesOf("@ $8000 label=a\n@ $8001 label=b\n@ $8002 label=c\n"), c), "");
    EXPECT_EQ(
        mergeControlFile(c, tables),
        "added 0 code blocks, 0 data blocks and 1 label; 2 entries left out: a table holds at most 100");
    EXPECT_EQ(tables.addressLabels.size(), 100u);
    EXPECT_EQ(tables.addressLabels.back().label, "a");
}

TEST(ControlFile, MalformedFilesAreRefusedWithTheLineNumber) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"c $8000 ok\nc $12G4 bad\n", "line 2: '$12G4' is not an address (0-65535, or $0000-$FFFF)"},
        {"b 65536 too high\n", "line 1: '65536' is not an address (0-65535, or $0000-$FFFF)"},
        {"\n\n@ $10000 label=x\n", "line 3: '$10000' is not an address (0-65535, or $0000-$FFFF)"},
        {"c\n", "line 1: '' is not an address (0-65535, or $0000-$FFFF)"},
        {"i -5\n", "line 1: '-5' is not an address (0-65535, or $0000-$FFFF)"},
        {"c $8000 " + std::string(MAX_CONTROL_LINE, 'x') + "\n", "line 1: longer than 4096 characters"},
        {"c $8000 a\nb $9000 \x01\x02\n", "line 2: holds the control code 1"},
        {std::string("c $8000 a\0b", 11), "line 1: holds the control code 0"},
        {"c $8000 \xC3\x28\n", "line 1: holds bytes that are not UTF-8 text"},
        {"# \xFF\xFE\n", "line 1: holds bytes that are not UTF-8 text"},
    };
    for (const Case& c : cases) {
        ControlFileContents contents;
        EXPECT_EQ(readControlFile(bytesOf(c.text), contents), c.error) << c.text.substr(0, 40);
    }
}
