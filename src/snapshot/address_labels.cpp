#include "snapshot/address_labels.h"

#include <optional>

#include "tables/text.h"

namespace qelt {

std::optional<std::int32_t> labelAddress(const AddressLabel& entry) { return entry.address; }

AddressLabels::AddressLabels(const AnnotationTables& tables) : labels_(tables.addressLabels) {
    for (const AddressLabel& entry : labels_) {
        const int bit = filterBit(entry.address);
        maybe_[static_cast<std::size_t>(bit >> 6)] |= 1ULL << (bit & 63);
    }
}

const std::string* AddressLabels::search(std::int32_t address) const {
    for (const AddressLabel& entry : labels_)
        if (entry.address == address) return &entry.label;
    return nullptr;
}

}  // namespace qelt
