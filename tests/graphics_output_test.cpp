#include "platform/graphics_output.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures/mini_terminal.h"
#include "platform/font.h"
#include "platform/palette.h"
#include "platform/png_file.h"
#include "fixtures/scripted.h"
#include "tables/cp437.h"

using namespace qelt;

namespace {

// ---- Small readers of what the renderers send, written independently of them.

// A sixel image decoded to colour register numbers (-1 where no sixel set the pixel), and
// the colours the registers were given.
struct DecodedSixel {
    int width = 0, height = 0;
    std::vector<int> pixels;
    std::map<int, std::array<int, 3>> registers;
    bool ok = false;
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

DecodedSixel decodeSixel(const std::string& s) {
    DecodedSixel d;
    std::size_t start = s.find("\x1bP");
    if (start == std::string::npos) return d;
    std::size_t q = s.find('q', start);
    std::size_t end = s.find("\x1b\\", q);
    if (q == std::string::npos || end == std::string::npos) return d;
    std::size_t i = q + 1;
    auto number = [&]() {
        int v = 0;
        while (i < end && isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
        return v;
    };
    auto numbers = [&]() {
        std::vector<int> v{number()};
        while (i < end && s[i] == ';') {
            ++i;
            v.push_back(number());
        }
        return v;
    };
    int x = 0, band = 0, colour = 0;
    auto put = [&](int bits, int count) {
        for (int n = 0; n < count; ++n, ++x) {
            for (int b = 0; b < 6; ++b) {
                if (!(bits & (1 << b))) continue;
                int y = band * 6 + b;
                if (x >= d.width || y >= d.height) {
                    d.ok = false;
                    return;
                }
                d.pixels[static_cast<std::size_t>(y * d.width + x)] = colour;
            }
        }
    };
    d.ok = true;
    while (i < end && d.ok) {
        char c = s[i];
        if (c == '"') {
            ++i;
            auto v = numbers();
            if (v.size() != 4 || v[0] != 1 || v[1] != 1) return {};
            d.width = v[2];
            d.height = v[3];
            d.pixels.assign(static_cast<std::size_t>(d.width * d.height), -1);
        } else if (c == '#') {
            ++i;
            auto v = numbers();
            colour = v[0];
            if (v.size() == 5 && v[1] == 2) d.registers[colour] = {v[2], v[3], v[4]};
        } else if (c == '!') {
            ++i;
            int count = number();
            put(s[i++] - 63, count);
        } else if (c == '$') {
            ++i;
            x = 0;
        } else if (c == '-') {
            ++i;
            x = 0;
            ++band;
        } else if (c >= 63 && c <= 126) {
            ++i;
            put(c - 63, 1);
        } else {
            return {};
        }
    }
    return d;
}

struct GraphicsOutputTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};
};

// A font whose every glyph is its top row full and the rest empty, but for 'A' (a box).
CharacterFont testFont() {
    CharacterFont f;
    for (int c = 0; c < 256; ++c) {
        f.present[static_cast<std::size_t>(c)] = true;
        f.glyphs[static_cast<std::size_t>(c)][0] = c == ' ' ? 0 : 0xFF;
    }
    f.glyphs['A'] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81,
                     0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
    return f;
}

IndexedPicture pictureOf(int w, int h, std::vector<std::uint8_t> px) { return {w, h, std::move(px)}; }

// ---- Scaling

TEST(PictureScaling, FitPicksTheLargestWholeEnlargementOrTheSmallestReduction) {
    struct Case {
        int w, h, aw, ah;
        PictureScale expected;
    } cases[] = {
        {320, 200, 80, 50, {1, 4}},                                // half blocks on 80x25: exactly 80 x 50
        {640, 480, 80, 50, {1, 10}},                               // 8 across, but 480 / 50 needs 10
        {320, 200, 100, 60, {1, 4}},                               // 3.2 and 3.33 round up to 4
        {320, 200, 320, 200, {1, 1}},                              // fits exactly
        {320, 200, 1280, 768, {3, 1}},                             // 4 across, only 3 down
        {640, 480, 1920, 1400, {2, 1}}, {640, 480, 0, 0, {1, 1}},  // unknown room
        {320, 200, 319, 1000, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.aw << "x" << c.ah);
        PictureScale s = fitPicture(c.w, c.h, c.aw, c.ah);
        EXPECT_EQ(s.up, c.expected.up);
        EXPECT_EQ(s.down, c.expected.down);
    }
}

TEST(PictureScaling, FineReductionTakesTheLargestFractionThatFits) {
    struct Case {
        int w, h, aw, ah;
        PictureScale expected;
    } cases[] = {
        {640, 480, 640, 384, {4, 5}},      // a little short of room: four fifths, not half
        {640, 480, 600, 1000, {15, 16}},   // the width decides
        {320, 200, 100, 60, {3, 10}},      // 96 x 60
        {320, 200, 1280, 768, {3, 1}},     // enlargements stay whole
        {640, 480, 0, 0, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.aw << "x" << c.ah);
        const PictureScale s = fitPicture(c.w, c.h, c.aw, c.ah, Reduction::Fine);
        EXPECT_EQ(s, c.expected);
        EXPECT_LE(c.w * s.up / s.down, c.aw > 0 ? c.aw : c.w);
        EXPECT_LE(c.h * s.up / s.down, c.ah > 0 ? c.ah : c.h);
    }
}

TEST(PictureScaling, StrokesOverAKnownPaperWinTheirArea) {
    // White paper (7) in 4x4 squares, a one-pixel black line across one square and a red dot in
    // another; the third square is all paper, the fourth all ink.
    IndexedPicture p = pictureOf(16, 4, std::vector<std::uint8_t>(64, 7));
    for (int x = 0; x < 4; ++x) p.pixels[static_cast<std::size_t>(2 * 16 + x)] = 0;
    p.pixels[static_cast<std::size_t>(1 * 16 + 5)] = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 12; x < 16; ++x) p.pixels[static_cast<std::size_t>(y * 16 + x)] = 1;
    SurfacePaper paper{0, 0, 4, 4, 1, {7, 7, 7, 7}};
    const IndexedPicture reduced = scalePicture(p, {1, 4}, &paper);
    ASSERT_EQ(reduced.width, 4);
    EXPECT_EQ(reduced.pixels, (std::vector<std::uint8_t>{0, 4, 7, 1}));
    // Without the paper the most common colour takes each square, and the line is lost.
    EXPECT_EQ(scalePicture(p, {1, 4}).pixels, (std::vector<std::uint8_t>{7, 7, 7, 1}));
    // A fraction: 16 pixels into 12, each new pixel standing for one or two old ones.
    const IndexedPicture fine = scalePicture(p, {3, 4}, &paper);
    ASSERT_EQ(fine.width, 12);
    ASSERT_EQ(fine.height, 3);
    // New row 2 stands for old rows 2-3: the line; rows 0 and 1 for old rows 0 and 1.
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(fine.at(x, 2), 0) << x;
        EXPECT_EQ(fine.at(x, 1), 7) << x;
    }
}

