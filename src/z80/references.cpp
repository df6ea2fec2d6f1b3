/*
 * Works out which address a decoded instruction leads to, and searches memory for the instructions
 * that lead to a given one. followTarget picks the address by kind, referenceFrom wraps it in a
 * record, and findReferences tests that record for a decode at every address from MEMORY_START to
 * MEMORY_END. Without fullIndex the hits are returned as found. With it, a first pass maps
 * addresses to the instruction that holds them, and a second pass uses the map to fill `inside`
 * and to merge hits that end at the same place.
 */
#include "z80/references.h"

#include <algorithm>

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
    // An instruction cut off by the end of memory gives no reference, whatever its kind; this test
    // has to come before the kind is looked at.
    if (d.endOfMemory) return std::nullopt;
    const std::optional<std::int32_t> target = followTarget(d);
    if (!target) return std::nullopt;
    return CrossReference{.from = d.start,
                          .target = *target,
                          .kind = d.addressKind,
                          .djnz = d.addressKind == AddressKind::RelativeJump && d.mnemonic == "DJNZ",
                          .inside = std::nullopt};
}

std::vector<CrossReference> findReferences(const MemoryImage& memory, std::int32_t target,
                                           DecodeOptions options) {
    std::vector<CrossReference> found;
    if (!options.fullIndex) {
        for (std::int32_t a = MEMORY_START; a <= MEMORY_END; ++a) {
            const std::optional<CrossReference> reference = referenceFrom(decodeInstruction(memory, a, options));
            if (reference && reference->target == target) found.push_back(*reference);
        }
        return found;
    }
    // The instructions as memory decodes from 4000h on: where the one that holds each
    // address starts.
    std::vector<std::int32_t> holder(MEMORY_SIZE);
    // Steps from instruction to instruction: a three-byte one at 4000h sets three entries to 4000h
    // and the walk goes on at 4003h. The minimum keeps x within `holder`, and endOfMemory ends the
    // walk.
    for (std::int32_t a = MEMORY_START; a <= MEMORY_END;) {
        const DecodedInstruction d = decodeInstruction(memory, a, options);
        const std::int32_t next = d.endOfMemory ? MEMORY_END + 1 : std::min(d.next, MEMORY_END + 1);
        for (std::int32_t x = a; x < next; ++x) holder[static_cast<std::size_t>(x - MEMORY_START)] = a;
        a = next;
    }
    std::int32_t lastNext = 0;  // where the instruction of the last reference found ends
    for (std::int32_t a = MEMORY_START; a <= MEMORY_END; ++a) {
        const DecodedInstruction d = decodeInstruction(memory, a, options);
        std::optional<CrossReference> reference = referenceFrom(d);
        if (!reference || reference->target != target) continue;
        const std::int32_t start = holder[static_cast<std::size_t>(a - MEMORY_START)];
        if (start != a) reference->inside = start;
        // With DD 21 34 12 at 8000h, the decodes at 8000h and 8001h both end at 8004h and refer to
        // 1234h, so the second is not added.
        if (!found.empty() && a < lastNext && d.next == lastNext && reference->kind == found.back().kind) {
            // The one before without its prefix: the same instruction.
            if (found.back().inside && !reference->inside) found.back() = *reference;
            continue;
        }
        found.push_back(*reference);
        lastNext = d.next;
    }
    return found;
}

// Kinds for which followTarget gives no address, None and Port, get an empty text.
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
