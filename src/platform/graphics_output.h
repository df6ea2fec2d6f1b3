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

// A change of size: the picture becomes up / down times as wide and as high.
struct PictureScale {
    int up = 1;
    int down = 1;
    bool reduces() const { return up < down; }
    bool operator==(const PictureScale&) const = default;
};

// How far a reduction may go between whole steps: Whole reduces by 2, 3, 4 ... (each new
// pixel an equal square of old ones, as half-block cells want); Fine by any fraction.
enum class Reduction { Whole, Fine };

// The largest whole enlargement that fits width x height into availableWidth x
// availableHeight, or, when even the picture itself does not fit, the largest reduction of
// that kind that does (Whole: the smallest whole divisor; Fine: the fraction in lowest
// terms, 4/5 when four fifths of the size fit). Unknown room (0) gives 1:1.
PictureScale fitPicture(int width, int height, int availableWidth, int availableHeight,
                        Reduction steps = Reduction::Whole);

// The picture scaled. Enlarging repeats each pixel; reducing gives each new pixel the
// colour of the area of old pixels it stands for: the colour most of them have (a tie goes
// to the higher colour number, so that drawing wins over black), except that where `paper`
// says what lies behind the drawing, any pixel of another colour in the area is a stroke
// that crosses it, and the most common such colour wins, so thin lines and text stay.
IndexedPicture scalePicture(const IndexedPicture& picture, PictureScale scale,
                            const SurfacePaper* paper = nullptr);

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
