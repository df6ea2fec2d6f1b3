// The memory image as assembler source for pasmo that assembles back to the same 48 KiB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "annotations/tables.h"
#include "snapshot/memory.h"
#include "snapshot/state.h"

namespace qelt {

struct CodeRange {
    std::int32_t start = 0;
    std::int32_t end = 0;  // inclusive
};

// The ranges of the code descriptions (one whose end is below its start is its first byte).
std::vector<CodeRange> codeDescriptionRanges(const AnnotationTables& tables);

// One instruction as the assembler source writes it.
struct AssemblerInstruction {
    enum class Operand { None, Jump, Relative, Memory, Immediate };
    int length = 1;
    // pasmo text; the address operand (when `operand` is not None) stands as ADDRESS_SLOT.
    std::string text;
    // The instruction as the program shows it, marks ("*" undocumented, "+" prefix with no
    // effect) kept and operands filled in: the comment of an instruction written as bytes.
    std::string shown;
    Operand operand = Operand::None;
    std::int32_t target = 0;
    // False when pasmo would not give back the same bytes; the reason then says why.
    bool encodable = true;
    std::string reason;
};

inline constexpr char ADDRESS_SLOT = '\x01';

// Decodes the instruction at `address` with IY as fully as IX: FD prefixes decode as DD ones.
// Without `withText` only the length, operand, target and whether it is encodable are set.
AssemblerInstruction decodeForAssembler(const MemoryImage& memory, std::int32_t address,
                                        bool withText = true);

// The source: a header comment naming the snapshot and its registers (PC, SP, IM, IFF1), an EQU for every ROM
// address the code uses, ORG 4000h, then 4000-FFFF: the code ranges as instructions, the
// rest as DEFB rows of up to 8 bytes and DEFM texts, with labels and the descriptions'
// texts as comments. Lines are ended by 10.
std::string buildAssemblerSource(const MemoryImage& memory, const AnnotationTables& tables,
                                 const std::vector<CodeRange>& code, const std::string& snapshotName,
                                 const std::optional<Z80Registers>& registers);

}  // namespace qelt
