/*
 * Checks the making of unique assembler names and the reading of SkoolKit control files into the
 * annotation tables. readControlFile turns the bytes of a file into a ControlFileContents of
 * blocks, labels and counts, and returns an empty text unless it refuses the file;
 * mergeControlFile then adds the contents to the tables and returns a message on what was added,
 * cut or left out. A faulty line is skipped and counted, while bytes that are not UTF-8 refuse the
 * whole file. The tables keep their entries between merges, so merging twice must not double them.
 */
#include "annotations/control_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "annotations/tables.h"

using namespace qelt;

namespace {

// Goes by the length of the text and not by a closing zero, so a std::string with a zero byte
// inside arrives complete.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(AssemblerNames, ValidAndUnique) {
    // The order of the rows matters, as each name claimed stays taken for those after it. The
    // third "loop" differs only in case and becomes LOOP_3, and a wanted "loop_2", already given
    // out, becomes loop_2_2. Words of the assembler, such as HL, nz, ex and defb, get a number at
    // their first use.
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
    // "my-var" was claimed as my_var; the question ignores case just as the claims do.
    EXPECT_TRUE(names.taken("MY_VAR"));
    EXPECT_FALSE(names.taken("other"));
}

// The exports name an address by the same rule as the screens and the report: the first
// entry with that address.
TEST(AssemblerNames, LabelsByTheOneRule) {
    AnnotationTables t;
    t.addressLabels = {{0x8000, "first"}, {0x8000, "second"}, {0x0C35, "full"}};
    AssemblerNames names;
    // The map is sorted by address, so 0C35 comes first although it was entered last.
    EXPECT_EQ(assemblerLabelNames(t, names),
              (std::map<std::int32_t, std::string>{{0x0C35, "full"}, {0x8000, "first"}}));
}

TEST(ControlFile, ReadsBlocksToTheNextBlock) {
    // A block ends where the next higher block begins, whatever its kind or place in the file. The
    // last line, b $8008, therefore cuts the first block to 8000-8007, and t $8020 and i $C000 end
    // the blocks before them without being stored as code or data.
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
        "C $8021,2 a comment\n"
        "B $8022\n"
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
    // Blocks come out by address: 8008 is first here although its line is the last of the file.
    EXPECT_EQ(rangeText(c.dataBlocks[0]), "8008-800F");
    EXPECT_EQ(rangeText(c.dataBlocks[1]), "8010-801F");
    EXPECT_EQ(c.dataBlocks[1].description, "Table of things");
    ASSERT_EQ(c.labels.size(), 2u);
    EXPECT_EQ(c.labels[1].address, 0x8003);
    // Labels are cut to 10 characters, and the list of cut labels holds the short form.
    EXPECT_EQ(c.labels[1].label, "AVERYLONGL");
    EXPECT_EQ(c.cutLabels, std::vector<std::string>{"AVERYLONGL"});
    // Two comments, N, t and C with its comment; not "@ org" nor a bare sub-block, which only
    // lay the file out for SkoolKit.
    EXPECT_EQ(c.otherLines, 5);

    AnnotationTables tables;
    EXPECT_EQ(
        mergeControlFile(c, tables),
        "added 2 code blocks, 2 data blocks and 2 labels; 1 label cut to 10 characters: AVERYLONGL; "
        "5 lines of other kinds skipped");
    // Merging again adds nothing that is there already.
    EXPECT_EQ(
        mergeControlFile(c, tables),
        "added 0 code blocks, 0 data blocks and 0 labels; 1 label cut to 10 characters: AVERYLONGL; "
        "5 lines of other kinds skipped");
    EXPECT_EQ(tables.codeDescriptions.size(), 2u);
}

TEST(ControlFile, ByteOrderMarkIsNotPartOfTheFirstLine) {
    ControlFileContents c;
    // The text is in two pieces because a hexadecimal escape takes in every hexadecimal digit
    // after it: written together, the c of the directive would become part of \xBF.
    ASSERT_EQ(readControlFile(bytesOf("\xEF\xBB\xBF"
                                      "c $8000 First\n"),
                              c),
              "");
    ASSERT_EQ(c.codeBlocks.size(), 1u);
    EXPECT_EQ(c.otherLines, 0);
}

TEST(ControlFile, LastBlockRunsToTheEndOfMemory) {
    ControlFileContents c;
    // The block at 0 stands second in the file but ends at FFEF, just below the one at FFF0, which
    // has no block above it and runs to FFFF.
    ASSERT_EQ(readControlFile(bytesOf("b $FFF0 Tail\nc 0 ROM start\n"), c), "");
    EXPECT_EQ(rangeText(c.dataBlocks.at(0)), "FFF0-FFFF");
    EXPECT_EQ(rangeText(c.codeBlocks.at(0)), "0000-FFEF");
}

