// The disassembler's own screens and the ROM routine names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "snapshot/state.h"

namespace qelt {

// The description of the ROM routine at a 4-digit address text, first row in table order.
std::optional<std::string_view> romRoutineName(std::string_view addressText);

// Key E: one page of disassembly from topAddress with ROM routine names.
void showExpandedView(AppState& app);

// Key Z: the opcode lookup; runs until Esc.
void opcodeLookup(Console& console);

}  // namespace qelt
