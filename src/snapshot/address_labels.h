// The one lookup of the address-label table: which label names an address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "snapshot/state.h"

namespace qelt {

// The address an entry names.
std::optional<std::int32_t> labelAddress(const AddressLabel& entry);

// Looks addresses up in the address-label table of `tables`, which must outlive it and stay
// unchanged meanwhile. An address's label is that of the first entry, in table order, with
// that address. Cheap to make (once per page or report) and quick to ask for addresses
// without a label.
class AddressLabels {
public:
    explicit AddressLabels(const AnnotationTables& tables);

    // The label of `address`, or nullptr. Inline: nearly every address has none, which the
    // bit of the address tells at once.
    const std::string* find(std::int32_t address) const {
        if (address < 0 || address > 0xFFFF) return nullptr;
        const auto a = static_cast<std::uint32_t>(address);
        if (haveBits_) {
            if (((labelled_[a >> 6] >> (a & 63)) & 1) == 0) return nullptr;
        } else if (((fewBits_ >> fewBit(a)) & 1) == 0) {
            return nullptr;
        }
        return search(address);
    }

private:
    const std::string* search(std::int32_t address) const;
    static unsigned fewBit(std::uint32_t a) { return (a ^ (a >> 6) ^ (a >> 12)) & 63; }

    const std::vector<AddressLabel>& labels_;
    // A short table has one word of bits, each for the addresses that fold onto it: a page
    // asks for a few addresses only, and the bit of every address (8 KiB) would cost more to
    // clear than what the word lets through.
    static constexpr std::size_t FEW_LABELS = 16;
    bool haveBits_ = false;
    std::uint64_t fewBits_ = 0;
    // One bit per address, set where an entry names it; only with haveBits_.
    std::array<std::uint64_t, 0x10000 / 64> labelled_;
};

}  // namespace qelt
