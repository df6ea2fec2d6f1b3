// Pictures in a terminal without pixel graphics: the UDG page at one half block a pixel and
// the screen's full-size views in braille and half blocks, each cell as a terminal shows it
// checked against the pixel surface the viewer drew.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/mini_terminal.h"
#include "fixtures/scripted.h"
#include "platform/graphics_output.h"
#include "platform/keys.h"
#include "screens/spectrum_screens.h"
#include "pictures/spectrum_pictures.h"
#include "tables/system_variables.h"
#include "spectrum/listings.h"
#include "tables/colours.h"

using namespace qelt;

namespace {

struct CellPictureTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};

    void SetUp() override { backend.cellPictures = true; }

    // Runs a viewer over `keys` and leaves it where it waits for the next one.
    void runUntilScriptEnds(void (*viewer)(AppState&), const ScriptKeys& keys) {
        backend.push(keys);
        EXPECT_THROW(viewer(app), ScriptEnded);
    }
    // What a half-block terminal of 80x25 (16 colours, or 24-bit) shows of the console now.
    fx::MiniTerminal shown(ColourMode mode = ColourMode::Ansi16) {
        fx::MiniTerminal term(25, 80);
        term.feed(renderGraphicsScreen(con, PictureProtocol::HalfBlocks, {25, 80, 0, 0, mode}, nullptr));
        EXPECT_TRUE(term.ok);
        return term;
    }
    std::string hintRow(const fx::MiniTerminal& term) {
        std::string text;
        for (int c = 1; c <= 80; ++c) text += term.at(25, c).glyph;
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

// A screen of every kind of cell: stripes, dots and solid cells, in dark and BRIGHT
// colours, paper and ink alike (FLASH is not shown).
void fillSpectrumScreen(MemoryImage& memory) {
    for (int i = 0; i < 6144; ++i)
        memory.writeByte(0x4000 + i, (i * 37 + (i >> 5) * 11) % 7 == 0 ? 0x00 : (i * 73 + (i >> 8)) & 0xFF);
    for (int i = 0; i < 768; ++i) memory.writeByte(0x5800 + i, (i * 29 + 5) & 0xFF);
    memory.writeByte(0x5800, 0x78);  // BRIGHT white paper, black ink
    memory.writeByte(0x5801, 0x4F);  // BRIGHT blue paper, white ink
}

// ---- A screen as a newcomer's first snapshot shows it: text and thin lines.

// The display-file byte of pixel (x, y) of the Spectrum screen.
int displayByte(int x, int y) { return 0x4000 | (y & 0xC0) << 5 | (y & 7) << 8 | (y & 0x38) << 2 | x >> 3; }

void setInk(MemoryImage& memory, int x, int y) {
    if (x < 0 || y < 0 || x > 255 || y > 191) return;
    memory.writeByte(displayByte(x, y), memory.readByte(displayByte(x, y)) | 0x80 >> (x & 7));
}

// A pixel of the real screen: whether it is INK, and the console colours of its cell's INK
// and PAPER.
struct RealPixel {
    bool ink;
    int inkColour, paperColour;
    int colour() const { return ink ? inkColour : paperColour; }
};
RealPixel realPixel(const MemoryImage& memory, int x, int y) {
    const int attribute = memory.readByte(0x5800 + 32 * (y / 8) + x / 8);
    const int bright = attribute & 0x40 ? 8 : 0;
    return {(memory.readByte(displayByte(x, y)) & 0x80 >> (x & 7)) != 0,
            spectrumToPcColour[static_cast<std::size_t>(bright + (attribute & 7))],
            spectrumToPcColour[static_cast<std::size_t>(bright + (attribute >> 3 & 7))]};
}

// Lines of text in a blocky font of our own (every letter the same 8x8 frame with a bar in
// it, enough for strokes one pixel thin), a title in paper on ink, and lines one pixel
// thin: across, down, a diagonal and a circle. Black on white, a BRIGHT band, yellow on blue.
void drawTextAndLines(MemoryImage& memory) {
    for (int i = 0; i < 768; ++i) memory.writeByte(0x5800 + i, 0x38);
    for (int i = 32 * 8; i < 32 * 10; ++i) memory.writeByte(0x5800 + i, 0x78);
    for (int i = 32 * 16; i < 32 * 18; ++i) memory.writeByte(0x5800 + i, 0x0E);
    static const int LETTER[8] = {0x00, 0x7C, 0x42, 0x42, 0x7C, 0x48, 0x44, 0x00};
    for (int row : {1, 3, 9, 16, 23}) {
        for (int column = 1; column < 31; ++column) {
            if (column % 6 == 0) continue;  // spaces between words
            for (int line = 0; line < 8; ++line)
                memory.writeByte(displayByte(8 * column, 8 * row + line), LETTER[line]);
        }
    }
    // The title: a bar of INK with the letters cut out of it, most of each cell ink.
    for (int column = 0; column < 32; ++column)
        for (int line = 0; line < 8; ++line)
            memory.writeByte(displayByte(8 * column, 8 * 5 + line), ~LETTER[line] & 0xFF);
    for (int x = 0; x < 256; ++x) setInk(memory, x, 100);
    for (int y = 56; y < 180; ++y) setInk(memory, 130, y);
    for (int i = 0; i < 130; ++i) setInk(memory, i, 60 + i);
    for (int a = 0; a < 720; ++a) {
        const double t = a * 3.14159265358979 / 360;
        setInk(memory, 190 + static_cast<int>(std::lround(50 * std::cos(t))),
               120 + static_cast<int>(std::lround(50 * std::sin(t))));
    }
}

}  // namespace

