// Colour numbers: the Spectrum's eight colours (plus 8 for BRIGHT) as console colours.
#pragma once

#include <array>

namespace qelt {

// Indexed by a Spectrum colour (bit 0 blue, bit 1 red, bit 2 green) plus 8 when BRIGHT; gives
// the console colour (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light
// grey, 8-15 their bright forms). Yellow shows as brown and white as light grey; bright
// black stays black rather than dark grey.
inline constexpr std::array<int, 16> spectrumToPcColour = {0, 1, 4,  5,  2,  3,  6,  7,
                                                           0, 9, 12, 13, 10, 11, 14, 15};
static_assert(spectrumToPcColour.size() == 16);
static_assert(spectrumToPcColour[2] == 4 && spectrumToPcColour[6] == 6 && spectrumToPcColour[15] == 15);

}  // namespace qelt
