// Hexadecimal: the digits, reading them and writing numbers with them. Every part of the
// program that reads or writes hexadecimal does it here.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qelt {

inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// 0-9 and A-F: the digits the program writes, and those of texts already turned to upper case.
constexpr bool isUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
// 0-9 and A-F in either case, as the user may type them.
constexpr bool isHexDigit(char c) { return isUpperHexDigit(c) || (c >= 'a' && c <= 'f'); }
// The value of a digit of either case, 0 for any other character.
constexpr unsigned hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return 0;
}

// Upper-case hexadecimal with at least two digits ("0A", "FF", "100").
std::string hex2(int value);
// Exactly four upper-case hexadecimal digits; a negative value is taken modulo 10000h.
std::string hex4(int value);
// The same, appended to `out`. Inline: the report appends some 100,000 of them.
inline void appendHex2(std::string& out, int value) {
    if (value < 0 || value > 0xFF) {
        out += hex2(value);
        return;
    }
    out.push_back(HEX_DIGITS[value >> 4]);
    out.push_back(HEX_DIGITS[value & 15]);
}
inline void appendHex4(std::string& out, int value) {
    out.push_back(HEX_DIGITS[(value >> 12) & 15]);
    out.push_back(HEX_DIGITS[(value >> 8) & 15]);
    out.push_back(HEX_DIGITS[(value >> 4) & 15]);
    out.push_back(HEX_DIGITS[value & 15]);
}
// The two digits of every byte, "000102...FF": a byte's digits are written with one copy.
inline constexpr auto HEX_PAIRS = [] {
    std::array<char, 512> pairs{};
    for (std::size_t v = 0; v < 256; ++v) {
        pairs[2 * v] = HEX_DIGITS[v >> 4];
        pairs[2 * v + 1] = HEX_DIGITS[v & 15];
    }
    return pairs;
}();
// Two digits of a byte (0-255), or four of a word (taken modulo 10000h), written at `at`.
inline void putHex2(char* at, int value) {
    std::memcpy(at, &HEX_PAIRS[2 * static_cast<std::size_t>(value & 0xFF)], 2);
}
inline void putHex4(char* at, std::int32_t value) {
    putHex2(at, value >> 8);
    putHex2(at + 2, value);
}
// Upper-case hexadecimal digits without leading zeros; 0 gives "0".
std::string formatHex(std::uint64_t value);
// Hexadecimal text to a number, one digit per character; any character that is not a hex
// digit (a blank included) counts as 0. An empty text gives 0. Wraps like a 32-bit integer.
std::int32_t parseHex(std::string_view text);

}  // namespace qelt
