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
    // Full decoding: where the instruction starts that `from` lies inside, when memory is
    // decoded from 4000h instruction after instruction; nothing when `from` starts one.
    std::optional<std::int32_t> inside;
};

// What a decoded instruction refers to (its followTarget) as a reference from it.
std::optional<CrossReference> referenceFrom(const DecodedInstruction& d);

// Every instruction in 4000h-FFFFh, decoded from every byte offset (so overlapping decodings
// all count), whose followTarget is `target`, in address order. In full decoding each
// instruction counts once: the one decoded a byte further on, the same without its DD or
// FD prefix, is left out (the one of the two that starts an instruction of the decoding
// from 4000h is kept); and a reference that lies inside an instruction of that decoding
// says which.
std::vector<CrossReference> findReferences(const MemoryImage& memory, std::int32_t target,
                                           DecodeOptions options = {});

// A short name of a reference's kind: "call", "jump", "relative jump", "DJNZ", "RST", "read",
// "write", "value".
std::string_view referenceKindName(const CrossReference& reference);

}  // namespace qelt
