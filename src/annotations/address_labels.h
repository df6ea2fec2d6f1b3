// The one lookup of the address-label table: which label names an address.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "annotations/tables.h"

namespace qelt {

// Looks addresses up in the address-label table of `tables`, which must outlive it and stay
// unchanged meanwhile. An address's label is that of the first entry, in table order, with
// that address. Cheap to make (once per page or report) and quick to ask for addresses
// without a label.
class AddressLabels {
public:
    explicit AddressLabels(const AnnotationTables& tables);

    // The label of `address`, or nullptr. Inline: nearly every address has none, which its
    // bit of the filter tells at once.
    const std::string* find(std::int32_t address) const {
        if (address < 0 || address > 0xFFFF) return nullptr;
        const unsigned bit = filterBit(static_cast<std::uint32_t>(address));
        if (((maybe_[bit >> 6] >> (bit & 63)) & 1) == 0) return nullptr;
        return search(address);
    }

private:
    const std::string* search(std::int32_t address) const;
    // Labels often sit on round addresses 4 KiB apart; the top digit folded in keeps them apart.
    static unsigned filterBit(std::uint32_t a) { return (a ^ (a >> 12)) & 4095; }

    const std::vector<AddressLabel>& labels_;
    // One bit for the addresses that fold onto it, clear where no entry can match: at most 100
    // labels leave nearly all of the 4,096 bits clear, and 512 bytes are quickly cleared for
    // every page drawn.
    std::array<std::uint64_t, 64> maybe_{};
};

}  // namespace qelt
