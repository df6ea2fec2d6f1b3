// How a pixel screen of the console reaches a terminal: sixel, the kitty graphics protocol,
// or half-block cells. The terminal presenter asks this module for the bytes to send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/font.h"
#include "platform/palette.h"

namespace qelt {

enum class PictureProtocol { HalfBlocks, Sixel, Kitty };

struct TerminalGeometry {
    int rows = 25;
    int columns = 80;
    int pixelWidth = 0;  // 0 when the terminal does not tell
    int pixelHeight = 0;
    ColourMode colours = ColourMode::Ansi16;  // how half-block cells send their colours
};

// The bytes that show the console's graphics screen (pixels and graphics text) on a
// terminal of the given geometry. They clear the screen to black first, position
// everything themselves and end with the colours reset (SGR 0); they need autowrap off
// only in that they never write past the last column. Text on sixel and kitty pictures is
// drawn with pictureFont(), and left out when there is none.
std::string renderGraphicsScreen(const Console& console, PictureProtocol protocol,
                                 const TerminalGeometry& geometry);
// The same with the font given (nullptr: text drawn as cells in half blocks, left out of
// pixel pictures).
std::string renderGraphicsScreen(const Console& console, PictureProtocol protocol,
                                 const TerminalGeometry& geometry, const CharacterFont* font);

// The bytes that take a picture away again before the text screen is drawn: the kitty
// protocol keeps images apart from the text, so they must be deleted; sixel and half-block
// pictures go with the clearing of the screen.
std::string clearGraphicsScreen(PictureProtocol protocol);

// ---- The parts, for the PNG writer and for tests

// A picture of colour numbers 0-15, row by row.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The graphics screen as the user sees it: the pixel surface with the graphics text drawn
// over it in `font` (left out when font is nullptr). A text cell's glyph pixels take its
// foreground; its other pixels show the surface, or the text background where the surface
// is still colour 0 (so a grid drawn over the blank after a label stays visible).
IndexedPicture composeGraphicsScreen(const Console& console, const CharacterFont* font);

// A whole-number change of size: each pixel becomes up x up pixels, or each down x down
// block becomes one pixel (one of the two is 1).
struct PictureScale {
    int up = 1;
    int down = 1;
    bool operator==(const PictureScale&) const = default;
};

// The largest whole enlargement that fits width x height into availableWidth x
// availableHeight, or, when even the picture itself does not fit, the smallest whole
// reduction that does. Unknown room (0) gives 1:1.
PictureScale fitPicture(int width, int height, int availableWidth, int availableHeight);

// The picture scaled; a reduced pixel takes the colour most pixels of its block have (a tie
// goes to the higher colour number, so that drawing wins over black).
IndexedPicture scalePicture(const IndexedPicture& picture, PictureScale scale);

// A DCS sixel image of the picture in the sixteen console colours (exact palette, 1:1
// pixel aspect), no cursor movement around it.
std::string encodeSixel(const IndexedPicture& picture);

// The picture in half-block cells (two pixels a cell, one above the other) on a terminal of
// rows x columns, centred, at the scale fitPicture gives for columns x 2 rows. Graphics text
// is drawn with the font into the picture when it is shown 1:1 or larger and a font is
// given; otherwise as text cells at their scaled positions, its blanks leaving drawn cells
// alone.
std::string renderHalfBlocks(const Console& console, const TerminalGeometry& geometry,
                             const CharacterFont* font);

}  // namespace qelt