TEST_F(CellPictureTest, BrailleDrawsInkAsDotsOnPaperInEveryCell) {
    drawTextAndLines(app.document.memory);
    // Each of the four braille windows: 160 x 96 pixels of 2x4-pixel cells.
    const ScriptKeys windows[] = {{key::ENTER}, {key::ENTER, key::RIGHT}, {key::ENTER, key::DOWN},
                                  {key::ENTER, key::RIGHT, key::DOWN}};
    for (const ScriptKeys& keys : windows) {
        runUntilScriptEnds(showScreen, keys);
        const CellPictureView& v = con.cellPictureView();
        ASSERT_EQ(v.kind, CellPictureView::Kind::Braille);
        const fx::MiniTerminal term = shown();
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 80; ++c) {
                SCOPED_TRACE(testing::Message() << "cell " << r << "," << c << " window " << v.left << "," << v.top);
                const int x0 = v.left + 2 * c, y0 = v.top + 4 * r;
                const RealPixel corner = realPixel(app.document.memory, x0, y0);
                int ink = 0;
                for (int d = 0; d < 8; ++d) {
                    static const int DX[8] = {0, 0, 0, 1, 1, 1, 0, 1}, DY[8] = {0, 1, 2, 0, 1, 2, 3, 3};
                    if (realPixel(app.document.memory, x0 + DX[d], y0 + DY[d]).ink) ink |= 1 << d;
                }
                const fx::ShownCell& cell = term.at(r + 1, c + 1);
                if (ink == 0) {
                    ASSERT_EQ(fx::shownPixel(cell, 0, 0, 4), corner.paperColour);
                    continue;
                }
                ASSERT_EQ(fx::brailleDots(cell.glyph), ink);
                ASSERT_EQ(cell.foreground, corner.inkColour);
                ASSERT_EQ(cell.background, corner.paperColour);
            }
        }
        con.setTextMode();
    }
}

TEST_F(CellPictureTest, WholeScreenInHalfBlocksKeepsTextAndThinLines) {
    drawTextAndLines(app.document.memory);
    runUntilScriptEnds(showScreen, {});
    ASSERT_EQ(con.cellPictureView().kind, CellPictureView::Kind::Fit);
    for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) {
        const fx::MiniTerminal term = shown(mode);
        // On 80x25 each half of a cell is a 4x4 area of the 320x200 surface, the screen from
        // (32, 4): ink where any of the area's pixels is ink, else the paper. The bottom
        // character row is not drawn.
        int inkHalves = 0;
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 80; ++c) {
                for (int half = 0; half < 2; ++half) {
                    const int sx = 4 * c - 32, sy = 8 * r + 4 * half - 4;
                    int expected = 0;
                    if (sx >= 0 && sx < 256 && sy >= 0 && sy < 184) {
                        expected = realPixel(app.document.memory, sx, sy).paperColour;
                        for (int y = sy; y < sy + 4; ++y)
                            for (int x = sx; x < sx + 4; ++x)
                                if (realPixel(app.document.memory, x, y).ink) {
                                    expected = realPixel(app.document.memory, x, y).inkColour;
                                    ++inkHalves;
                                    x = y = 1000;
                                }
                    }
                    ASSERT_EQ(fx::shownPixel(term.at(r + 1, c + 1), 0, half, 2), expected)
                        << "cell " << r << "," << c << " half " << half;
                }
            }
        }
        EXPECT_GT(inkHalves, 500);  // the text and the lines are there to be seen
    }
}

