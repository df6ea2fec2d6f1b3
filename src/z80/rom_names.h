// The ROM routine names of RomLabelTable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelt {

// The description of the ROM routine at a 4-digit address text, first row in table order.
std::optional<std::string_view> romRoutineName(std::string_view addressText);

// A decoded text with its ROM address (the part between ROM_BEGIN and ROM_END) replaced by
// the routine's description when RomLabelTable names it; the markers stay.
std::string nameRomOperands(std::string_view text);

}  // namespace qelt
