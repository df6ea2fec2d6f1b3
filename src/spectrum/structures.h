// Pieces of the Spectrum listings that other screens and the report share: words of the
// system variables as hexadecimal, the Spectrum's five-byte numbers as text, and the
// formatter of one BASIC line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snapshot/memory.h"
#include "tables/system_variables.h"

namespace qelt {

// True when the system variables place a BASIC program: PROG is set and lies before VARS.
inline bool hasBasicProgram(const MemoryImage& memory) {
    const std::int32_t prog = memory.readWord(sysvar::PROG);
    return prog != 0 && prog <= memory.readWord(sysvar::VARS) - 1;
}

// True when UDG..P RAMT holds 1-21 graphics (0 < P RAMT - UDG < 168).
inline bool userGraphicsAreaValid(const MemoryImage& memory) {
    const std::int32_t size = memory.readWord(sysvar::P_RAMT) - memory.readWord(sysvar::UDG);
    return size > 0 && size < 168;
}

// The little-endian word at `address` plus `adjustment` (0 or -1) as four hexadecimal
// digits; -1 shows as FFFF.
std::string systemWordHex(const MemoryImage& memory, std::int32_t address, int adjustment);

// Significant digits of the floating form of a Spectrum number.
inline constexpr int FLOAT_DIGITS = 7;

// A value as the listings write it: a blank or "-", then at most `precision` significant
// digits in fixed form (no leading zero before the point, trailing zeros dropped), or the
// exponent form (" 1E+7", "-1.5E-9") when more than `precision` digits would stand before or
// after the point. Whole numbers of up to `precision` digits are written in full.
std::string numberText(double value, int precision = FLOAT_DIGITS);

// The value of the five-byte number at `address`: the small-integer form (first byte 0) or
// the floating form, in single precision.
float spectrumNumberValue(const MemoryImage& memory, std::int32_t address);
// The same number as text: whole numbers of the small-integer form in full, the floating
// form with FLOAT_DIGITS significant digits.
std::string spectrumNumberText(const MemoryImage& memory, std::int32_t address);

// A listing holds at most this many display lines; later ones are dropped.
inline constexpr std::size_t MAX_BASIC_LINES = 10000;

// Appends the display lines of the BASIC line at `address` (line number, length, text) and
// leaves `address` on the last byte of that line. A line whose length runs past
// `endAddress` is cut there. Lines are split before they reach `lineWidth` characters.
void formatBasicLine(const MemoryImage& memory, std::int32_t& address, std::vector<std::string>& lines,
                     bool showCodes, bool formatLines, std::int32_t endAddress, int lineWidth);

}  // namespace qelt
