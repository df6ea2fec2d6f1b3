#include "platform/graphics_output.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "platform/palette.h"
#include "platform/png_file.h"
#include "tables/cp437.h"
#include "tables/utf8.h"

namespace qelt {

namespace {

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
// Black is selected before the erase because many terminals erase with the background colour in
// force.
const char* const CLEAR_TO_BLACK = "\x1b[0;37;40m\x1b[2J\x1b[H";
const char* const RESET_COLOURS = "\x1b[0m";

// The pixels are copied, so composeGraphicsScreen can draw text into the result without touching
// the console.
IndexedPicture surfaceOf(const Console& console) {
    return {console.graphicsWidth(), console.graphicsHeight(), console.pixels()};
}

std::string moveTo(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Rounds up for a non-negative a and a positive b: 25 pixel rows at 2 a cell need 26 / 2 = 13
// cells.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// Every cell of the terminal written as a blank in black, then the cursor home: some
// terminals erase to their own default background, which would frame the picture in white.
std::string blankTerminal(const TerminalGeometry& geometry) {
    std::string out = "\x1b[" + sgrColourParameters(0, true, geometry.colours) + "m";
    const std::string row(static_cast<std::size_t>(std::max(geometry.columns, 0)), ' ');
    for (int r = 1; r <= geometry.rows; ++r) out += moveTo(r, 1) + row;
    return out + "\x1b[H";
}

// Code 255 is the no-break space of CP437, which looks like an ordinary space.
bool isBlank(std::uint8_t code) { return code == 0 || code == ' ' || code == 255; }

std::string base64(const std::vector<std::uint8_t>& data) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    // Three bytes make four digits, and a short last group is padded with "=". The single byte
    // 0x4D becomes 0x4D0000, whose top two digits are 19 and 16, giving "TQ==".
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= data[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < data.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? digits[v & 63] : '=';
    }
    return out;
}

// Where a pixel picture goes: its scale and the cell of its top-left corner.
struct Placement {
    PictureScale scale;
    int row = 1;
    int column = 1;
};

Placement placePixelPicture(int width, int height, const TerminalGeometry& g) {
    Placement p;
    if (g.pixelWidth <= 0 || g.pixelHeight <= 0 || g.rows <= 1 || g.columns <= 0) return p;
    int cellWidth = std::max(1, g.pixelWidth / g.columns);
    int cellHeight = std::max(1, g.pixelHeight / g.rows);
    // The bottom row stays free: a sixel image that reaches it would scroll the screen.
    // Reduced by any fraction: a picture a little too big for the room keeps most of its size.
    p.scale = fitPicture(width, height, g.pixelWidth, g.pixelHeight - cellHeight, Reduction::Fine);
    int shownWidth = ceilDiv(width * p.scale.up, p.scale.down);
    int shownHeight = ceilDiv(height * p.scale.up, p.scale.down);
    p.column = 1 + std::max(0, (g.columns - ceilDiv(shownWidth, cellWidth)) / 2);
    p.row = 1 + std::max(0, (g.rows - 1 - ceilDiv(shownHeight, cellHeight)) / 2);
    return p;
}

std::string kittyImage(const IndexedPicture& picture) {
    std::string b64 = base64(encodePng(picture));
    if (b64.empty()) return {};
    std::string out;
    // The kitty protocol limits a chunk to 4096 bytes and wants the ones before the last to be a
    // multiple of 4 long. The control keys go with the first chunk alone; m=1 announces more and
    // m=0 ends the image. 10000 digits go out as 4096, 4096 and 1808.
    constexpr std::size_t CHUNK = 4096;
    for (std::size_t at = 0; at < b64.size(); at += CHUNK) {
        out += "\x1b_G";
        // q=2: no answer from the terminal (it would arrive as keys); C=1: cursor stays put.
        if (at == 0) out += "a=T,f=100,q=2,C=1,";
        out += at + CHUNK >= b64.size() ? "m=0;" : "m=1;";
        out += b64.substr(at, CHUNK);
        out += "\x1b\\";
    }
    return out;
}

std::string sgr(int foreground, int background, ColourMode mode) {
    return "\x1b[" + sgrColourParameters(foreground, false, mode) + ";" +
           sgrColourParameters(background, true, mode) + "m";
}

struct TermCell {
    std::string glyph = " ";
    int foreground = 7;
    int background = 0;
};

// Two stacked pixels as one cell, preferring the plain backgrounds 0-7 that every terminal has.
TermCell halfBlockCell(int top, int bottom) {
    // Equal pixels need one colour: a dark one is a space on that background, a bright one a full
    // block in the foreground, which avoids a bright background.
    if (top == bottom) return top < 8 ? TermCell{" ", 7, top} : TermCell{"█", top, 0};
    if (bottom < 8) return {"▀", top, bottom};
    if (top < 8) return {"▄", bottom, top};
    // Both pixels are bright and different here, so one of them has to be a bright background.
    return {"▀", top, bottom};
}

// The cells, `columns` a row, from terminal cell (row0, column0) counted from 0.
std::string cellBytes(const std::vector<TermCell>& cells, int columns, int row0, int column0,
                      ColourMode mode) {
    std::string out;
    // -1 matches no colour, so the first cell always sends its colours, whatever was in force
    // before.
    int fg = -1, bg = -1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int r = static_cast<int>(i) / columns;
        // Moving the cursor at the start of each row avoids relying on line wrap, which would go
        // wrong for a picture narrower than the terminal. columns must be positive when there are
        // cells.
        if (i % static_cast<std::size_t>(columns) == 0) out += moveTo(row0 + r + 1, column0 + 1);
        const TermCell& cell = cells[i];
        // A blank shows no foreground, so the one in force will do.
        bool fgMatters = cell.glyph != " ";
        if (cell.background != bg || (fgMatters && cell.foreground != fg)) {
            // A blank that needs a new background keeps the old foreground, which saves a colour
            // change if the next glyph uses it again. On the first cell there is none to keep, so
            // its own is sent.
            int newFg = fgMatters || fg < 0 ? cell.foreground : fg;
            out += sgr(newFg, cell.background, mode);
            fg = newFg;
            bg = cell.background;
        }
        out += cell.glyph;
    }
    return out;
}

// The view's key help across the terminal's last row, black on light grey.
std::string hintLine(const Console& console, const TerminalGeometry& g) {
    const std::string& hint = console.cellPictureView().hint;
    if (hint.empty()) return {};
    const int rows = g.rows > 0 ? g.rows : SCREEN_ROWS;
    const int columns = g.columns > 0 ? g.columns : SCREEN_COLUMNS;
    // The cut is made on CP437 bytes, where one byte is one column. After the conversion to UTF-8
    // below a glyph can take several bytes, so length would no longer equal width; the padding
    // uses the same byte count.
    std::string text = hint.substr(0, static_cast<std::size_t>(columns));
    std::string line;
    for (char c : text) line += cp437Glyph(static_cast<std::uint8_t>(c));
    line += std::string(static_cast<std::size_t>(columns) - text.size(), ' ');
    return moveTo(rows, 1) + sgr(0, 7, g.colours) + line;
}

// A braille cell of 2x4 pixels (its dots numbered down the left column, then the right, the
// bottom pair last) in two colours. Where the paper behind the pixels is known, it goes
// behind and every other pixel is a dot, in the most common of their colours: ink is dots on
// paper in every cell, however much of the cell it covers. Otherwise the pixels of the less
// common colour are the dots, and where only one of the two is a dark colour it goes behind,
// as every terminal has those.
TermCell brailleCell(const std::array<int, 8>& pixel, const std::array<int, 8>& paper) {
    // pixel[i] for dot i+1: (0,0) (0,1) (0,2) (1,0) (1,1) (1,2) (0,3) (1,3).
    auto solid = [](int colour) { return colour < 8 ? TermCell{" ", 7, colour} : TermCell{"█", colour, 0}; };
    int behind = -1, dots = -1;
    for (int p : paper)
        if (p >= 0) behind = p;
    std::array<int, 16> count{};
    if (behind >= 0) {
        for (std::size_t i = 0; i < 8; ++i)
            if (paper[i] >= 0 && pixel[i] != paper[i]) ++count[static_cast<std::size_t>(pixel[i])];
        for (int c = 0; c < 16; ++c)
            if (count[static_cast<std::size_t>(c)] > 0 &&
                (dots < 0 || count[static_cast<std::size_t>(c)] > count[static_cast<std::size_t>(dots)]))
                dots = c;
        if (dots < 0) return solid(behind);
    } else {
        for (int p : pixel) ++count[static_cast<std::size_t>(p)];
        int first = 0;
        for (int c = 1; c < 16; ++c)
            if (count[static_cast<std::size_t>(c)] > count[static_cast<std::size_t>(first)]) first = c;
        int second = -1;
        for (int c = 0; c < 16; ++c)
            if (c != first && count[static_cast<std::size_t>(c)] > 0 &&
                (second < 0 || count[static_cast<std::size_t>(c)] > count[static_cast<std::size_t>(second)]))
                second = c;
        if (second < 0) return solid(first);
        behind = first;
        dots = second;
        if (behind >= 8 && dots < 8) std::swap(behind, dots);
    }
    char32_t code = 0x2800;
    for (std::size_t i = 0; i < 8; ++i) {
        const bool dot = paper[i] >= 0 ? pixel[i] != paper[i] : pixel[i] != behind;
        if (dot) code |= 1u << i;
    }
    return {utf8Encode(code), dots, behind};
}

// A window of the view's picture at full size, above the key help, centred where the
// picture is smaller than the terminal.
std::string renderFullSize(const Console& console, const TerminalGeometry& g) {
    const CellPictureView& v = console.cellPictureView();
    const int rows = g.rows > 0 ? g.rows : SCREEN_ROWS;
    const int columns = g.columns > 0 ? g.columns : SCREEN_COLUMNS;
    const int windowRows = std::max(1, v.hint.empty() ? rows : rows - 1);
    const bool braille = v.kind == CellPictureView::Kind::Braille;
    const int cellWidth = braille ? 2 : 1;
    const int cellHeight = braille ? 4 : 2;
    const int cellColumns = std::min(columns, ceilDiv(v.pictureWidth, cellWidth));
    const int cellRows = std::min(windowRows, ceilDiv(v.pictureHeight, cellHeight));
    if (cellColumns <= 0 || cellRows <= 0) return hintLine(console, g);
    const int left = std::clamp(v.left, 0, std::max(0, v.pictureWidth - cellColumns * cellWidth));
    const int top = std::clamp(v.top, 0, std::max(0, v.pictureHeight - cellRows * cellHeight));
    auto inside = [&](int x, int y) {
        const int sx = v.pictureLeft + x, sy = v.pictureTop + y;
        return x < v.pictureWidth && y < v.pictureHeight && sx >= 0 && sy >= 0 && sx < console.graphicsWidth() &&
               sy < console.graphicsHeight();
    };
    auto pixel = [&](int x, int y) { return inside(x, y) ? console.pixel(v.pictureLeft + x, v.pictureTop + y) : 0; };
    const SurfacePaper& surfacePaper = console.surfacePaper();
    auto paper = [&](int x, int y) {
        return inside(x, y) ? surfacePaper.at(v.pictureLeft + x, v.pictureTop + y) : -1;
    };
    std::vector<TermCell> cells;
    cells.reserve(static_cast<std::size_t>(cellRows * cellColumns));
    for (int r = 0; r < cellRows; ++r) {
        for (int c = 0; c < cellColumns; ++c) {
            const int x = left + c * cellWidth, y = top + r * cellHeight;
            if (braille) {
                static constexpr int DX[8] = {0, 0, 0, 1, 1, 1, 0, 1}, DY[8] = {0, 1, 2, 0, 1, 2, 3, 3};
                std::array<int, 8> pixels{}, papers{};
                for (std::size_t i = 0; i < 8; ++i) {
                    pixels[i] = pixel(x + DX[i], y + DY[i]);
                    papers[i] = paper(x + DX[i], y + DY[i]);
                }
                cells.push_back(brailleCell(pixels, papers));
            } else {
                cells.push_back(halfBlockCell(pixel(x, y), pixel(x, y + 1)));
            }
        }
    }
    return cellBytes(cells, cellColumns, (windowRows - cellRows) / 2, (columns - cellColumns) / 2,
                     g.colours) +
           hintLine(console, g);
}

}  // namespace

