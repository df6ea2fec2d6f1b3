// Temporary stand-in until the decoder lands.
#include "z80/decode.h"

namespace qelt {
// Weak linkage lets a strong definition with this signature win at link time; each byte counts
// here as a one-byte instruction.
__attribute__((weak)) DecodedInstruction decodeInstruction(const MemoryImage& m, const AnnotationTables&,
                                                           std::int32_t address) {
    DecodedInstruction d;
    d.start = address;
    d.bytesText = "00";
    d.text = m.readByte(address) == 0 ? "NOP" : "??";
    d.next = address + 1;
    return d;
}
}  // namespace qelt
