// The annotation tables as a SkoolKit control file, and such a file read back into them;
// and the names that assemblers and SkoolKit take for the user's labels.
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

// The control file (UTF-8 text, lines ended by 10): every code description as a "c" block
// and every data description as a "b" block at the start of its range, in address order; a
// range is cut at the next block's start, and of several starting at one address the first
// (code descriptions before data descriptions, each in table order) is kept. An "i" block
// starts after a range that no block continues, unless that is past FFFFh. Every label is
// an "@ $XXXX label=NAME" line before the block line of its address.
std::string buildControlFile(const AnnotationTables& tables);

// What a control file holds for the annotation tables.
struct ControlFileContents {
    std::vector<RangeDescription> codeBlocks;  // each runs to the next block's start, or FFFFh
    std::vector<RangeDescription> dataBlocks;
    std::vector<AddressLabel> labels;
    int otherLines = 0;                  // lines of other kinds (other blocks, comments, other directives)
    std::vector<std::string> cutLabels;  // labels longer than 10 characters (cut to 10), as written
    int textsCut = 0;                    // titles longer than a description file holds, cut to fit
};

// The longest line a control file may have.
inline constexpr std::size_t MAX_CONTROL_LINE = 4096;

// Reads a control file. Returns "" or, for a file that is refused, "line N: " and what is
// wrong: an address that is not a number from 0 to 65535 (decimal, or hexadecimal after
// "$"), a line longer than MAX_CONTROL_LINE, bytes that are not text (control codes, not
// UTF-8).
std::string readControlFile(std::span<const std::uint8_t> bytes, ControlFileContents& contents);

// Adds the blocks and labels to the tables, leaving out those already there (the same
// address or range and text) and those a full table has no place for. Returns the message
// that says what was taken, cut, skipped and left out.
std::string mergeControlFile(const ControlFileContents& contents, AnnotationTables& tables);

}  // namespace qelt