namespace {

// The graphics text drawn with the font into a picture of the surface at `scale`: each
// letter full size, each run of text starting where its first cell lands and keeping its
// letters side by side, so that a reduced picture keeps readable labels.
void drawGraphicsText(IndexedPicture& picture, const Console& console, const CharacterFont& font,
                      PictureScale scale) {
    for (int r = 1; r <= console.graphicsTextRows(); ++r) {
        const int y0 = (r - 1) * CELL_HEIGHT * scale.up / scale.down;
        int x0 = 0;
        for (int c = 1; c <= console.graphicsTextColumns(); ++c) {
            const GraphicsTextCell& t = console.graphicsTextAt(r, c);
            if (t.code == 0) continue;
            if (c == 1 || console.graphicsTextAt(r, c - 1).code == 0)
                x0 = (c - 1) * CELL_WIDTH * scale.up / scale.down;
            else
                x0 += CELL_WIDTH;
            for (int gy = 0; gy < CELL_HEIGHT; ++gy) {
                const int y = y0 + gy;
                if (y >= picture.height) break;
                const std::uint8_t bits = font.present[t.code] ? font.row(t.code, gy) : 0;
                for (int gx = 0; gx < CELL_WIDTH; ++gx) {
                    const int x = x0 + gx;
                    if (x >= picture.width) break;
                    auto& px = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
                    if (bits & (0x80 >> gx))
                        px = t.foreground;
                    else if (px == 0)
                        px = t.background;
                }
            }
        }
    }
}

// The first of the old pixels (along one side) that new pixel `at` stands for, and one past
// its last: at least one, the last new pixel reaching the old picture's edge.
std::pair<int, int> sourceSpan(int at, int size, PictureScale scale) {
    const int from = static_cast<int>(static_cast<long long>(at) * scale.down / scale.up);
    const int to = static_cast<int>(static_cast<long long>(at + 1) * scale.down / scale.up);
    return {from, std::clamp(to, from + 1, size)};
}

}  // namespace

