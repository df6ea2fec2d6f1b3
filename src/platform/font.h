// The 8x16 character font that draws text on pictures (graphics text in the sixel, kitty
// and PNG output). It is read at run time from a Linux console font (PSF version 1 or 2,
// gzip-compressed or not), whose Unicode table maps its glyphs to code page 437 codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qelt {

struct CharacterFont {
    // Sixteen rows per CP437 code, bit 7 the leftmost pixel.
    std::array<std::array<std::uint8_t, 16>, 256> glyphs{};
    std::array<bool, 256> present{};
    std::string source;  // the file(s) it came from

    // Row `row` (0-15) of the glyph of `code`; 0 for a code the font lacks.
    std::uint8_t row(std::uint8_t code, int row) const { return glyphs[code][static_cast<std::size_t>(row)]; }
    int missing() const;
};

// Parses a PSF font of 8-pixel-wide, 16-pixel-high glyphs (the bytes may be gzip data).
// With a Unicode table each CP437 code takes the glyph mapped to its Unicode glyph; without
// one the glyphs are taken to be in CP437 order. nullopt with `error` set when the data is
// no such font.
std::optional<CharacterFont> parsePsfFont(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// Fills the codes `font` lacks from `other`.
void fillMissingGlyphs(CharacterFont& font, const CharacterFont& other);

// The fonts looked for, best first, in the console font folders.
const std::vector<std::string>& pictureFontCandidates();

// The font for pictures, loaded once: the first candidate found, completed from the ones
// after it. nullptr when no console font is installed (text is then left out of pictures).
const CharacterFont* pictureFont();

}  // namespace qelt
