// The disassembler's own screens and the ROM routine names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/state.h"

namespace qelt {

// The description of the ROM routine at a 4-digit address text, first row in table order.
std::optional<std::string_view> romRoutineName(std::string_view addressText);

// A decoded text with its ROM address (the part between ROM_BEGIN and ROM_END) replaced by
// the routine's description when RomLabelTable names it; the markers stay.
std::string nameRomOperands(std::string_view text);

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