IndexedPicture composeGraphicsScreen(const Console& console, const CharacterFont* font) {
    IndexedPicture picture = surfaceOf(console);
    if (font) drawGraphicsText(picture, console, *font, {});
    return picture;
}

PictureScale fitPicture(int width, int height, int availableWidth, int availableHeight, Reduction steps) {
    if (availableWidth <= 0 || availableHeight <= 0 || width <= 0 || height <= 0) return {};
    if (width <= availableWidth && height <= availableHeight)
        return {std::min(availableWidth / width, availableHeight / height), 1};
    if (steps == Reduction::Whole)
        return {1, std::max(ceilDiv(width, availableWidth), ceilDiv(height, availableHeight))};
    // The tighter of the two sides decides.
    PictureScale s = static_cast<long long>(availableWidth) * height <= static_cast<long long>(availableHeight) * width
                         ? PictureScale{availableWidth, width}
                         : PictureScale{availableHeight, height};
    const int common = std::gcd(s.up, s.down);
    return {s.up / common, s.down / common};
}

IndexedPicture scalePicture(const IndexedPicture& picture, PictureScale scale, const SurfacePaper* paper) {
    if (scale.up == scale.down) return picture;
    IndexedPicture out;
    if (scale.down == 1) {
        out.width = picture.width * scale.up;
        out.height = picture.height * scale.up;
        out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                out.pixels[static_cast<std::size_t>(y * out.width + x)] =
                    static_cast<std::uint8_t>(picture.at(x / scale.up, y / scale.up));
        return out;
    }
    out.width = ceilDiv(picture.width * scale.up, scale.down);
    out.height = ceilDiv(picture.height * scale.up, scale.down);
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    const bool paperKnown = paper && paper->known();
    for (int by = 0; by < out.height; ++by) {
        const auto [y0, y1] = sourceSpan(by, picture.height, scale);
        for (int bx = 0; bx < out.width; ++bx) {
            const auto [x0, x1] = sourceSpan(bx, picture.width, scale);
            std::array<int, 16> count{}, strokes{};
            bool stroked = false;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const int colour = picture.at(x, y) & 15;
                    ++count[static_cast<std::size_t>(colour)];
                    if (!paperKnown) continue;
                    const int behind = paper->at(x, y);
                    if (behind >= 0 && behind != colour) {
                        ++strokes[static_cast<std::size_t>(colour)];
                        stroked = true;
                    }
                }
            }
            const std::array<int, 16>& votes = stroked ? strokes : count;
            int best = 0;
            for (int c = 1; c < 16; ++c)
                if (votes[static_cast<std::size_t>(c)] >= votes[static_cast<std::size_t>(best)]) best = c;
            out.pixels[static_cast<std::size_t>(by * out.width + bx)] = static_cast<std::uint8_t>(best);
        }
    }
    return out;
}

