// Text helpers shared by every screen and by the report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelt {

// Upper-case hexadecimal with at least two digits ("0A", "FF", "100").
std::string hex2(int value);
// Exactly four upper-case hexadecimal digits; a negative value is taken modulo 10000h.
std::string hex4(int value);
inline constexpr char HEX_DIGIT_CHARS[] = "0123456789ABCDEF";
// The same, appended to `out`. Inline: the report appends some 100,000 of them.
inline void appendHex2(std::string& out, int value) {
    if (value < 0 || value > 0xFF) {
        out += hex2(value);
        return;
    }
    out.push_back(HEX_DIGIT_CHARS[value >> 4]);
    out.push_back(HEX_DIGIT_CHARS[value & 15]);
}
inline void appendHex4(std::string& out, int value) {
    out.push_back(HEX_DIGIT_CHARS[(value >> 12) & 15]);
    out.push_back(HEX_DIGIT_CHARS[(value >> 8) & 15]);
    out.push_back(HEX_DIGIT_CHARS[(value >> 4) & 15]);
    out.push_back(HEX_DIGIT_CHARS[value & 15]);
}
// Hexadecimal text to a number, one digit per character; any character that is not a hex
// digit (a blank included) counts as 0. An empty text gives 0. Wraps like a 32-bit integer.
std::int32_t parseHex(std::string_view text);
// The column at which a text of `length` characters starts when centred on the screen:
// 40 - length / 2, halves rounded to the even neighbour.
int centreColumn(int length);
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);
std::string trim(std::string_view text);
std::string trimRight(std::string_view text);
// The text cut or filled with blanks to exactly `width` characters.
std::string padRight(std::string_view text, std::size_t width);

// The stand-in shown for a control code (0-31) of a label or description: such texts come
// from description files written elsewhere and may hold any byte.
inline constexpr char CONTROL_STAND_IN = '?';
// The text with every control code replaced by CONTROL_STAND_IN, appended to `out`.
void appendPrintable(std::string& out, std::string_view text);
std::string printable(std::string_view text);

}  // namespace qelt
