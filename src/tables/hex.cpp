#include "tables/hex.h"

namespace qelt {

namespace {

std::string hexDigits(unsigned value) {
    std::string out;
    do {
        out.insert(out.begin(), HEX_DIGITS[value & 15]);
        value >>= 4;
    } while (value != 0);
    return out;
}
}  // namespace

std::string hex2(int value) {
    std::string s = hexDigits(static_cast<unsigned>(value));
    if (s.size() < 2) s.insert(s.begin(), '0');
    return s;
}

std::string hex4(int value) {
    unsigned v = static_cast<unsigned>(value) & 0xFFFFu;
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = HEX_DIGITS[v & 15];
        v >>= 4;
    }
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
