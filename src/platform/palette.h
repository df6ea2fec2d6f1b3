// The sixteen console colours as red, green, blue: the standard VGA text palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qelt {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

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
// both take their colours from here.
inline std::string sgrColourParameters(int colour, bool background, ColourMode mode) {
    colour &= 15;
    if (mode == ColourMode::TrueColour) {
        const Rgb& rgb = CONSOLE_PALETTE[static_cast<std::size_t>(colour)];
        return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb.r) + ";" +
               std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
    }
    constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int base = colour < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
    return std::to_string(base + PC_TO_ANSI[colour & 7]);
}

}  // namespace qelt
