// Pictures as PNG files (through libpng): 4-bit palette images in the console colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graphics_output.h"

namespace qelt {

// The PNG data of the picture; empty with `error` set when libpng fails.
std::vector<std::uint8_t> encodePng(const IndexedPicture& picture, std::string* error = nullptr);

// Writes the console's graphics screen, its text drawn with pictureFont(), to `path`
// (replacing the file there through a temporary file). "" on success, else the reason.
std::string writeGraphicsScreenPng(const Console& console, const std::string& path);

}  // namespace qelt
