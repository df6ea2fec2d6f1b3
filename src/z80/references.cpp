#include "z80/references.h"

namespace qelt {

std::optional<std::int32_t> followTarget(const DecodedInstruction& d) {
    switch (d.addressKind) {
        case AddressKind::Call:
        case AddressKind::Jump:
        case AddressKind::RelativeJump:
        case AddressKind::Rst:
        case AddressKind::MemoryRead:
        case AddressKind::MemoryWrite:
        case AddressKind::Value:
            return d.address;
        case AddressKind::None:
        case AddressKind::Port:
            break;
    }
    return std::nullopt;
}

std::optional<CrossReference> referenceFrom(const DecodedInstruction& d) {
    if (d.endOfMemory) return std::nullopt;
    const std::optional<std::int32_t> target = followTarget(d);
    if (!target) return std::nullopt;
    return CrossReference{d.start, *target, d.addressKind,
                          d.addressKind == AddressKind::RelativeJump && d.mnemonic == "DJNZ"};
}

std::vector<CrossReference> findReferences(const MemoryImage& memory, std::int32_t target,
                                           DecodeOptions options) {
    std::vector<CrossReference> found;
    for (std::int32_t a = MEMORY_START; a <= MEMORY_END; ++a) {
        const DecodedInstruction d = decodeInstruction(memory, a, options);
        const std::optional<CrossReference> reference = referenceFrom(d);
        if (reference && reference->target == target) found.push_back(*reference);
    }
    return found;
}

std::string_view referenceKindName(const CrossReference& reference) {
    switch (reference.kind) {
        case AddressKind::Call:
            return "call";
        case AddressKind::Jump:
            return "jump";
        case AddressKind::RelativeJump:
            return reference.djnz ? "DJNZ" : "relative jump";
        case AddressKind::Rst:
            return "RST";
        case AddressKind::MemoryRead:
            return "read";
        case AddressKind::MemoryWrite:
            return "write";
        case AddressKind::Value:
            return "value";
        case AddressKind::None:
        case AddressKind::Port:
            break;
    }
    return "";
}

}  // namespace qelt
