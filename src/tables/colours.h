// Colour numbers: the Spectrum's eight colours (plus 8 for BRIGHT) as console colours.
#pragma once

#include <array>
#include <cstdint>

namespace qelt {

// A foreground (0-15) on a background (0-7).
struct ColourPair {
    int foreground;
    int background;
    bool operator==(const ColourPair&) const = default;
};

// What each colour means on the screens; every screen takes its colours from here.
namespace colour {
inline constexpr ColourPair NORMAL{7, 0};        // text
inline constexpr ColourPair HIGHLIGHT{0, 7};     // a selection bar, a match, the scroll bar's thumb
inline constexpr ColourPair LABEL{15, 0};        // the user's address labels
inline constexpr ColourPair ROM{12, 0};          // ROM addresses and routine names
inline constexpr ColourPair OPTION_VALUE{10, 0}; // the values of settings
inline constexpr ColourPair KEY_LETTER{11, 0};   // the keys in key help
inline constexpr ColourPair TRACED{14, 0};       // what a trace ran, read or wrote (yellow)
inline constexpr int MESSAGE_BOX = 4;            // the background of message boxes (red)
inline constexpr int WAIT_BOX = 3;               // the background of wait boxes (cyan)
}  // namespace colour

// Indexed by a Spectrum colour (bit 0 blue, bit 1 red, bit 2 green) plus 8 when BRIGHT; gives
// the console colour (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light
// grey, 8-15 their bright forms). Yellow shows as brown and white as light grey; bright
// black stays black rather than dark grey.
inline constexpr std::array<int, 16> spectrumToPcColour = {0, 1, 4,  5,  2,  3,  6,  7,
                                                           0, 9, 12, 13, 10, 11, 14, 15};
static_assert(spectrumToPcColour.size() == 16);
static_assert(spectrumToPcColour[2] == 4 && spectrumToPcColour[6] == 6 && spectrumToPcColour[15] == 15);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The Spectrum's own colours as red, green, blue, indexed like spectrumToPcColour (a Spectrum
// colour plus 8 when BRIGHT): each colour's primaries at D7h, at FFh when BRIGHT; bright black
// is black. Pictures of the Spectrum's screen made for other programs use these.
inline constexpr std::array<Rgb, 16> SPECTRUM_PALETTE = [] {
    std::array<Rgb, 16> palette{};
    for (int i = 0; i < 16; ++i) {
        const auto level = static_cast<std::uint8_t>(i >= 8 ? 0xFF : 0xD7);
        palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i & 2 ? level : 0),
                                                static_cast<std::uint8_t>(i & 4 ? level : 0),
                                                static_cast<std::uint8_t>(i & 1 ? level : 0)};
    }
    return palette;
}();
static_assert(SPECTRUM_PALETTE[6] == Rgb{0xD7, 0xD7, 0} && SPECTRUM_PALETTE[14] == Rgb{0xFF, 0xFF, 0});
static_assert(SPECTRUM_PALETTE[8] == Rgb{} && SPECTRUM_PALETTE[9] == Rgb{0, 0, 0xFF});

}  // namespace qelt
