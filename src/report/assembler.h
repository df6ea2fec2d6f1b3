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
#include "report/report.h"
#include "z80/format.h"

namespace qelt {

struct CodeRange {
    std::int32_t start = 0;
    std::int32_t end = 0;  // inclusive
};

// The ranges of the code descriptions (one whose end is below its start is its first byte).
std::vector<CodeRange> codeDescriptionRanges(const AnnotationTables& tables);

// The style in which the source writes instructions: pasmo's notation, displacements
// signed, no "*" or "+" mark. (The comment of an instruction written as bytes keeps its mark.)
inline constexpr FormatStyle ASSEMBLER_STYLE{.signedDisplacements = true, .assembler = true, .marks = false};

// Why pasmo would not give back the bytes of an instruction (decoded with full decoding) from
// its text, or nullptr when it would.
const char* assemblerRefusal(const DecodedInstruction& d);

// Characters a DEFM string holds as they are (pasmo reads '"' as its end and '\' as an escape).
constexpr bool isDefmCharacter(int b) { return b >= 0x20 && b <= 0x7E && b != '"' && b != '\\'; }

// One row of data as the source writes it: a DEFM text, or a DEFB row of bytes.
struct DataRow {
    static constexpr int DEFB_ROW = 8;
    static constexpr int DEFM_ROW = 32;
    static constexpr int DEFM_SHORTEST = 4;  // fewer characters stay in DEFB rows

    bool text = false;
    int length = 1;
};

// The data row that starts at `a`: a DEFM text of 4 to 32 characters, else a DEFB row of up
// to 8 bytes that ends where such a text begins. `continues(x)` tells whether a row may take
// in address x after `a`: x is data and nothing (a label, a description) starts there.
template <typename Continues>
DataRow dataRowAt(const MemoryImage& memory, std::int32_t a, Continues continues) {
    auto textFrom = [&](std::int32_t from, int limit) {
        int n = 0;
        while (n < limit && (n == 0 || continues(from + n)) && isDefmCharacter(memory.readByte(from + n)))
            ++n;
        return n;
    };
    if (int text = textFrom(a, DataRow::DEFM_ROW); text >= DataRow::DEFM_SHORTEST) return {true, text};
    int n = 1;
    while (n < DataRow::DEFB_ROW && continues(a + n) &&
           textFrom(a + n, DataRow::DEFM_SHORTEST) < DataRow::DEFM_SHORTEST)
        ++n;
    return {false, n};
}


// The source: a header comment naming the snapshot and its registers (PC, SP, IM, IFF1), an EQU for every ROM
// address the code uses, ORG 4000h, then 4000-FFFF: the code ranges as instructions, the
// rest as DEFB rows of up to 8 bytes and DEFM texts, with labels and the descriptions'
// texts as comments. Lines are ended by 10.
std::string buildAssemblerSource(const MemoryImage& memory, const AnnotationTables& tables,
                                 const std::vector<CodeRange>& code, const std::string& snapshotName,
                                 const std::optional<Z80Registers>& registers);
// The same, handed to `sink` a piece at a time as it is made.
void writeAssemblerSource(const MemoryImage& memory, const AnnotationTables& tables,
                          const std::vector<CodeRange>& code, const std::string& snapshotName,
                          const std::optional<Z80Registers>& registers, const ReportSink& sink);
// The same, written to `path` (a file renamed over it when whole). Returns "" or the reason.
std::string writeAssemblerSource(const MemoryImage& memory, const AnnotationTables& tables,
                                 const std::vector<CodeRange>& code, const std::string& snapshotName,
                                 const std::optional<Z80Registers>& registers, const std::string& path);

}  // namespace qelt