TEST(PictureScaling, ReductionTakesTheMajorityColourAndTiesGoToTheHigherColour) {
    // 4x2 picture reduced by 2: blocks {2,2,2,0}, {3,5,5,3}, and a 2x2 of one colour.
    IndexedPicture p = pictureOf(6, 2,
                                 {2, 2, 3, 5, 9, 9,  //
                                  2, 0, 5, 3, 9, 9});
    IndexedPicture r = scalePicture(p, {1, 2});
    ASSERT_EQ(r.width, 3);
    ASSERT_EQ(r.height, 1);
    EXPECT_EQ(r.at(0, 0), 2);
    EXPECT_EQ(r.at(1, 0), 5);
    EXPECT_EQ(r.at(2, 0), 9);
    // A partial block at the edge counts only the pixels it has.
    IndexedPicture odd = scalePicture(pictureOf(3, 1, {1, 1, 4}), {1, 2});
    ASSERT_EQ(odd.width, 2);
    EXPECT_EQ(odd.at(1, 0), 4);
    // Enlargement repeats each pixel.
    IndexedPicture big = scalePicture(pictureOf(2, 1, {1, 6}), {3, 1});
    ASSERT_EQ(big.width, 6);
    ASSERT_EQ(big.height, 3);
    EXPECT_EQ(big.pixels, (std::vector<std::uint8_t>{1, 1, 1, 6, 6, 6, 1, 1, 1, 6, 6, 6, 1, 1, 1, 6, 6, 6}));
}

// ---- Composition of pixels and text

