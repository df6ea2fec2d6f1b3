// The hexadecimal-decimal calculator of the right-hand panel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"

namespace qelt {

// Upper-case hexadecimal digits without leading zeros; 0 gives "0".
std::string formatHex(std::uint64_t value);
// Runs until an empty line is entered; leaves the colours at 7 on 0.
void hexDecConverter(Console& console);

}  // namespace qelt