std::string encodeSixel(const IndexedPicture& picture) {
    // P2 = 1: pixels no colour sets stay as they are; the raster attributes give 1:1 pixels.
    std::string out =
        "\x1bP0;1;0q\"1;1;" + std::to_string(picture.width) + ";" + std::to_string(picture.height);
    for (int i = 0; i < 16; ++i) {
        const Rgb& c = CONSOLE_PALETTE[static_cast<std::size_t>(i)];
        // Sixel colour components run from 0 to 100; adding 127 rounds to the nearest, so 170
        // gives 17127 / 255 = 67.
        auto percent = [](int v) { return std::to_string((v * 100 + 127) / 255); };
        out += "#" + std::to_string(i) + ";2;" + percent(c.r) + ";" + percent(c.g) + ";" + percent(c.b);
    }
    std::vector<std::uint8_t> sixels(static_cast<std::size_t>(picture.width));
    // A sixel character covers a column six pixels high, so the picture is sent in bands of six
    // rows, the last perhaps lower. Noting the colours used first avoids a pass for those that do
    // not occur in the band.
    for (int top = 0; top < picture.height; top += 6) {
        int bandHeight = std::min(6, picture.height - top);
        unsigned used = 0;
        for (int y = top; y < top + bandHeight; ++y)
            for (int x = 0; x < picture.width; ++x) used |= 1u << (picture.at(x, y) & 15);
        bool firstColour = true;
        for (int colour = 0; colour < 16; ++colour) {
            if (!(used & (1u << colour))) continue;
            int end = 0;  // one past the last column with a pixel of this colour
            for (int x = 0; x < picture.width; ++x) {
                std::uint8_t bits = 0;
                // The top pixel of the band is the lowest bit.
                for (int i = 0; i < bandHeight; ++i)
                    if ((picture.at(x, top + i) & 15) == colour) bits |= static_cast<std::uint8_t>(1 << i);
                sixels[static_cast<std::size_t>(x)] = bits;
                if (bits) end = x + 1;
            }
            // "$" returns to the left edge of the same band, so the next colour is laid over the
            // previous ones. The first colour starts there already.
            out += firstColour ? "#" : "$#";
            out += std::to_string(colour);
            firstColour = false;
            // Stops at the last column with this colour, as empty columns after it would add bytes
            // without setting a pixel.
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end &&
                       sixels[static_cast<std::size_t>(x + run)] == sixels[static_cast<std::size_t>(x)])
                    ++run;
                // The six bits are offset by 63, giving printable characters from "?" (nothing
                // set) to "~" (all six).
                char ch = static_cast<char>(63 + sixels[static_cast<std::size_t>(x)]);
                // A repeat costs at least three characters, so it pays from a run of four: ten
                // full columns become "!10~", three stay "~~~".
                if (run > 3)
                    out += "!" + std::to_string(run) + ch;
                else
                    out.append(static_cast<std::size_t>(run), ch);
                x += run;
            }
        }
        // "-" moves to the next band. It is left out after the last one, where it would move the
        // position below the picture.
        if (top + 6 < picture.height) out += "-";
    }
    out += "\x1b\\";
    return out;
}

