// How a pixel screen of the console reaches a terminal: sixel, the kitty graphics protocol,
// or half-block cells. The terminal presenter asks this module for the bytes to send.
#pragma once

#include <string>

#include "platform/console.h"

namespace qelt {

enum class PictureProtocol { HalfBlocks, Sixel, Kitty };

struct TerminalGeometry {
    int rows = 25;
    int columns = 80;
    int pixelWidth = 0;   // 0 when the terminal does not tell
    int pixelHeight = 0;
};

// The bytes that show the console's graphics screen (pixels and graphics text) on a
// terminal of the given geometry, starting from a cleared screen.
std::string renderGraphicsScreen(const Console& console, PictureProtocol protocol,
                                 const TerminalGeometry& geometry);

}  // namespace qelt