TEST_F(GraphicsOutputTest, TextIsDrawnInItsColoursButLeavesDrawnPixelsUnderItsBackground) {
    CharacterFont font = testFont();
    con.setGraphicsMode(GraphicsMode::Vga640x480);
    con.graphicsText(2, 3, "A ", 10, 0);          // x 16-31, y 16-31
    con.drawRectangle(24, 16, 31, 31, 11, true);  // under the blank after A
    con.plot(17, 17, 4);                          // inside the A, where its glyph is empty
    con.graphicsText(3, 1, "x", 14, 1);
    IndexedPicture p = composeGraphicsScreen(con, &font);
    EXPECT_EQ(p.at(16, 16), 10);  // box edge
    EXPECT_EQ(p.at(23, 31), 10);
    EXPECT_EQ(p.at(18, 18), 0);   // inside, background 0
    EXPECT_EQ(p.at(17, 17), 4);   // a pixel drawn under the text stays
    EXPECT_EQ(p.at(24, 16), 11);  // the blank shows the rectangle
    EXPECT_EQ(p.at(0, 32), 14);   // "x": top row in the foreground
    EXPECT_EQ(p.at(0, 33), 1);    // the rest in its background
    // Without a font the text is left out.
    IndexedPicture bare = composeGraphicsScreen(con, nullptr);
    EXPECT_EQ(bare.at(16, 16), 0);
    EXPECT_EQ(bare.at(24, 16), 11);
}

// ---- Sixel

TEST_F(GraphicsOutputTest, SixelDecodesToThePictureWithTheConsolePalette) {
    // Every colour, runs long and short, a height that is no multiple of 6.
    IndexedPicture p = pictureOf(37, 13, std::vector<std::uint8_t>(37 * 13));
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 37; ++x)
            p.pixels[static_cast<std::size_t>(y * 37 + x)] =
                static_cast<std::uint8_t>(x < 20 ? (x * y) % 16 : 7);
    DecodedSixel d = decodeSixel(encodeSixel(p));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 37);
    ASSERT_EQ(d.height, 13);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(d.at(x, y), p.at(x, y)) << x << "," << y;
    ASSERT_EQ(d.registers.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const Rgb& c = CONSOLE_PALETTE[static_cast<std::size_t>(i)];
        // Sixel colours are percentages: each must be the one nearest the palette's value.
        const auto& r = d.registers[i];
        EXPECT_LE(std::abs(r[0] * 255 - c.r * 100), 128) << i;
        EXPECT_LE(std::abs(r[1] * 255 - c.g * 100), 128) << i;
        EXPECT_LE(std::abs(r[2] * 255 - c.b * 100), 128) << i;
    }
}

TEST_F(GraphicsOutputTest, SixelScreenIsScaledToTheTerminalAndPlacedInItsMiddle) {
    CharacterFont font = testFont();
    con.setGraphicsMode(GraphicsMode::Cga320x200);
    for (int x = 0; x < 320; ++x) con.plot(x, x % 200, x % 16);
    con.graphicsText(1, 1, "A", 12, 0);
    IndexedPicture expected = composeGraphicsScreen(con, &font);

    struct Case {
        TerminalGeometry g;
        int scale;
        std::string position;
    } cases[] = {
        // 16x32 cells: 4 across fit, but 800 - 32 rows leave room for 3; 60x19 cells.
        {{25, 80, 1280, 800}, 3, "\x1b[3;11H"},
        {{25, 80, 0, 0}, 1, "\x1b[1;1H"},       // pixel size unknown
        {{24, 80, 640, 384}, 1, "\x1b[6;21H"},  // 8x16 cells: 40x13 cells in 23 rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        std::string out = renderGraphicsScreen(con, PictureProtocol::Sixel, c.g, &font);
        EXPECT_EQ(out.rfind("\x1b[0;37;40m\x1b[2J\x1b[H", 0), 0u);
        EXPECT_NE(out.find(c.position + "\x1bP"), std::string::npos);
        EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
        DecodedSixel d = decodeSixel(out);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, 320 * c.scale);
        ASSERT_EQ(d.height, 200 * c.scale);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                ASSERT_EQ(d.at(x, y), expected.at(x / c.scale, y / c.scale)) << x << "," << y;
    }
}

// ---- Kitty

