/*
 * Decodes the Spectrum's display file, attributes and user-defined graphics into pixels. Two paths
 * lead out: the draw functions paint on a Console in PC colour numbers, while
 * spectrumScreenPicture and htmlPictures build indexed pictures in Spectrum colour numbers, which
 * need SPECTRUM_PALETTE when they are encoded. The PNG of the user-defined graphics takes the
 * first path, on a console that is never shown. Each use of the graphics area is preceded by
 * userGraphicsAreaValid, since its bounds come from system variables that the snapshot's program
 * may have changed.
 */
#include "pictures/spectrum_pictures.h"

#include <algorithm>
#include <array>

#include "platform/keys.h"
#include "platform/png_file.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/colours.h"
#include "tables/text.h"

namespace qelt {

namespace {

// 192 pixel rows of 32 bytes fill 4000h-57FFh; the attributes, one byte for each 8x8 cell, follow
// directly at 5800h.
constexpr int DISPLAY_FILE = 0x4000;
constexpr int ATTRIBUTES = 0x5800;
// The bottom character row (the lower screen's last line) is left out of the picture; the
// full-size views of a terminal without pixel graphics show all 192 rows.
constexpr int DRAWN_PIXEL_ROWS = 184;
constexpr int ALL_PIXEL_ROWS = SPECTRUM_PIXEL_ROWS;

// The memory line (32 bytes each from 4000h) of every pixel row.
constexpr std::array<int, ALL_PIXEL_ROWS> MEMORY_LINE = [] {
    // The screen is stored in thirds of 64 rows, and inside a third the first pixel row of all
    // eight character rows comes before the second. Row 77 is third 1, character row 1 of it,
    // pixel row 5 of that: 64 + 8 * 5 + 1 = 105, so its bytes start at 4000h + 32 * 105 = 4D20h.
    std::array<int, ALL_PIXEL_ROWS> m{};
    for (int y = 0; y < ALL_PIXEL_ROWS; ++y)
        m[static_cast<std::size_t>(y)] = 64 * (y / 64) + 8 * (y % 8) + (y / 8) % 8;
    return m;
}();
static_assert(MEMORY_LINE[1] == 8 && MEMORY_LINE[8] == 1 && MEMORY_LINE[64] == 64);

// Draws into a console of its own, which nobody sees and which never waits.
class OffscreenBackend : public ConsoleBackend {
public:
    // An answer that is never empty, so that even Console::waitKey would return at once here.
    Key pollKey(const Console&) override { return key::ESC; }
    void pause(const Console&, int) override {}
};

// The UDG page of a terminal without pixel graphics, on the 320x200 surface that such a
// terminal shows in 80x25 cells of 4x8 pixels: each graphic's pixel is a 4x4 square, half a
// cell, so a graphic takes 8 cells by 4 rows; eight stand in a row, as on the pixel page.
constexpr int UDG_CELL_WIDTH = 4;
constexpr int UDG_CELL_HEIGHT = 8;
constexpr int UDG_CELLS_PER_ROW = 8;

}  // namespace

// Lays the graphics out eight to a row, with two sets of positions that must advance in step: 10
// text columns are the 80 pixels between grids, and 9 text rows are the 144 pixels between rows of
// them.
bool drawUserGraphics(Console& con, const MemoryImage& memory) {
    if (!userGraphicsAreaValid(memory)) return false;
    int start = memory.readWord(sysvar::UDG);
    int end = memory.readWord(sysvar::P_RAMT);
    con.setGraphicsMode(GraphicsMode::Vga640x480);
    con.drawRectangle(0, 0, 639, 479, 15, false);
    con.setColour(10, 0);
    char label = 'A';
    int textRow = 3, textColumn = 2;
    int gridX = 32, gridY = 17;
    // P RAMT is the address of the last byte, so the end is included: FF58h to FFFFh gives 21
    // graphics, A to U. The int counter can pass FFFFh and end the loop, where a 16-bit one would
    // wrap to 0.
    for (int address = start; address <= end; address += 8) {
        con.graphicsText(textRow, textColumn, std::string(1, label) + " = ", 10, 0);
        textColumn += 10;
        // Eight steps of 10 from column 2 reach 82; the grid makes the same turn below, at 32 + 8
        // * 80 = 672.
        if (textColumn == 82) {
            textColumn = 2;
            textRow += 9;
        }
        ++label;
        for (int r = 0; r < 8; ++r) {
            int bits = memory.readByte(address + r);
            for (int c = 1; c <= 8; ++c) {
                // c counts from 1, so 0x100 >> c starts at bit 7, the leftmost pixel.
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

void drawSpectrumScreen(Console& con, const MemoryImage& memory, bool allRows) {
    // The mode comes first: switching it clears both the surface and the paper that is set below.
    con.setGraphicsMode(GraphicsMode::Cga320x200);
    const int rows = allRows ? ALL_PIXEL_ROWS : DRAWN_PIXEL_ROWS;
    // Each character cell's PAPER is what its INK is drawn over.
    SurfacePaper paper{32, 4, 8, 32, rows / 8, {}};
    // Pushed row by row, 32 to a row, the order in which SurfacePaper::at looks the squares up.
    for (int cell = 0; cell < 32 * paper.rows; ++cell) {
        const int attribute = memory.readByte(ATTRIBUTES + cell);
        const int bright = (attribute & 0x40) ? 8 : 0;
        paper.colours.push_back(
            static_cast<std::uint8_t>(spectrumToPcColour[static_cast<std::size_t>(bright + ((attribute >> 3) & 7))]));
    }
    con.setSurfacePaper(std::move(paper));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 256; ++x) {
            int column = x / 8;
            int pixels =
                memory.readByte(DISPLAY_FILE + 32 * MEMORY_LINE[static_cast<std::size_t>(y)] + column);
            // One attribute serves eight pixel rows. Bits 0-2 are INK, 3-5 PAPER and 6 BRIGHT,
            // which adds 8 to both: 47h gives INK 15 on PAPER 8.
            int attribute = memory.readByte(ATTRIBUTES + 32 * (y / 8) + column);
            int bright = (attribute & 0x40) ? 8 : 0;
            bool set = pixels & (0x80 >> (x % 8));
            // FLASH (bit 7) is not shown.
            int spectrumColour = set ? (attribute & 7) : ((attribute >> 3) & 7);
            con.plot(32 + x, 4 + y, spectrumToPcColour[static_cast<std::size_t>(bright + spectrumColour)]);
        }
    }
}

// Places each graphic by its index alone. Index 20 is slot 4 of band 2: the letter U goes to text
// row 7, column 21, and its grid starts at pixel (164, 112), just under the 16 pixels of the text
// row.
bool drawUserGraphicsInCells(Console& con, const MemoryImage& memory) {
    if (!userGraphicsAreaValid(memory)) return false;
    const int start = memory.readWord(sysvar::UDG);
    const int end = memory.readWord(sysvar::P_RAMT);
    con.setGraphicsMode(GraphicsMode::Cga320x200);
    int index = 0;
    for (int address = start; address <= end; address += 8, ++index) {
        const int slot = index % UDG_CELLS_PER_ROW;
        const int band = index / UDG_CELLS_PER_ROW;
        // The letter on the text row above its grid's first column.
        con.graphicsText(1 + 3 * band, 1 + 5 * slot, std::string(1, static_cast<char>('A' + index)), 10, 0);
        const int gridX = UDG_CELL_WIDTH * (10 * slot + 1);
        const int gridY = UDG_CELL_HEIGHT * (2 + 6 * band);
        for (int r = 0; r < 8; ++r) {
            const int bits = memory.readByte(address + r);
            for (int c = 0; c < 8; ++c) {
                // Half a cell is 4 pixels high, so two rows of the graphic share a character cell
                // as its upper and lower halves.
                const int x = gridX + UDG_CELL_WIDTH * c, y = gridY + UDG_CELL_HEIGHT / 2 * r;
                con.drawRectangle(x, y, x + 3, y + 3, (bits & (0x80 >> c)) ? 11 : 0, true);
            }
        }
    }
    // Set after the mode, whose change resets the view; the kind stays Fit, which shows the whole
    // surface.
    CellPictureView view;
    view.hint = "User-defined graphics, a block for each pixel.   Esc: back";
    con.setCellPictureView(view);
    return true;
}

IndexedPicture spectrumScreenPicture(const MemoryImage& memory, std::optional<int> border) {
    const int sideX = border ? 32 : 0, sideY = border ? 24 : 0;
    IndexedPicture picture;
    picture.width = 256 + 2 * sideX;
    picture.height = ALL_PIXEL_ROWS + 2 * sideY;
    // The whole picture starts in the border colour and the screen is written over its middle.
    // Without a border the screen covers every pixel, so the 0 used here never shows.
    picture.pixels.assign(static_cast<std::size_t>(picture.width * picture.height),
                          static_cast<std::uint8_t>(border.value_or(0) & 7));
    for (int y = 0; y < ALL_PIXEL_ROWS; ++y) {
        for (int column = 0; column < 32; ++column) {
            const int pixels =
                memory.readByte(DISPLAY_FILE + 32 * MEMORY_LINE[static_cast<std::size_t>(y)] + column);
            const int attribute = memory.readByte(ATTRIBUTES + 32 * (y / 8) + column);
            const int bright = (attribute & 0x40) ? 8 : 0;
            for (int bit = 0; bit < 8; ++bit) {
                const bool set = pixels & (0x80 >> bit);
                const int colour = bright + (set ? (attribute & 7) : ((attribute >> 3) & 7));
                // With a border the picture is 320 x 240, and the screen's first pixel lands at 24
                // * 320 + 32 = 7712.
                picture.pixels[static_cast<std::size_t>((sideY + y) * picture.width + sideX + 8 * column + bit)] =
                    static_cast<std::uint8_t>(colour);
            }
        }
    }
    return picture;
}

std::string writeScreenPng(const MemoryImage& memory, const std::string& path, const PngPictureOptions& options) {
    return writePngFile(scalePicture(spectrumScreenPicture(memory, options.border), {options.scale, 1}), path,
                        SPECTRUM_PALETTE);
}

std::string writeUdgPng(const MemoryImage& memory, const std::string& path, const PngPictureOptions& options) {
    // The console keeps a reference to its backend, so the backend is declared first and destroyed
    // last.
    OffscreenBackend backend;
    Console con(backend);
    if (!drawUserGraphics(con, memory))
        return "no user-defined graphics to draw (UDG " + hex4(memory.readWord(sysvar::UDG)) +
               ", P RAMT " + hex4(memory.readWord(sysvar::P_RAMT)) + ")";
    return writeGraphicsScreenPng(con, path, options.scale);
}

HtmlPictures htmlPictures(const Document& document) {
    const MemoryImage& memory = document.memory;
    std::optional<int> border;
    if (document.snapshot.registers) border = document.snapshot.registers->border;
    HtmlPictures pictures;
    // Encodes one picture and appends it with its size. Empty data means that encoding failed;
    // false then ends the whole job, as the later pictures go through the same encoder.
    auto add = [&pictures](std::vector<HtmlPicture>& to, const IndexedPicture& picture) {
        std::vector<std::uint8_t> png = encodePng(picture, &pictures.missing, SPECTRUM_PALETTE);
        if (png.empty()) return false;
        to.push_back({std::string(png.begin(), png.end()), picture.width, picture.height});
        return true;
    };
    if (!add(pictures.screen, spectrumScreenPicture(memory, border))) return pictures;
    if (!userGraphicsAreaValid(memory)) return pictures;
    // Spectrum colour numbers, black and white, to suit the palette passed to the encoder.
    constexpr std::uint8_t INK = 0, PAPER = 7;
    const int top = memory.readWord(sysvar::P_RAMT);
    for (int a = memory.readWord(sysvar::UDG); a <= top; a += 8) {
        IndexedPicture graphic{8, 8, std::vector<std::uint8_t>(64, PAPER)};
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (memory.readByte(a + r) & (0x80 >> c))
                    graphic.pixels[static_cast<std::size_t>(8 * r + c)] = INK;
        if (!add(pictures.userGraphics, graphic)) return pictures;
    }
    return pictures;
}

}  // namespace qelt
