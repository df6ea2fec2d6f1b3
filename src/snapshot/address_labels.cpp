#include "snapshot/address_labels.h"

#include <optional>

#include "tables/text.h"

namespace qelt {

namespace {

// Labels often sit on round addresses 4 KiB apart; the top digit folded in keeps them apart.
int filterBit(std::int32_t address) { return (address ^ (address >> 12)) & 4095; }

}  // namespace

std::optional<std::int32_t> labelAddress(const AddressLabel& entry) { return entry.address; }

AddressLabels::AddressLabels(const AnnotationTables& tables) : labels_(tables.addressLabels) {
    for (const AddressLabel& entry : labels_)
        if (auto a = labelAddress(entry)) {
            const int bit = filterBit(*a);
            maybe_[static_cast<std::size_t>(bit >> 6)] |= 1ULL << (bit & 63);
        }
}

const std::string* AddressLabels::find(std::int32_t address) const {
    if (address < 0 || address > 0xFFFF) return nullptr;
    const int bit = filterBit(address);
    if ((maybe_[static_cast<std::size_t>(bit >> 6)] & (1ULL << (bit & 63))) == 0) return nullptr;
    for (const AddressLabel& entry : labels_)
        if (entry.address == address) return &entry.label;
    return nullptr;
}

}  // namespace qelt