std::vector<std::uint8_t> unbase64(const std::string& s) {
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : s) {
        int v = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
                : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
                : ch >= '0' && ch <= '9' ? ch - '0' + 52
                : ch == '+'              ? 62
                : ch == '/'              ? 63
                                         : -1;
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return out;
}

// The PNG's pixels as palette indices, found back through their RGB values.
std::vector<int> pngIndices(const std::vector<std::uint8_t>& png, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return {};
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    std::vector<int> out;
    for (std::size_t i = 0; i + 2 < buf.size(); i += 3) {
        Rgb c{buf[i], buf[i + 1], buf[i + 2]};
        int index = -1;
        for (int k = 0; k < 16; ++k)
            if (CONSOLE_PALETTE[static_cast<std::size_t>(k)] == c) index = k;
        out.push_back(index);
    }
    return out;
}

TEST_F(GraphicsOutputTest, EveryCellOfALargerTerminalIsWrittenBlackBeforeThePicture) {
    // A terminal that erases to its own background would otherwise frame the picture.
    CharacterFont font = testFont();
    con.setGraphicsMode(GraphicsMode::Cga320x200);
    for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) {
        for (PictureProtocol protocol :
             {PictureProtocol::Sixel, PictureProtocol::Kitty, PictureProtocol::HalfBlocks}) {
            TerminalGeometry g{30, 100, 0, 0, mode};
            std::string out = renderGraphicsScreen(con, protocol, g, &font);
            const std::string black =
                mode == ColourMode::TrueColour ? "\x1b[48;2;0;0;0m" : "\x1b[40m";
            std::string expected = black;
            for (int r = 1; r <= 30; ++r)
                expected += "\x1b[" + std::to_string(r) + ";1H" + std::string(100, ' ');
            EXPECT_NE(out.find(expected + "\x1b[H"), std::string::npos)
                << static_cast<int>(protocol) << " " << static_cast<int>(mode);
        }
    }
}

TEST_F(GraphicsOutputTest, KittySendsThePngInChunksOf4096) {
    con.setGraphicsMode(GraphicsMode::Vga640x480);
    // Noise, so that the PNG needs several chunks.
    std::uint32_t state = 1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            state = state * 1103515245 + 12345;
            con.plot(x, y, static_cast<int>(state >> 28));
        }
    std::string out = renderGraphicsScreen(con, PictureProtocol::Kitty, {25, 80, 1280, 1000}, nullptr);
    EXPECT_EQ(out.rfind(clearGraphicsScreen(PictureProtocol::Kitty), 0), 0u);
    std::string data;
    std::size_t at = 0;
    int chunks = 0;
    bool sawLast = false;
    while ((at = out.find("\x1b_G", at)) != std::string::npos) {
        std::size_t semi = out.find(';', at);
        std::size_t end = out.find("\x1b\\", at);
        std::string keys = out.substr(at + 3, semi - at - 3);
        std::string payload = out.substr(semi + 1, end - semi - 1);
        at = end;
        if (keys.find("a=d") != std::string::npos) continue;
        ASSERT_FALSE(sawLast);
        if (chunks == 0)
            EXPECT_EQ(keys.rfind("a=T,f=100,q=2,C=1,", 0), 0u) << keys;
        else
            EXPECT_EQ(keys.substr(0, 2), "m=");
        sawLast = keys.find("m=0") != std::string::npos;
        EXPECT_LE(payload.size(), 4096u);
        if (!sawLast) {
            EXPECT_EQ(payload.size(), 4096u);
        }
        data += payload;
        ++chunks;
    }
    EXPECT_TRUE(sawLast);
    EXPECT_GT(chunks, 2);
    int w = 0, h = 0;
    std::vector<int> px = pngIndices(unbase64(data), w, h);
    // 1280 x 1000 with 40x40 cells: room for 2x in both directions (1000 - 40 = 960).
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 5)
            ASSERT_EQ(px[static_cast<std::size_t>(y * w + x)], con.pixel(x / 2, y / 2));
    EXPECT_EQ(clearGraphicsScreen(PictureProtocol::Sixel), "");
    EXPECT_EQ(clearGraphicsScreen(PictureProtocol::HalfBlocks), "");
}

