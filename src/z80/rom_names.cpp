// The ROM routine names of RomLabelTable, looked up by address.
#include "z80/rom_names.h"

#include <array>

#include "tables/rom_labels.h"
#include "tables/text.h"
#include "z80/decode.h"

namespace qelt {

std::optional<std::string_view> romRoutineName(std::string_view addressText) {
    // Every row names a ROM address as four upper-case digits, so an index by address, built
    // once and keeping the first row for each, answers as a scan in table order would: the
    // report asks for thousands of operands.
    static const auto byAddress = [] {
        std::array<std::string_view, MEMORY_START> names{};
        for (const RomLabel& row : RomLabelTable) {
            std::int32_t a = parseHex(row.address);
            if (a < MEMORY_START && hex4(a) == row.address && names[static_cast<std::size_t>(a)].empty())
                names[static_cast<std::size_t>(a)] = row.description;
        }
        return names;
    }();
    if (addressText.size() == 4) {
        std::int32_t a = parseHex(addressText);
        if (a < MEMORY_START && hex4(a) == addressText) {
            std::string_view name = byAddress[static_cast<std::size_t>(a)];
            if (name.empty()) return std::nullopt;
            return name;
        }
    }
    for (const RomLabel& row : RomLabelTable)
        if (row.address == addressText) return row.description;
    return std::nullopt;
}

std::string nameRomOperands(std::string_view text) {
    std::size_t begin = text.find(ROM_BEGIN);
    if (begin == std::string_view::npos) return std::string(text);
    std::size_t end = text.find(ROM_END, begin);
    if (end == std::string_view::npos) return std::string(text);
    auto name = romRoutineName(text.substr(begin + 1, end - begin - 1));
    if (!name) return std::string(text);
    std::string out(text.substr(0, begin + 1));
    out += *name;
    out += text.substr(end);
    return out;
}

}  // namespace qelt