// The same screen at full size in half blocks (two pixels a cell, exact), and as the PNG of
// --screen (the Spectrum's own colours), pixel for pixel against the real screen.
TEST_F(CellPictureTest, FullSizeHalfBlocksAndThePngShowTheRealPixels) {
    drawTextAndLines(app.document.memory);
    const ScriptKeys windows[] = {{key::ENTER, key::ENTER},
                                  {key::ENTER, key::ENTER, key::RIGHT, key::RIGHT, key::DOWN, key::DOWN}};
    for (const ScriptKeys& keys : windows) {
        runUntilScriptEnds(showScreen, keys);
        const CellPictureView& v = con.cellPictureView();
        ASSERT_EQ(v.kind, CellPictureView::Kind::HalfBlocks);
        const fx::MiniTerminal term = shown();
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 80; ++c)
                for (int half = 0; half < 2; ++half)
                    ASSERT_EQ(fx::shownPixel(term.at(r + 1, c + 1), 0, half, 2),
                              realPixel(app.document.memory, v.left + c, v.top + 2 * r + half).colour())
                        << r << "," << c;
        con.setTextMode();
    }
    const IndexedPicture png = spectrumScreenPicture(app.document.memory);
    ASSERT_EQ(png.width, 256);
    ASSERT_EQ(png.height, 192);
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int attribute = app.document.memory.readByte(0x5800 + 32 * (y / 8) + x / 8);
            const int spectrumColour = (realPixel(app.document.memory, x, y).ink ? attribute : attribute >> 3) & 7;
            ASSERT_EQ(png.at(x, y), spectrumColour + (attribute & 0x40 ? 8 : 0)) << x << "," << y;
        }
    }
}

TEST_F(CellPictureTest, UdgPageTakesOneHalfBlockForEachPixelWithItsLetter) {
    // A standard layout: 21 graphics from FF58h, each row of each graphic a different byte.
    app.document.memory.writeByte(sysvar::UDG, 0x58);
    app.document.memory.writeByte(sysvar::UDG + 1, 0xFF);
    app.document.memory.writeByte(sysvar::P_RAMT, 0xFF);
    app.document.memory.writeByte(sysvar::P_RAMT + 1, 0xFF);
    for (int a = 0xFF58; a <= 0xFFFF; ++a) app.document.memory.writeByte(a, (a * 151 + 7) & 0xFF);
    runUntilScriptEnds(showUserGraphics, {});
    ASSERT_EQ(con.graphicsMode(), GraphicsMode::Cga320x200);

    for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) {
        const fx::MiniTerminal term = shown(mode);
        // Every cell above the key help shows the two 4x4 squares of the surface under it.
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 80; ++c) {
                const fx::ShownCell& cell = term.at(r + 1, c + 1);
                if (cell.glyph.size() == 1 && cell.glyph != " ") continue;  // a letter
                ASSERT_EQ(fx::shownPixel(cell, 0, 0, 2), con.pixel(4 * c, 8 * r)) << r << "," << c;
                ASSERT_EQ(fx::shownPixel(cell, 0, 1, 2), con.pixel(4 * c, 8 * r + 4)) << r << "," << c;
            }
        }
        // ... and the surface holds each graphic's bits, 8 cells by 4 rows, its letter above.
        for (int g = 0; g < 21; ++g) {
            SCOPED_TRACE(g);
            const int column = 10 * (g % 8) + 1, row = 2 + 6 * (g / 8);  // cells, from 0
            EXPECT_EQ(term.at(row, column).glyph, std::string(1, static_cast<char>('A' + g)));
            EXPECT_EQ(term.at(row, column).foreground, 10);
            for (int y = 0; y < 8; ++y) {
                const int bits = app.document.memory.readByte(0xFF58 + 8 * g + y);
                for (int x = 0; x < 8; ++x) {
                    const fx::ShownCell& cell = term.at(row + 1 + y / 2, column + 1 + x);
                    ASSERT_EQ(fx::shownPixel(cell, 0, y % 2, 2), (bits & (0x80 >> x)) ? 11 : 0)
                        << x << "," << y;
                }
            }
        }
        EXPECT_EQ(hintRow(term), "User-defined graphics, a block for each pixel.   Esc: back");
    }
}