TEST_F(GraphicsOutputTest, AReducedPictureKeepsItsTextFullSize) {
    // A graphics page a little too big for the terminal (640 x 480 in 640 x 384 above the
    // bottom row) is shown at four fifths, with its labels in the font's own size where
    // their cells land, and the drawing's squares in their colours.
    CharacterFont font = testFont();
    con.setGraphicsMode(GraphicsMode::Vga640x480);
    con.graphicsText(3, 2, "A = ", 10, 0);
    for (int i = 0; i < 8; ++i) con.drawRectangle(36 + 4 * i, 17, 39 + 4 * i, 20, i % 2 ? 11 : 0, true);
    for (PictureProtocol protocol : {PictureProtocol::Kitty, PictureProtocol::Sixel}) {
        SCOPED_TRACE(static_cast<int>(protocol));
        const std::string out = renderGraphicsScreen(con, protocol, {25, 80, 640, 400}, &font);
        int w = 0, h = 0;
        std::vector<int> px;
        if (protocol == PictureProtocol::Sixel) {
            DecodedSixel d = decodeSixel(out);
            ASSERT_TRUE(d.ok);
            w = d.width;
            h = d.height;
            px = d.pixels;
        } else {
            std::string data;
            for (std::size_t at = 0; (at = out.find("\x1b_G", at)) != std::string::npos;) {
                const std::size_t semi = out.find(';', at), end = out.find("\x1b\\", at);
                if (out.substr(at, semi - at).find("a=d") == std::string::npos)
                    data += out.substr(semi + 1, end - semi - 1);
                at = end;
            }
            px = pngIndices(unbase64(data), w, h);
        }
        ASSERT_EQ(w, 512);
        ASSERT_EQ(h, 384);
        auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; };
        // "A" (the test font's box) from (6, 25): text cell (3, 2) at four fifths, 8x16.
        for (int x = 6; x < 14; ++x) {
            EXPECT_EQ(at(x, 25), 10) << x;
            EXPECT_EQ(at(x, 40), 10) << x;
        }
        EXPECT_EQ(at(6, 30), 10);
        EXPECT_EQ(at(13, 30), 10);
        EXPECT_EQ(at(9, 30), 0);
        // The "=" next to it, eight pixels on, shows its top row.
        EXPECT_EQ(at(22, 25), 10);
        // The squares: each four pixels wide at 3.2 pixels a square, blue and black by turns.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(at((36 + 4 * i + 2) * 4 / 5, 15), i % 2 ? 11 : 0) << i;
    }
}

// ---- Half blocks

TEST_F(GraphicsOutputTest, HalfBlockCellsTakeTheColoursOfTheirTwoHalves) {
    con.setGraphicsMode(GraphicsMode::Cga320x200);
    // On 80x25 each 4x4 block is one half of a cell: cell (row r, column c) shows the blocks
    // at x 4c, y 8r (top) and 8r + 4 (bottom), counted from 0.
    auto block = [&](int bx, int by, int colour) {
        con.drawRectangle(4 * bx, 4 * by, 4 * bx + 3, 4 * by + 3, colour, true);
    };
    struct Case {
        int column;  // 0-based cell column, on cell row 0
        int top, bottom;
        std::string glyph;
        int fg, bg;
    } cases[] = {
        {0, 0, 0, " ", -1, 0},     // black: a blank
        {1, 4, 4, " ", -1, 4},     // one dark colour: a blank on it
        {2, 12, 12, "█", 12, -1},  // one bright colour: a full block in it
        {3, 14, 2, "▀", 14, 2},    // bright over dark
        {4, 1, 13, "▄", 13, 1},    // dark over bright: the lower half in the foreground
        {5, 3, 5, "▀", 3, 5},      // two dark colours
        {6, 9, 15, "▀", 9, 15},    // two bright colours need a bright background
    };
    for (const auto& c : cases) {
        block(c.column, 0, c.top);
        block(c.column, 1, c.bottom);
    }
    // The same colours whether the terminal takes its own 16 colours or exact 24-bit ones.
    for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) {
        fx::MiniTerminal shown(25, 80);
        shown.feed(renderGraphicsScreen(con, PictureProtocol::HalfBlocks, {25, 80, 0, 0, mode}, nullptr));
        ASSERT_TRUE(shown.ok);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.column);
            const fx::ShownCell& s = shown.at(1, c.column + 1);
            EXPECT_EQ(s.glyph, c.glyph);
            if (c.fg >= 0) {
                EXPECT_EQ(s.foreground, c.fg);
            }
            if (c.bg >= 0) {
                EXPECT_EQ(s.background, c.bg);
            }
        }
    }
    fx::MiniTerminal term(25, 80);
    // A block of 16 pixels shows a colour that 9 of them have, not one that 7 have.
    con.drawRectangle(40, 0, 42, 1, 6, true);
    con.plot(40, 2, 6);
    term.feed(renderGraphicsScreen(con, PictureProtocol::HalfBlocks, {25, 80, 0, 0}, nullptr));
    EXPECT_EQ(term.at(1, 11).glyph, " ");
    EXPECT_EQ(term.at(1, 11).background, 0);
    con.plot(41, 2, 6);
    con.plot(42, 2, 6);
    term.feed(renderGraphicsScreen(con, PictureProtocol::HalfBlocks, {25, 80, 0, 0}, nullptr));
    EXPECT_EQ(term.at(1, 11).glyph, "▀");
    EXPECT_EQ(term.at(1, 11).foreground, 6);
}

