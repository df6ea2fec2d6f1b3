// The hexadecimal-decimal calculator of the right-hand panel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "tables/hex.h"

namespace qelt {

// Runs until an empty line is entered; leaves the colours at 7 on 0.
void hexDecConverter(Console& console);

}  // namespace qelt
