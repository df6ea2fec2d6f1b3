// The annotation tables (and other knowledge of what is code) as a SkoolKit control file that
// sna2skool and skool2asm take whole: every label where SkoolKit keeps it, every title shown
// as typed, and the directives that make skool2asm write the blocks at their addresses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "annotations/tables.h"
#include "snapshot/memory.h"

namespace qelt {

// A block of a control file: code ('c') or data ('b'), its range and its title (code page 437).
struct ControlBlock {
    std::int32_t start = 0;
    std::int32_t end = 0;  // inclusive
    char kind = 'b';
    std::string title;
    bool forLabel = false;  // made only so that SkoolKit keeps a label no block covers
};

// The blocks the tables ask for, in the order in which they take precedence: every code
// description, then every data description, each in table order (a range whose end is below
// its start is its first byte).
std::vector<ControlBlock> describedBlocks(const AnnotationTables& tables);

// A label SkoolKit cannot keep, because its address lies inside an instruction of a c block.
struct LabelInsideInstruction {
    std::int32_t address = 0;
    std::string name;
    std::int32_t instruction = 0;  // where the instruction that holds it starts
};

// The blocks laid out, in address order, none overlapping: `wanted` sorted by start, of
// several at one start the first kept, each cut at the next one's start. Then every labelled
// address (`labels`, the names by address) that no block covers gets a block of its own
// (marked forLabel): c when a c block of `wanted` covers it, running to that block's end, else
// b, running to the end of the b block of `wanted` that covers it or over that one byte; never
// past the next block's start. Labels that fall inside an instruction of a c block (decoded
// from the block's start as the Z80 runs it) go to `inside`.
std::vector<ControlBlock> layOutControlBlocks(const MemoryImage& memory, std::vector<ControlBlock> wanted,
                                              const std::vector<std::pair<std::int32_t, std::string>>& labels,
                                              std::vector<LabelInsideInstruction>* inside);

// The blocks of a code execution map over 4000h-FFFFh: a c block for each run of whole
// instructions that ran (executedCode), a b block for each stretch between them.
std::vector<ControlBlock> executionMapBlocks(const MemoryImage& memory, std::span<const std::uint32_t> executed);

struct ControlFile {
    std::string text;  // UTF-8, lines ended by 10
    std::vector<LabelInsideInstruction> labelsInsideInstructions;
};

// The control file of `wanted` (describedBlocks of the tables when none are given) and of the
// tables' labels. In address order: "@ $XXXX start" before the first block; "@ $XXXX org"
// before every block that does not follow on from another, so that skool2asm writes each at
// its address; "@ $XXXX label=NAME" for the first label of every labelled address (NAME made
// a name an assembler takes); LABEL_BLOCK_MARK before a block made for a label; the block line
// "c $XXXX TITLE" or "b $XXXX TITLE"; "B $XXXX" where a label falls inside a b block, so that
// a DEFB statement starts there; and "i $XXXX" after a block that no other continues (not past
// FFFFh). Titles are written by controlFileText (tables/outside_text.h), so that SkoolKit
// shows them as typed.
ControlFile buildControlFile(const MemoryImage& memory, const AnnotationTables& tables);
ControlFile buildControlFile(const MemoryImage& memory, const AnnotationTables& tables,
                             std::vector<ControlBlock> wanted);

}  // namespace qelt
