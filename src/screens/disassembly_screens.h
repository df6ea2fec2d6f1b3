// The disassembler's own screens.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/app_state.h"

namespace qelt {

// Writes a decoded text without its markers from (row, column), cut or filled to `width`
// cells: labels in 15, ROM addresses (and routine names) in 12, the rest in 7, all on 0.
void writeMarkedText(Console& console, int row, int column, const std::string& text, int width);

// Key E: one page of disassembly from topAddress with ROM routine names.
void showExpandedView(AppState& app);

// The rows of the opcode lookup: a 10-character opcode field and the mnemonic of every
// documented OpcodeTable entry, in the list's sorted order.
const std::vector<std::string>& lookupRows();

// Key Z: the opcode lookup; runs until Esc.
void opcodeLookup(Console& console);

}  // namespace qelt
