// The one lookup of the address-label table: which label names an address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "snapshot/state.h"

namespace qelt {

// Looks addresses up in the address-label table of `tables`, which must outlive it and stay
// unchanged meanwhile. An address's label is that of the first entry, in table order, with
// that address. Cheap to make (once per page or report) and quick to ask for addresses
// without a label.
// The address an entry names.
std::optional<std::int32_t> labelAddress(const AddressLabel& entry);

class AddressLabels {
public:
    explicit AddressLabels(const AnnotationTables& tables);

    // The label of `address`, or nullptr.
    const std::string* find(std::int32_t address) const;

private:
    const std::vector<AddressLabel>& labels_;
    // One bit per group of addresses (see filterBit): clear where no entry can match.
    std::array<std::uint64_t, 64> maybe_{};
};

}  // namespace qelt