TEST_F(GraphicsOutputTest, HalfBlocksAreCentredAndTextStandsAtItsScaledPlace) {
    con.setGraphicsMode(GraphicsMode::Vga640x480);
    con.drawRectangle(0, 0, 639, 479, 11, true);
    con.drawRectangle(300, 200, 319, 219, 0, true);
    con.graphicsText(3, 2, "A = ", 10, 0);
    con.graphicsText(21, 42, "U", 10, 0);
    con.graphicsText(14, 39, " ", 7, 4);

    struct Expect {
        int row, column;
        std::string glyph;
        int fg, bg;  // -1: any
    };
    struct Case {
        TerminalGeometry g;
        std::vector<Expect> cells;
    } cases[] = {
        // Reduced by 10 to 64x48: 24 rows from row 1, 64 columns from column 9.
        {{25, 80, 0, 0},
         {{1, 9, "█", 11, -1},
          {1, 72, "█", 11, -1},
          {24, 9, "█", 11, -1},
          {1, 8, " ", -1, 0},
          {1, 73, " ", -1, 0},
          {25, 9, " ", -1, 0},
          // "A = " from x 8, y 32 (its middle at y 40): cell column 0, picture row 4, cell row 2;
          // its blanks leave the picture showing.
          {3, 9, "A", 10, 0},
          {3, 10, "█", 11, -1},
          {3, 11, "=", 10, 0},
          {3, 12, "█", 11, -1},
          // "U" from x 328, y 320: column 32, row 16.
          {17, 41, "U", 10, 0},
          // The black square is cells 30-31 of cell row 10; a blank written there shows its background.
          {11, 39, " ", -1, 4},
          {11, 40, " ", -1, 0},
          {11, 38, "█", 11, -1}}},
        // 100x30 needs a reduction by 8 (480 / 60): 80x60 in 30 rows from column 11.
        {{30, 100, 0, 0},
         {{1, 11, "█", 11, -1},
          {30, 90, "█", 11, -1},
          {1, 10, " ", -1, 0},
          {1, 91, " ", -1, 0},
          {3, 12, "A", 10, 0},
          {3, 14, "=", 10, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.g.columns);
        fx::MiniTerminal term(c.g.rows, c.g.columns);
        term.feed(renderGraphicsScreen(con, PictureProtocol::HalfBlocks, c.g, nullptr));
        ASSERT_TRUE(term.ok);
        for (const auto& e : c.cells) {
            SCOPED_TRACE(testing::Message() << e.row << "," << e.column);
            const fx::ShownCell& s = term.at(e.row, e.column);
            EXPECT_EQ(s.glyph, e.glyph);
            if (e.fg >= 0) {
                EXPECT_EQ(s.foreground, e.fg);
            }
            if (e.bg >= 0) {
                EXPECT_EQ(s.background, e.bg);
            }
        }
    }
}

TEST_F(GraphicsOutputTest, TextModeGivesNothing) {
    EXPECT_EQ(renderGraphicsScreen(con, PictureProtocol::HalfBlocks, {}, nullptr), "");
    EXPECT_EQ(renderGraphicsScreen(con, PictureProtocol::Sixel, {}, nullptr), "");
}

// ---- PNG

TEST(PngEncoding, RoundTripsEveryColour) {
    IndexedPicture p = pictureOf(17, 3, std::vector<std::uint8_t>(51));
    for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint8_t>(i % 16);
    std::string error;
    std::vector<std::uint8_t> png = encodePng(p, &error);
    ASSERT_FALSE(png.empty()) << error;
    int w = 0, h = 0;
    std::vector<int> px = pngIndices(png, w, h);
    ASSERT_EQ(w, 17);
    ASSERT_EQ(h, 3);
    for (std::size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i], p.pixels[i]);
    EXPECT_TRUE(encodePng(IndexedPicture{}, &error).empty());
}

// ---- Fonts

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&zs, data.size()) + 32);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// A PSF2 font of three glyphs (rows filled with 1, 2, 3) mapped to the given UTF-8 texts.
std::vector<std::uint8_t> psf2(const std::vector<std::string>& mapping, int height = 16) {
    std::vector<std::uint8_t> v;
    put32(v, 0x864AB572);
    put32(v, 0);
    put32(v, 32);
    put32(v, 1);
    put32(v, 3);
    put32(v, static_cast<std::uint32_t>(height));
    put32(v, static_cast<std::uint32_t>(height));
    put32(v, 8);
    for (int g = 1; g <= 3; ++g)
        v.insert(v.end(), static_cast<std::size_t>(height), static_cast<std::uint8_t>(g));
    for (const auto& m : mapping) {
        v.insert(v.end(), m.begin(), m.end());
        v.push_back(0xFF);
    }
    return v;
}

