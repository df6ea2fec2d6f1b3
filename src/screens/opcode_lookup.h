// The opcode lookup of key Z: every documented instruction with its opcode bytes.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace qelt {

// The rows of the opcode lookup: a 10-character opcode field and the mnemonic of every
// documented OpcodeTable entry, in the list's sorted order.
// With `indexY` (full decoding) the FD and FD CB forms are listed too.
const std::vector<std::string>& lookupRows(bool indexY = false);

// Key Z: the opcode lookup; runs until Esc.
void opcodeLookup(Console& console, bool indexY = false);

}  // namespace qelt