std::string renderHalfBlocks(const Console& console, const TerminalGeometry& geometry,
                             const CharacterFont* font) {
    if (console.cellPictureView().kind != CellPictureView::Kind::Fit)
        return renderFullSize(console, geometry);
    int rows = geometry.rows > 0 ? geometry.rows : SCREEN_ROWS;
    int columns = geometry.columns > 0 ? geometry.columns : SCREEN_COLUMNS;
    IndexedPicture surface = surfaceOf(console);
    PictureScale scale = fitPicture(surface.width, surface.height, columns, 2 * rows);
    bool textInPicture = font && !scale.reduces();
    IndexedPicture picture = scalePicture(textInPicture ? composeGraphicsScreen(console, font) : surface,
                                          scale, &console.surfacePaper());

    int cellRows = std::min(rows, ceilDiv(picture.height, 2));
    int cellColumns = std::min(columns, picture.width);
    int row0 = std::max(0, (rows - cellRows) / 2);
    int column0 = std::max(0, (columns - cellColumns) / 2);
    std::vector<TermCell> cells(static_cast<std::size_t>(cellRows * cellColumns));
    std::vector<bool> drawn(cells.size());
    for (int r = 0; r < cellRows; ++r) {
        for (int c = 0; c < cellColumns; ++c) {
            int top = picture.at(c, 2 * r);
            int bottom = 2 * r + 1 < picture.height ? picture.at(c, 2 * r + 1) : 0;
            cells[static_cast<std::size_t>(r * cellColumns + c)] = halfBlockCell(top, bottom);
            drawn[static_cast<std::size_t>(r * cellColumns + c)] = top != 0 || bottom != 0;
        }
    }
    if (!textInPicture) {
        // Each run of text keeps its letters side by side, starting where its first cell lands.
        for (int r = 1; r <= console.graphicsTextRows(); ++r) {
            int cellRow = ((r - 1) * CELL_HEIGHT + CELL_HEIGHT / 2) * scale.up / scale.down / 2;
            if (cellRow >= cellRows) continue;
            int cellColumn = 0;
            for (int c = 1; c <= console.graphicsTextColumns(); ++c) {
                const GraphicsTextCell& t = console.graphicsTextAt(r, c);
                if (t.code == 0) continue;
                if (c == 1 || console.graphicsTextAt(r, c - 1).code == 0)
                    cellColumn = (c - 1) * CELL_WIDTH * scale.up / scale.down;
                else
                    ++cellColumn;
                if (cellColumn >= cellColumns) continue;
                auto at = static_cast<std::size_t>(cellRow * cellColumns + cellColumn);
                if (isBlank(t.code) && drawn[at]) continue;
                cells[at] = {isBlank(t.code) ? std::string(" ") : cp437Glyph(t.code), t.foreground,
                             t.background};
            }
        }
    }
    return cellBytes(cells, cellColumns, row0, column0, geometry.colours) + hintLine(console, geometry);
}

