// The two pictures of Spectrum memory: the user-defined graphics (key G) and the screen
// (key X). The screens themselves, showUserGraphics and showScreen, are declared in
// spectrum/listings.h; here are their drawing steps and the PNG export of both pictures.
#pragma once

#include <string>

#include "platform/console.h"
#include "screens/app_state.h"
#include "snapshot/memory.h"

namespace qelt {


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

// The pictures as PNG files: "" when written, else the reason.
std::string writeScreenPng(const MemoryImage& memory, const std::string& path);
std::string writeUdgPng(const MemoryImage& memory, const std::string& path);

}  // namespace qelt
