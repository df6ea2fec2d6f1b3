// The sixteen console colours as red, green, blue: the standard VGA text palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tables/colours.h"

namespace qelt {

inline constexpr std::array<Rgb, 16> CONSOLE_PALETTE = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};
static_assert(CONSOLE_PALETTE.size() == 16);

// How colours are sent to a terminal: its own 16 ANSI colours, or the PC text console's
// palette as exact 24-bit values.
enum class ColourMode { Ansi16, TrueColour };

// The SGR parameters that select console colour `colour` (0-15) as the foreground or the
// background: "34" for blue in the foreground, "104" for light blue behind, "38;2;0;0;170" in
// TrueColour. The console numbers its colours in the PC order (bit 0 blue, bit 1 green, bit 2
// red); ANSI numbers them red first (bit 0 red, bit 1 green, bit 2 blue). Text and pictures
// both take their colours from here. The append form adds them to `out` (the presenter's
// flush, without a string of its own for each change of colour).
inline void appendSgrColourParameters(std::string& out, int colour, bool background, ColourMode mode) {
    colour &= 15;
    if (mode == ColourMode::TrueColour) {
        const Rgb& rgb = CONSOLE_PALETTE[static_cast<std::size_t>(colour)];
        out += background ? "48;2;" : "38;2;";
        out += std::to_string(rgb.r);
        out += ';';
        out += std::to_string(rgb.g);
        out += ';';
        out += std::to_string(rgb.b);
        return;
    }
    constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int code = (colour < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + PC_TO_ANSI[colour & 7];
    if (code >= 100) out += '1';
    out += static_cast<char>('0' + code / 10 % 10);
    out += static_cast<char>('0' + code % 10);
}

inline std::string sgrColourParameters(int colour, bool background, ColourMode mode) {
    std::string out;
    appendSgrColourParameters(out, colour, background, mode);
    return out;
}

}  // namespace qelt
