/*
 * Fills a one-word or full-size bitmap from the label table so that find can reject unlabelled
 * addresses before search walks the entries.
 */
#include "snapshot/address_labels.h"

#include <optional>

#include "tables/text.h"

namespace qelt {

std::optional<std::int32_t> labelAddress(const AddressLabel& entry) { return entry.address; }

AddressLabels::AddressLabels(const AnnotationTables& tables) : labels_(tables.addressLabels) {
    if (labels_.size() <= FEW_LABELS) {
        // Out-of-range entries get no bit, as find rejects such addresses first; labelled_ stays
        // unset, which is harmless while haveBits_ is false.
        for (const AddressLabel& entry : labels_)
            if (entry.address >= 0 && entry.address <= 0xFFFF)
                fewBits_ |= std::uint64_t{1} << fewBit(static_cast<std::uint32_t>(entry.address));
        return;
    }
    haveBits_ = true;
    labelled_.fill(0);
    for (const AddressLabel& entry : labels_) {
        if (entry.address < 0 || entry.address > 0xFFFF) continue;
        const auto a = static_cast<std::uint32_t>(entry.address);
        // Address 8001h sets bit 1 of word 200h.
        labelled_[a >> 6] |= std::uint64_t{1} << (a & 63);
    }
}

const std::string* AddressLabels::search(std::int32_t address) const {
    for (const AddressLabel& entry : labels_)
        if (entry.address == address) return &entry.label;
    return nullptr;
}

}  // namespace qelt
