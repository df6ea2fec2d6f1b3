// The pictures of Spectrum memory: the user-defined graphics and the screen, drawn on a
// console (the viewers of keys G and X show them, screens/viewers.cpp), as PNG files and as
// the web page's pictures. Nothing here is a screen: the batch tools use it too.
#pragma once

#include <optional>
#include <string>

#include "annotations/document.h"
#include "platform/console.h"
#include "platform/graphics_output.h"
#include "report/html.h"
#include "snapshot/memory.h"

namespace qelt {

// The pixel rows of the Spectrum screen, all 24 character rows.
inline constexpr int SPECTRUM_PIXEL_ROWS = 192;

// Switches to 640x480 and draws the graphics with their labels; false (and nothing done)
// when the area is out of range.
bool drawUserGraphics(Console& console, const MemoryImage& memory);

// The same laid out for a terminal that shows pictures in character cells: on 320x200, one
// half-block cell for every two pixels of a graphic (8 cells by 4 rows each), the letter
// above it, and the key help as the cell view's hint.
bool drawUserGraphicsInCells(Console& console, const MemoryImage& memory);

// Switches to 320x200 and draws the top 23 character rows of the Spectrum screen at
// (32, 4), or all 24 with `allRows` (the full-size views of a terminal without pixels).
void drawSpectrumScreen(Console& console, const MemoryImage& memory, bool allRows = false);

// How the pictures are written as PNG files.
struct PngPictureOptions {
    int scale = 1;              // each pixel as scale x scale pixels (1-4)
    std::optional<int> border;  // the screen's border colour (0-7), drawn around it
};

// The Spectrum screen as the Spectrum shows it: all 24 character rows, 256 x 192 pixels, in
// Spectrum colour numbers (0-7, plus 8 for BRIGHT; FLASH is not shown), inside a border of
// 32 pixels at each side and 24 above and below when a border colour is given.
IndexedPicture spectrumScreenPicture(const MemoryImage& memory, std::optional<int> border = std::nullopt);

// The pictures as PNG files: "" when written, else the reason. The screen comes in the
// Spectrum's own colours (SPECTRUM_PALETTE); the user-defined graphics as the G page shows them.
std::string writeScreenPng(const MemoryImage& memory, const std::string& path,
                           const PngPictureOptions& options = {});
std::string writeUdgPng(const MemoryImage& memory, const std::string& path, const PngPictureOptions& options = {});

// The pictures of the web page in the Spectrum's own colours: the screen, inside its border
// when the snapshot's registers give its colour, and each user-defined graphic, 8x8, black on
// white, as PNG data; none, and the reason, when PNG pictures cannot be made.
HtmlPictures htmlPictures(const Document& document);

}  // namespace qelt
