// Pictures as PNG files (through libpng): 4-bit palette images in the console colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graphics_output.h"
#include "platform/palette.h"

namespace qelt {

// The PNG data of the picture, its colour numbers standing for the colours of `palette`;
// empty with `error` set when libpng fails.
std::vector<std::uint8_t> encodePng(const IndexedPicture& picture, std::string* error = nullptr,
                                    const std::array<Rgb, 16>& palette = CONSOLE_PALETTE);

// Writes the picture to `path` (replacing the file there through a temporary file). "" on
// success, else the reason.
std::string writePngFile(const IndexedPicture& picture, const std::string& path,
                         const std::array<Rgb, 16>& palette = CONSOLE_PALETTE);

// Writes the console's graphics screen, its text drawn with pictureFont(), `scale` times as
// large, as writePngFile does.
std::string writeGraphicsScreenPng(const Console& console, const std::string& path, int scale = 1);

}  // namespace qelt