TEST_F(CellPictureTest, ScreenKeepsTheWholePictureAndSaysWhichKeysDoWhat) {
    fillSpectrumScreen(app.document.memory);
    runUntilScriptEnds(showScreen, {});
    EXPECT_EQ(con.cellPictureView().kind, CellPictureView::Kind::Fit);
    const fx::MiniTerminal term = shown();
    EXPECT_EQ(hintRow(term), "The whole screen.   Enter: full size in braille   Esc: back");
    // The whole picture as before: the bottom character row is not drawn.
    EXPECT_EQ(con.pixel(32, 4 + 184), 0);
    EXPECT_NE(con.pixel(32, 4), 0);
}

// Each full-size view, at each window the arrow keys reach, against the surface it shows.
TEST_F(CellPictureTest, FullSizeViewsShowEveryPixelAndColour) {
    fillSpectrumScreen(app.document.memory);
    using Kind = CellPictureView::Kind;
    const Key R = key::RIGHT, D = key::DOWN, L = key::LEFT, U = key::UP, E = key::ENTER;
    struct Case {
        ScriptKeys keys;
        Kind kind;
        int left, top;  // the window's first picture pixel
        const char* hint;
    };
    const char* braille = "Full size in braille.   Arrows: move   Enter: half blocks   Esc: back";
    const char* blocks = "Full size in half blocks.   Arrows: move   Enter: whole screen   Esc: back";
    const Case cases[] = {
        {{E}, Kind::Braille, 0, 0, braille},
        {{E, R}, Kind::Braille, 96, 0, braille},
        {{E, R, R, D, D}, Kind::Braille, 96, 96, braille},  // 2x2 windows: no further
        {{E, D, R, L}, Kind::Braille, 0, 96, braille},
        {{E, E}, Kind::HalfBlocks, 0, 0, blocks},
        {{E, E, R, D}, Kind::HalfBlocks, 80, 48, blocks},
        {{E, E, R, R, R, R, D, D, D, D}, Kind::HalfBlocks, 176, 144, blocks},
        {{E, E, D, U}, Kind::HalfBlocks, 0, 0, blocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        runUntilScriptEnds(showScreen, c.keys);
        const CellPictureView& v = con.cellPictureView();
        ASSERT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.top, c.top);
        const int w = c.kind == Kind::Braille ? 2 : 1, h = c.kind == Kind::Braille ? 4 : 2;
        for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) {
            const fx::MiniTerminal term = shown(mode);
            for (int r = 0; r < 24; ++r) {
                for (int col = 0; col < 80; ++col) {
                    const fx::ShownCell& cell = term.at(r + 1, col + 1);
                    for (int dy = 0; dy < h; ++dy) {
                        for (int dx = 0; dx < w; ++dx) {
                            const int x = 32 + c.left + w * col + dx, y = 4 + c.top + h * r + dy;
                            ASSERT_EQ(fx::shownPixel(cell, dx, dy, h), con.pixel(x, y))
                                << "cell " << r << "," << col << " pixel " << x << "," << y;
                        }
                    }
                }
            }
            EXPECT_EQ(hintRow(term), c.hint);
        }
        app.console.setTextMode();
    }
    // The full-size views show the bottom character row too.
    EXPECT_NE(con.graphicsMode(), GraphicsMode::Cga320x200);
    runUntilScriptEnds(showScreen, {E, D});
    bool bottomRowDrawn = false;
    for (int x = 32; x < 288; ++x) bottomRowDrawn = bottomRowDrawn || con.pixel(x, 4 + 190) != 0;
    EXPECT_TRUE(bottomRowDrawn);
}

TEST_F(CellPictureTest, EscLeavesEveryViewForTheTextScreen) {
    for (const ScriptKeys& keys : {ScriptKeys{key::ESC}, {key::ENTER, key::ESC}, {key::ENTER, key::ENTER, key::ESC}}) {
        backend.push(keys);
        showScreen(app);
        EXPECT_EQ(con.graphicsMode(), GraphicsMode::Text);
        EXPECT_EQ(con.cellPictureView(), CellPictureView{});
    }
}
