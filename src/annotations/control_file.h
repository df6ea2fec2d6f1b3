// A SkoolKit control file read back into the annotation tables (report/control_file_writer.h
// writes one); and the names that assemblers and SkoolKit take for the user's labels.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "annotations/tables.h"

namespace qelt {

// Gives out names an assembler takes: letters, digits and "_", starting with a letter,
// none of them a register, condition, mnemonic or assembler keyword, and none given twice
// (letters compared without regard to case).
class AssemblerNames {
public:
    // `wanted` made valid (other characters become "_", a name not starting with a letter
    // gets "L" in front, an empty one is "L") and unique (a suffix "_2", "_3" ... when taken).
    std::string claim(std::string_view wanted);
    bool taken(std::string_view name) const;

private:
    std::unordered_set<std::string> taken_;  // upper case
};

// True for the registers, conditions, mnemonics and assembler keywords, in any case.
bool isReservedAssemblerWord(std::string_view name);

// The start and end of a description's range text ("XXXX-YYYY"); a range whose end is below
// its start (only a description file written elsewhere holds one) is taken as its first byte.
struct DescribedRange {
    std::int32_t start;
    std::int32_t end;
};
DescribedRange describedRange(const RangeDescription& range);

// The first label (in table order) of every address that has one, by address, with its name
// claimed from `names` in address order.
std::map<std::int32_t, std::string> assemblerLabelNames(const AnnotationTables& tables,
                                                        AssemblerNames& names);

// A line of a control file that was not read, and why.
struct SkippedLine {
    int line = 0;
    std::string why;
};

// What a control file holds for the annotation tables.
struct ControlFileContents {
    std::vector<RangeDescription> codeBlocks;  // each runs to the next block's start, or FFFFh
    std::vector<RangeDescription> dataBlocks;
    std::vector<AddressLabel> labels;
    // Lines of other kinds (other blocks, comments, other directives), but not those that only
    // lay the file out for SkoolKit: "@ ADDRESS start", "@ ADDRESS org", a sub-block line
    // with no comment, LABEL_BLOCK_MARK.
    int otherLines = 0;
    int cutLabelCount = 0;               // labels longer than 10 characters, cut to 10
    std::vector<std::string> cutLabels;  // the first MAX_NAMED_LABELS of them, as cut
    int textsCut = 0;                    // titles longer than a description file holds, cut to fit
    int skippedCount = 0;                // lines not read because of a fault
    std::vector<SkippedLine> skipped;    // the first MAX_NAMED_LINES of them
    int outsideCp437 = 0;                // characters of titles and labels stored as "?"
    int tabs = 0;                        // tabs inside titles and labels stored as blanks
};

// The longest line a control file may have.
inline constexpr std::size_t MAX_CONTROL_LINE = 4096;
// How many skipped lines (on lines of their own) and cut labels (in the closing message) are
// named one by one; the rest are counted.
inline constexpr std::size_t MAX_NAMED_LINES = 100;
inline constexpr std::size_t MAX_NAMED_LABELS = 10;

// The comment line that stands before a block written only so that SkoolKit keeps a label
// no description covers; the reader takes no description from the block after it.
inline constexpr std::string_view LABEL_BLOCK_MARK = "# a block for the label above, no description";

// Reads a control file as SkoolKit does: a line that cannot be read (an address that is not a
// number from 0 to 65535, decimal or hexadecimal after "$"; a range or a length where a block
// takes an address alone; a line longer than MAX_CONTROL_LINE; a title or label holding a
// control code or a bidirectional control) is skipped and named in `contents.skipped`, and
// the rest is read. Lines end at LF, CR LF or CR. "#CHR(n)" in a title is the character n,
// "label=*" a name made of the address (L8000). Returns "" or, for bytes that are not UTF-8
// text, "line N: " and that: such a file is not read at all.
std::string readControlFile(std::span<const std::uint8_t> bytes, ControlFileContents& contents);

// Adds the blocks and labels to the tables, leaving out those already there (the same
// address or range and text) and those a full table has no place for. Returns the message
// that says what was taken, cut, skipped and left out.
std::string mergeControlFile(const ControlFileContents& contents, AnnotationTables& tables);

}  // namespace qelt
