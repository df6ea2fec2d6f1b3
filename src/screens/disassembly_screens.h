// The disassembler's own screens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screens/app_state.h"
#include "z80/format.h"

namespace qelt {

// Writes an instruction's text from (row, column), cut or filled to `width` cells: the
// marked operand in 15 (a label) or 12 (a ROM address or routine name), the rest in 7, all on 0.
void writeInstructionText(Console& console, int row, int column, std::string_view text, MarkedSpan span,
                          int width);

// Key E: one page of disassembly from topAddress with ROM routine names.
void showExpandedView(AppState& app);

// The rows of the opcode lookup: a 10-character opcode field and the mnemonic of every
// documented OpcodeTable entry, in the list's sorted order.
// With `indexY` (full decoding) the FD and FD CB forms are listed too.
const std::vector<std::string>& lookupRows(bool indexY = false);

// Key Z: the opcode lookup; runs until Esc.
void opcodeLookup(Console& console, bool indexY = false);

}  // namespace qelt