TEST(ControlFile, MergeKeepsTheLimitOfATable) {
    AnnotationTables tables;
    // Fills the table to one below its limit. Of the three labels read next, a takes the last
    // place, and b and c are counted as left out.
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

// A line that cannot be read is skipped and named, as SkoolKit does; the rest is read.
TEST(ControlFile, FaultyLinesAreSkippedAndNamed) {
    struct Case {
        // A std::string, so that the row with a zero byte can give its length of 11 and keep the b
        // after the zero.
        std::string line;
        std::string why;
    } cases[] = {
        {"c $12G4 bad", "'$12G4' is not an address (0-65535, or $0000-$FFFF)"},
        {"b 65536 too high", "'65536' is not an address (0-65535, or $0000-$FFFF)"},
        {"@ $10000 label=x", "'$10000' is not an address (0-65535, or $0000-$FFFF)"},
        {"c", "'' is not an address (0-65535, or $0000-$FFFF)"},
        {"i -5", "'-5' is not an address (0-65535, or $0000-$FFFF)"},
        {"b $8100,16 with a length", "'$8100,16': a block directive takes one address, without a length or an end"},
        {"c $8800-$88FF a range", "'$8800-$88FF': a block directive takes one address, without a length or an end"},
        {"c $8000 " + std::string(MAX_CONTROL_LINE, 'x'), "longer than 4096 characters"},
        // What is shown of the line cannot drive the terminal, and is cut short.
        {"b $\x1B[2J\xE2\x80\xAE", "'$\\x1B[2J\\u202E' is not an address (0-65535, or $0000-$FFFF)"},
        {"b " + std::string(50, '9'), "'" + std::string(40, '9') + "...' is not an address (0-65535, or $0000-$FFFF)"},
        {"b $9000 \x01\x02", "holds the control code 1"},
        {std::string("c $8000 a\0b", 11), "holds the control code 0"},
        {"c $8000 \x7F", "holds the control code 127"},
        {"c $8000 #CHR(7)bell", "holds the control code 7"},
        {"c $8000 next\xC2\x85line", "holds the control character U+0085"},
        {"@ $8000 label=ab\xC2\x9B", "holds the control character U+009B"},
        {"c $8000 \xE2\x80\xAEreversed", "holds the bidirectional control U+202E"},
        {"@ $8000 label=\xE2\x81\xA6x", "holds the bidirectional control U+2066"},
        {"b $8000 \xE2\x80\x8Fmark", "holds the bidirectional control U+200F"},
    };
    for (const Case& c : cases) {
        // Shortened because one of the lines is over 4096 characters long.
        SCOPED_TRACE(c.line.substr(0, 40));
        ControlFileContents contents;
        ASSERT_EQ(readControlFile(bytesOf("c $7000 before\n" + c.line + "\nb $A000 after\n"), contents), "");
        ASSERT_EQ(contents.skipped.size(), 1u);
        EXPECT_EQ(contents.skipped[0].line, 2);
        EXPECT_EQ(contents.skipped[0].why, c.why);
        EXPECT_EQ(contents.skippedCount, 1);
        // The lines around it are read as if it were not there.
        ASSERT_EQ(contents.codeBlocks.size(), 1u);
        // Several of the faulty lines have a readable address, such as $8000. Had one of them
        // counted as a block, this range would end at 7FFF.
        EXPECT_EQ(rangeText(contents.codeBlocks[0]), "7000-9FFF");
        EXPECT_EQ(contents.dataBlocks.size(), 1u);
        EXPECT_TRUE(contents.labels.empty());
    }
}

// Only what is not text at all refuses the file.
TEST(ControlFile, BytesThatAreNotTextRefuseTheFile) {
    // In turn: a lead byte without its continuation, bytes that never occur in UTF-8 (in a comment
    // line, which is checked too), an overlong form and a surrogate.
    for (std::string text : {"c $8000 \xC3\x28\n", "c $8000 ok\n# \xFF\xFE\n", "c $8000 \xE0\x80\xAF\n",
                             "c $8000 \xED\xA0\x80\n"}) {
        ControlFileContents contents;
        std::string refused = readControlFile(bytesOf(text), contents);
        // Compares from the first colon on. If the file were accepted, the text would be empty,
        // and substr would throw and fail the test.
        EXPECT_EQ(refused.substr(refused.find(':')), ": holds bytes that are not UTF-8 text") << text;
        EXPECT_TRUE(contents.codeBlocks.empty());
    }
}

TEST(ControlFile, LinesEndAtLfCrLfOrCr) {
    ControlFileContents c;
    ASSERT_EQ(readControlFile(bytesOf("c $8000 one\rb $8100 two\r\n@ $8000 label=A\nc $x\r"), c), "");
    EXPECT_EQ(c.codeBlocks.at(0).description, "one");
    EXPECT_EQ(c.dataBlocks.at(0).description, "two");
    EXPECT_EQ(c.labels.size(), 1u);
    EXPECT_EQ(c.skipped.at(0).line, 4);
}

// Texts are kept in code page 437; what it cannot hold is counted, never dropped unseen.
TEST(ControlFile, TextsOutsideCodePage437AreCounted) {
    ControlFileContents c;
    ASSERT_EQ(readControlFile(bytesOf("c $8000 Gr\xC3\xBCn \xE2\x82\xAC and \xF0\x9F\x98\x80\tend\n"
                                      "@ $8000 label=\xE6\x97\xA5\tx\n"),
                              c),
              "");
    EXPECT_EQ(c.codeBlocks.at(0).description, "Gr\x81n ? and ? end");
    EXPECT_EQ(c.labels.at(0).label, "? x");
    // One for each character, not for each byte: the euro sign, the four-byte emoji and the
    // character in the label. The u with two dots is in the code page, as 81.
    EXPECT_EQ(c.outsideCp437, 3);
    EXPECT_EQ(c.tabs, 2);
    AnnotationTables tables;
    EXPECT_EQ(mergeControlFile(c, tables),
              "added 1 code block, 0 data blocks and 1 label; 3 characters outside code page 437 stored as ?; "
              "2 tabs stored as blanks");
}

TEST(ControlFile, MacrosAndMadeLabels) {
    ControlFileContents c;
    ASSERT_EQ(readControlFile(bytesOf("c $8000 #CHR(35)1 and #CHR35 and #CHR($41)#CHR(9ab #R32768 #FOR\n"
                                      "@ $8000 label=*\n@ 49152 label=*\n"),
                              c),
              "");
    // #CHR is replaced with a decimal or hexadecimal number, with or without brackets. One that is
    // never closed, and other macros, stay as written.
    EXPECT_EQ(c.codeBlocks.at(0).description, "#1 and # and A#CHR(9ab #R32768 #FOR");
    ASSERT_EQ(c.labels.size(), 2u);
    // A label of * is made from the address, as L and four hexadecimal digits; 49152 gives LC000.
    EXPECT_EQ(c.labels[0].label, "L8000");
    EXPECT_EQ(c.labels[1].label, "LC000");
}

// A block written only for a label (after the mark) ends the block before it, but is no
// description.
TEST(ControlFile, LabelBlocksAreNoDescriptions) {
    ControlFileContents c;
    // The mark acts on b $8100, which ends the code at 80FF but is not stored. The later b $9000
    // is an ordinary data block again.
    ASSERT_EQ(readControlFile(bytesOf("c $8000 code\n@ $8100 label=var\n" + std::string(LABEL_BLOCK_MARK) +
                                      "\nb $8100\ni $8101\nb $9000\n"),
                              c),
              "");
    ASSERT_EQ(c.codeBlocks.size(), 1u);
    EXPECT_EQ(rangeText(c.codeBlocks[0]), "8000-80FF");
    ASSERT_EQ(c.dataBlocks.size(), 1u);
    EXPECT_EQ(rangeText(c.dataBlocks[0]), "9000-FFFF");
    EXPECT_EQ(c.labels.size(), 1u);
}

// Many cut labels and faulty lines are counted; only the first ones are named.
TEST(ControlFile, LongListsAreNamedInPart) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "@ " + std::to_string(0x8000 + i) + " label=A_LONG_NAME_" + std::to_string(i) + "\n";
    for (int i = 0; i < 150; ++i) text += "c $zz\n";
    ControlFileContents c;
    ASSERT_EQ(readControlFile(bytesOf(text), c), "");
    EXPECT_EQ(c.cutLabelCount, 150);
    EXPECT_EQ(c.cutLabels.size(), MAX_NAMED_LABELS);
    EXPECT_EQ(c.skippedCount, 150);
    EXPECT_EQ(c.skipped.size(), MAX_NAMED_LINES);
    AnnotationTables tables;
    std::string message = mergeControlFile(c, tables);
    EXPECT_NE(message.find("150 labels cut to 10 characters: A_LONG_NAM A_LONG_NAM"), std::string::npos);
    // Ten names are written out, and the remaining 140 of the 150 are given as a number.
    EXPECT_NE(message.find(" A_LONG_NAM and 140 more;"), std::string::npos);
    EXPECT_NE(message.find("; 150 faulty lines skipped"), std::string::npos);
}