TEST(Fonts, Psf2GlyphsReachTheirCp437CodesThroughTheUnicodeTable) {
    // Glyph 0: 'A' and 'a'; glyph 1: light shade and a sequence that must not count;
    // glyph 2: the right-pointing triangle under its neighbouring code point.
    std::vector<std::uint8_t> font = psf2({"Aa",
                                           "\xE2\x96\x91\xFE"
                                           "B",
                                           "\xE2\x96\xB6"});
    for (const auto& bytes : {font, gzip(font)}) {
        std::string error;
        auto f = parsePsfFont(bytes, &error);
        ASSERT_TRUE(f) << error;
        EXPECT_EQ(f->row('A', 0), 1);
        EXPECT_EQ(f->row('a', 15), 1);
        EXPECT_EQ(f->row(176, 5), 2);  // ░
        EXPECT_EQ(f->row(16, 0), 3);   // ►
        EXPECT_FALSE(f->present['B']);
        EXPECT_EQ(f->row('B', 0), 0);
        EXPECT_TRUE(f->present[0]);
        EXPECT_EQ(f->missing(), 256 - 5);
    }
}

TEST(Fonts, Psf1WithoutTableIsInCp437OrderAndOtherDataIsRefused) {
    std::vector<std::uint8_t> v = {0x36, 0x04, 0x00, 16};
    for (int g = 0; g < 256; ++g) v.insert(v.end(), 16, static_cast<std::uint8_t>(g));
    auto f = parsePsfFont(v);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->row(0xDB, 7), 0xDB);
    EXPECT_EQ(f->missing(), 0);

    std::string error;
    std::vector<std::uint8_t> eight = {0x36, 0x04, 0x00, 8};
    EXPECT_FALSE(parsePsfFont(eight, &error));
    EXPECT_EQ(error, "not an 8x16 font");
    EXPECT_FALSE(parsePsfFont(psf2({"A", "B", "C"}, 14), &error));
    std::vector<std::uint8_t> shortFont(v.begin(), v.begin() + 100);
    EXPECT_FALSE(parsePsfFont(shortFont, &error));
    EXPECT_EQ(error, "truncated font");
    EXPECT_FALSE(parsePsfFont(std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}, &error));
    EXPECT_EQ(error, "not a PSF font");
    std::vector<std::uint8_t> badGzip = {0x1F, 0x8B, 8, 0, 1, 2, 3};
    EXPECT_FALSE(parsePsfFont(badGzip, &error));
}

TEST(Fonts, InstalledConsoleFontCoversCodePage437) {
    const CharacterFont* f = pictureFont();
    if (!f) GTEST_SKIP() << "no console font installed (Debian package console-setup-linux)";
    EXPECT_EQ(f->missing(), 0) << f->source;
    int rows = 0;
    for (int r = 0; r < 16; ++r) rows += f->row('A', r) ? 1 : 0;
    EXPECT_GT(rows, 6);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(f->row(0xDB, r), 0xFF);  // █
}

}  // namespace
