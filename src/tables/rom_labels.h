// Names of the entry points of the 48K Spectrum ROM, for calls and jumps into it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tables/fixed_text.h"

namespace qelt {

struct RomLabel {
    FixedText<4> address;       // four upper-case hex digits
    FixedText<50> description;  // 5-50 characters
};

inline constexpr int ROM_LABEL_COUNT = 313;

// Ascending by address, except that 1795 holds two rows; lookups take the first row in this
// order.
extern const std::array<RomLabel, ROM_LABEL_COUNT> RomLabelTable;

// The description of the ROM routine at `address`: the first row in table order whose
// address it is; nullopt where no row names it (and for addresses outside the ROM).
std::optional<std::string_view> romRoutineName(std::int32_t address);

}  // namespace qelt
