/*
 * Marks each label's address in a bit filter once, so that a lookup scans the table only when the
 * address's bit is set.
 */
#include "annotations/address_labels.h"

#include "tables/text.h"

namespace qelt {

AddressLabels::AddressLabels(const AnnotationTables& tables) : labels_(tables.addressLabels) {
    for (const AddressLabel& entry : labels_)
        if (entry.address >= 0 && entry.address <= 0xFFFF) {
            // C350h folds to 35Ch (860): bit 28 of word 13.
            const unsigned bit = filterBit(static_cast<std::uint32_t>(entry.address));
            maybe_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
}

const std::string* AddressLabels::search(std::int32_t address) const {
    for (const AddressLabel& entry : labels_)
        if (entry.address == address) return &entry.label;
    // Reached when another label's address folds onto the same bit, as 4000h does with 0004h.
    return nullptr;
}

}  // namespace qelt
