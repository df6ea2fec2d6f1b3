/*
 * Converts numbers to upper-case hexadecimal text and back; hex2 pads what formatHex gives, while
 * hex4 wraps the header's inline appendHex4.
 */
#include "tables/hex.h"

namespace qelt {

std::string hex2(int value) {
    // The cast makes a negative value a large unsigned one, so -1 gives "FFFFFFFF".
    std::string s = formatHex(static_cast<unsigned>(value));
    if (s.size() < 2) s.insert(s.begin(), '0');
    return s;
}

std::string hex4(int value) {
    std::string s;
    appendHex4(s, value);
    return s;
}

std::string formatHex(std::uint64_t value) {
    if (value == 0) return "0";
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4) {
        const unsigned digit = static_cast<unsigned>((value >> shift) & 15u);
        if (digit != 0 || !out.empty()) out += HEX_DIGITS[digit];
    }
    return out;
}

std::int32_t parseHex(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) value = value * 16u + hexDigitValue(c);
    return static_cast<std::int32_t>(value);
}

}  // namespace qelt
