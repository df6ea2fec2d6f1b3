// Where instructions lead and what refers to an address: the follow key and the
// cross-reference list of the main screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "snapshot/memory.h"
#include "z80/decode.h"

namespace qelt {

// The address the follow key takes from an instruction: the target of a JP, CALL, JR, DJNZ
// or RST, else its 16-bit address or value operand. nullopt for an instruction without one
// (a port number is not an address of memory).
std::optional<std::int32_t> followTarget(const DecodedInstruction& d);

struct CrossReference {
    std::int32_t from = 0;    // where the referring instruction starts
    std::int32_t target = 0;  // the address it refers to
    AddressKind kind = AddressKind::None;
    bool djnz = false;  // a relative jump that is a DJNZ
};

// What a decoded instruction refers to (its followTarget) as a reference from it.
std::optional<CrossReference> referenceFrom(const DecodedInstruction& d);

// Every instruction in 4000h-FFFFh, decoded from every byte offset (so overlapping decodings
// all count), whose followTarget is `target`, in address order.
std::vector<CrossReference> findReferences(const MemoryImage& memory, std::int32_t target,
                                           DecodeOptions options = {});

// A short name of a reference's kind: "call", "jump", "relative jump", "DJNZ", "RST", "read",
// "write", "value".
std::string_view referenceKindName(const CrossReference& reference);

}  // namespace qelt
