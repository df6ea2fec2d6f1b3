#include "snapshot/address_labels.h"

#include <optional>

#include "tables/text.h"

namespace qelt {

namespace {

std::optional<std::int32_t> namedAddress(const std::string& text) {
    if (text.size() != 4) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (!isUpperHexDigit(c)) return std::nullopt;
        value = value * 16 + static_cast<std::int32_t>(hexDigitValue(c));
    }
    return value;
}

// Labels often sit on round addresses 4 KiB apart; the top digit folded in keeps them apart.
int filterBit(std::int32_t address) { return (address ^ (address >> 12)) & 4095; }

}  // namespace

std::optional<std::int32_t> labelAddress(const AddressLabel& entry) { return namedAddress(entry.address); }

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
    const std::string wanted = hex4(address);
    for (const AddressLabel& entry : labels_) {
        const std::string& text = entry.address;
        if (text.size() == 4 && text[3] == wanted[3] && text[2] == wanted[2] && text[1] == wanted[1] &&
            text[0] == wanted[0])
            return &entry.label;
    }
    return nullptr;
}

}  // namespace qelt
