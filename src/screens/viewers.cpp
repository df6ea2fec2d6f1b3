#include "screens/viewers.h"

#include <array>

#include "platform/keys.h"
#include "platform/png_file.h"
#include "spectrum/listings.h"
#include "tables/colours.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr int DISPLAY_FILE = 0x4000;
constexpr int ATTRIBUTES = 0x5800;
// The bottom character row (the lower screen's last line) is left out.
constexpr int DRAWN_PIXEL_ROWS = 184;

// The memory line (32 bytes each from 4000h) of every drawn pixel row.
constexpr std::array<int, DRAWN_PIXEL_ROWS> MEMORY_LINE = [] {
    std::array<int, DRAWN_PIXEL_ROWS> m{};
    for (int y = 0; y < DRAWN_PIXEL_ROWS; ++y)
        m[static_cast<std::size_t>(y)] = 64 * (y / 64) + 8 * (y % 8) + (y / 8) % 8;
    return m;
}();
static_assert(MEMORY_LINE[1] == 8 && MEMORY_LINE[8] == 1 && MEMORY_LINE[64] == 64);

void waitForEsc(Console& con) {
    while (con.waitKey() != key::ESC) {
    }
}

// Draws into a console of its own, which nobody sees and which never waits.
class OffscreenBackend : public ConsoleBackend {
public:
    std::string pollKey(const Console&) override { return keycode::ESC; }
    void pause(const Console&, int) override {}
};

}  // namespace

bool userGraphicsAreaValid(const MemoryImage& memory) {
    int size = memory.readWord(SYSVAR_P_RAMT) - memory.readWord(SYSVAR_UDG);
    return size > 0 && size < 168;
}

bool drawUserGraphics(Console& con, const MemoryImage& memory) {
    if (!userGraphicsAreaValid(memory)) return false;
    int start = memory.readWord(SYSVAR_UDG);
    int end = memory.readWord(SYSVAR_P_RAMT);
    con.setGraphicsMode(GraphicsMode::Vga640x480);
    con.drawRectangle(0, 0, 639, 479, 15, false);
    con.setColour(10, 0);
    char label = 'A';
    int textRow = 3, textColumn = 2;
    int gridX = 32, gridY = 17;
    for (int address = start; address <= end; address += 8) {
        con.graphicsText(textRow, textColumn, std::string(1, label) + " = ", 10, 0);
        textColumn += 10;
        if (textColumn == 82) {
            textColumn = 2;
            textRow += 9;
        }
        ++label;
        for (int r = 0; r < 8; ++r) {
            int bits = memory.readByte(address + r);
            for (int c = 1; c <= 8; ++c) {
                int colour = (bits & (0x100 >> c)) ? 11 : 0;
                con.drawRectangle(4 * c + gridX, 4 * r + gridY, 4 * c + gridX + 3, 4 * r + gridY + 3, colour,
                                  true);
            }
        }
        gridX += 80;
        if (gridX == 672) {
            gridX = 32;
            gridY += 144;
        }
    }
    return true;
}

void drawSpectrumScreen(Console& con, const MemoryImage& memory) {
    con.setGraphicsMode(GraphicsMode::Cga320x200);
    for (int y = 0; y < DRAWN_PIXEL_ROWS; ++y) {
        for (int x = 0; x < 256; ++x) {
            int column = x / 8;
            int pixels =
                memory.readByte(DISPLAY_FILE + 32 * MEMORY_LINE[static_cast<std::size_t>(y)] + column);
            int attribute = memory.readByte(ATTRIBUTES + 32 * (y / 8) + column);
            int bright = (attribute & 0x40) ? 8 : 0;
            bool set = pixels & (0x80 >> (x % 8));
            // FLASH (bit 7) is not shown.
            int spectrumColour = set ? (attribute & 7) : ((attribute >> 3) & 7);
            con.plot(32 + x, 4 + y, spectrumToPcColour[static_cast<std::size_t>(bright + spectrumColour)]);
        }
    }
}

void showUserGraphics(AppState& app) {
    Console& con = app.console;
    if (!drawUserGraphics(con, app.memory)) {
        con.beep();
        return;
    }
    waitForEsc(con);
    con.setTextMode();
}

void showScreen(AppState& app) {
    Console& con = app.console;
    drawSpectrumScreen(con, app.memory);
    waitForEsc(con);
    con.setGraphicsMode(GraphicsMode::Vga640x480);
    con.setTextMode();
}

std::string writeScreenPng(const MemoryImage& memory, const std::string& path) {
    OffscreenBackend backend;
    Console con(backend);
    drawSpectrumScreen(con, memory);
    return writeGraphicsScreenPng(con, path);
}

std::string writeUdgPng(const MemoryImage& memory, const std::string& path) {
    OffscreenBackend backend;
    Console con(backend);
    if (!drawUserGraphics(con, memory))
        return "no user-defined graphics to draw (UDG " + hex4(memory.readWord(SYSVAR_UDG)) +
               ", P RAMT " + hex4(memory.readWord(SYSVAR_P_RAMT)) + ")";
    return writeGraphicsScreenPng(con, path);
}

}  // namespace qelt