std::string renderGraphicsScreen(const Console& console, PictureProtocol protocol,
                                 const TerminalGeometry& geometry, const CharacterFont* font) {
    if (console.graphicsMode() == GraphicsMode::Text) return {};
    std::string out = CLEAR_TO_BLACK + blankTerminal(geometry);
    if (protocol == PictureProtocol::HalfBlocks) {
        out += renderHalfBlocks(console, geometry, font);
    } else {
        Placement place = placePixelPicture(console.graphicsWidth(), console.graphicsHeight(), geometry);
        IndexedPicture picture;
        if (place.scale.reduces()) {
            // Reduced, the drawing keeps its strokes and the text stays full size over it.
            picture = scalePicture(surfaceOf(console), place.scale, &console.surfacePaper());
            if (font) drawGraphicsText(picture, console, *font, place.scale);
        } else {
            picture = scalePicture(composeGraphicsScreen(console, font), place.scale);
        }
        out += moveTo(place.row, place.column);
        if (protocol == PictureProtocol::Sixel)
            out += encodeSixel(picture);
        else
            out = clearGraphicsScreen(protocol) + out + kittyImage(picture);
    }
    out += RESET_COLOURS;
    return out;
}

std::string renderGraphicsScreen(const Console& console, PictureProtocol protocol,
                                 const TerminalGeometry& geometry) {
    return renderGraphicsScreen(console, protocol, geometry, pictureFont());
}

// Kitty images have to be deleted by a command of their own; for the other protocols the result is
// empty and the caller can send it regardless.
std::string clearGraphicsScreen(PictureProtocol protocol) {
    // d=A: every image placement, and the image data with it.
    return protocol == PictureProtocol::Kitty ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "";
}

}  // namespace qelt
