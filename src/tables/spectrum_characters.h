// How every Spectrum character code 0-255 is written in a BASIC listing: characters,
// control code tags, user-defined graphics and keywords. Texts are code page 437 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tables/fixed_text.h"

namespace qelt {

// The longest text: "RANDOMIZE".
using SpectrumCharacterText = FixedText<9>;

struct SpectrumCharacterRow {
    std::uint8_t code;
    SpectrumCharacterText text;
};

inline constexpr std::size_t SPECTRUM_CHARACTER_ROW_COUNT = 216;

// The listed codes as (code, text) rows; codes not listed are written as nothing.
extern const std::array<SpectrumCharacterRow, SPECTRUM_CHARACTER_ROW_COUNT> SpectrumCharacterRows;

// The text of each code, built from the rows: empty where no row names the code.
extern const std::array<SpectrumCharacterText, 256> SpectrumCharacterTable;

// Keyword codes that get a blank between them and their neighbours in a listing: all
// keywords except the operators <=, >= and <> (199-201).
constexpr bool isSpacedKeyword(int code) {
    return (code >= 165 && code <= 198) || (code >= 202 && code <= 255);
}

}  // namespace qelt
