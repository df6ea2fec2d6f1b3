/*
 * Checks how Spectrum memory becomes pictures: on the console through the screen viewer and the
 * viewer of user-defined graphics, and in PNG files. The tests poke bytes into the document's
 * memory, run a viewer or an export over it, and compare pixels, text cells, graphics modes or
 * beeps with expected values; for the screen PNG these come from a second decoder written into the
 * test. Viewers get their keys from a script, and ScriptEnded, thrown when it runs out, tells a
 * viewer that is still waiting from one that has returned. The fixture gives each test a fresh
 * console, document and scratch folder.
 */
#include "screens/spectrum_screens.h"
#include "pictures/spectrum_pictures.h"
#include "spectrum/structures.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "fixtures/scratch_dir.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/palette.h"
#include "fixtures/scripted.h"
#include "spectrum/listings.h"
#include "tables/colours.h"

using namespace qelt;

namespace {

// Records the mode the console is in at every switch.
struct ModeRecorder : ScriptedBackend {
    // Tests clear this just before the call they examine, so that it holds the switches of that
    // call alone, in order. A switch to the mode already set is expected here too.
    std::vector<GraphicsMode> modes;
    void modeChanged(const Console& c) override {
        // The base class handles the switch first; the recorder adds to its behaviour and does not
        // replace it.
        ScriptedBackend::modeChanged(c);
        modes.push_back(c.graphicsMode());
    }
};

struct ViewerTest : ::testing::Test {
    fx::ScratchDir scratch;
    // The order of these members matters: con is built on backend and app on con, and C++
    // constructs members in declaration order and destroys them in reverse.
    ModeRecorder backend;
    Console con{backend};
    AppState app{con};

    // Both system variables are 16-bit words stored low byte first, so FF58h is written as 58h,
    // then FFh. The high byte is not masked, so the arguments must lie within 0 to FFFFh.
    void setUdgArea(int udg, int pramt) {
        app.document.memory.writeByte(sysvar::UDG, udg & 0xFF);
        app.document.memory.writeByte(sysvar::UDG + 1, udg >> 8);
        app.document.memory.writeByte(sysvar::P_RAMT, pramt & 0xFF);
        app.document.memory.writeByte(sysvar::P_RAMT + 1, pramt >> 8);
    }
    // Runs a viewer over `keys`; the script running out ends it where it waits.
    bool runUntilScriptEnds(void (*viewer)(AppState&), const ScriptKeys& keys) {
        backend.push(keys);
        try {
            viewer(app);
        } catch (const ScriptEnded&) {
            return true;
        }
        // Reached only when the viewer returned by itself. Keys it did not read are still in the
        // backend, where pending() counts them.
        return false;
    }
};

struct Poke {
    int address;
    int value;
};
struct PixelCheck {
    // Console coordinates in the mode under test. For the screen viewer, Spectrum pixel (0, 0)
    // lies at (32, 4).
    int x;
    int y;
    // A console colour number, not a Spectrum one. The bits for red and green trade places between
    // the two: Spectrum red 2 is console 4, Spectrum green 4 is console 2, and BRIGHT adds 8
    // except to black.
    int colour;
};

// ---- Screen viewer

TEST_F(ViewerTest, ScreenPixelsComeFromTheirMemoryLinesInTheirAttributeColours) {
    // An expected point is x = 32 + 8 * column + bit counted from the left, y = 4 + pixel row. For
    // 50C0h, the last third starts at pixel row 128 and C0h / 32 = 6 character rows more give 176,
    // so y is 180. An attribute holds ink in bits 0-2, paper in bits 3-5, BRIGHT in bit 6 and
    // FLASH in bit 7: 32h is ink 2 on paper 6.
    struct Case {
        const char* what;
        std::vector<Poke> pokes;
        std::vector<PixelCheck> checks;
    } cases[] = {
        {"pixel row 8 lies at memory line 1 (4020h)",
         {{0x4020, 0x80}, {0x5820, 0x47}, {0x5800, 0x38}},
         {{32, 12, 15}, {33, 12, 0}, {32, 4, 7}, {32, 5, 7}}},
        {"pixel row 1 lies at memory line 8 (4100h)",
         {{0x4100, 0x01}, {0x5800, 0x07}},
         {{39, 5, 7}, {38, 5, 0}, {39, 4, 0}, {39, 11, 0}}},
        {"47h: BRIGHT white ink on black",
         {{0x4000, 0xF0}, {0x5800, 0x47}},
         {{32, 4, 15}, {35, 4, 15}, {36, 4, 0}}},
        {"87h: FLASH is ignored, ink 7 on 0", {{0x4000, 0xF0}, {0x5800, 0x87}}, {{32, 4, 7}, {36, 4, 0}}},
        {"red ink on yellow paper (32h): 4 on 6", {{0x4002, 0x80}, {0x5802, 0x32}}, {{48, 4, 4}, {49, 4, 6}}},
        {"BRIGHT white paper shows 15, BRIGHT black stays 0",
         {{0x4001, 0x0F}, {0x5801, 0x78}},
         {{40, 4, 15}, {47, 4, 0}}},
        {"BRIGHT blue ink on BRIGHT green paper",
         {{0x4003, 0xF0}, {0x5803, 0x61}},
         {{56, 4, 9}, {63, 4, 10}}},
        {"each third of the screen starts at 64 memory lines (pixel row 64 at 4800h)",
         {{0x4800, 0x80}, {0x5900, 0x07}},
         {{32, 68, 7}, {32, 67, 0}}},
        {"right edge: column 31 of pixel row 0 at x 287",
         {{0x401F, 0x01}, {0x581F, 0x07}},
         {{287, 4, 7}, {286, 4, 0}, {288, 4, 0}}},
        {"character row 22 is drawn", {{0x50C0, 0xFF}, {0x5AC0, 0x47}}, {{32, 180, 15}, {39, 180, 15}}},
        {"character row 23 is not drawn", {{0x50E0, 0xFF}, {0x5AE0, 0x78}}, {{32, 188, 0}, {32, 195, 0}}},
        {"the border is not drawn",
         {{0x5800, 0x38}, {0x581F, 0x38}},
         {{31, 4, 0}, {32, 3, 0}, {32, 4, 7}, {288, 4, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the pokes of earlier cases would show up in later ones.
        app.document.memory.clear();
        for (const auto& p : c.pokes) app.document.writeByte(p.address, p.value);
        drawSpectrumScreen(con, app.document.memory);
        // The drawing function selects the mode itself; the test never sets it.
        EXPECT_EQ(con.graphicsMode(), GraphicsMode::Cga320x200);
        for (const auto& k : c.checks) EXPECT_EQ(con.pixel(k.x, k.y), k.colour) << "at " << k.x << "," << k.y;
    }
}

TEST_F(ViewerTest, ScreenLeavesEverythingBelowRow184AndOutsideTheCentreBlack) {
    // The fill includes character row 23, so black below the picture proves that the row is
    // skipped, not that its memory is empty.
    for (int a = 0x4000; a < 0x5800; ++a) app.document.writeByte(a, 0xAA);
    for (int a = 0x5800; a < 0x5B00; ++a) app.document.writeByte(a, 0x7A);  // BRIGHT, paper 7, ink 2
    drawSpectrumScreen(con, app.document.memory);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // 256 pixels across from x 32, and 23 character rows of 8 lines, 184 in all, from y 4.
            bool inside = x >= 32 && x < 288 && y >= 4 && y < 188;
            // AAh sets every second pixel beginning with the leftmost, so even offsets show BRIGHT
            // red ink (12) and odd ones BRIGHT white paper (15).
            int expected = inside ? ((x - 32) % 2 == 0 ? 12 : 15) : 0;
            ASSERT_EQ(con.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(ViewerTest, ScreenWaitsForEscOnlyThenReturnsToTextThrough640x480) {
    // Put on the text screen so that the check after Esc can tell a cleared console from an
    // untouched one.
    con.writeAt(5, 5, "main");
    EXPECT_TRUE(runUntilScriptEnds(showScreen, {"a", key::F1, key::ENTER}));
    EXPECT_EQ(con.graphicsMode(), GraphicsMode::Cga320x200);
    EXPECT_EQ(backend.pending(), 0u);

    // Drops the switches of the first run, which was cut off while still in 320x200.
    backend.modes.clear();
    EXPECT_FALSE(runUntilScriptEnds(showScreen, {"x", key::ESC, "q"}));
    EXPECT_EQ(backend.modes, (std::vector<GraphicsMode>{GraphicsMode::Cga320x200, GraphicsMode::Vga640x480,
                                                        GraphicsMode::Text}));
    EXPECT_EQ(backend.pending(), 1u);  // the key after Esc is left alone
    EXPECT_EQ(con.graphicsMode(), GraphicsMode::Text);
    EXPECT_EQ(con.rowText(5, 5, 8), "    ");  // a cleared console; the caller restores its screen
    EXPECT_EQ(con.foreground(), 7);
}

// ---- UDG viewer

TEST_F(ViewerTest, StandardLayoutShowsAToUInRowsOfEightEightAndFive) {
    // P RAMT - UDG is 167 here, the largest distance accepted: 21 graphics of 8 bytes fill FF58h
    // to FFFFh.
    setUdgArea(0xFF58, 0xFFFF);
    app.document.writeByte(0xFF58 + 0, 0x80);           // A, row 0: first pixel
    app.document.writeByte(0xFF58 + 7 * 8 + 7, 0x01);   // H, row 7: last pixel
    app.document.writeByte(0xFF58 + 8 * 8 + 3, 0x18);   // I, row 3: the two middle pixels
    app.document.writeByte(0xFF58 + 20 * 8 + 7, 0xFF);  // U, row 7: all
    ASSERT_TRUE(drawUserGraphics(con, app.document.memory));
    EXPECT_EQ(con.graphicsMode(), GraphicsMode::Vga640x480);

    struct Label {
        char letter;
        int row, column;
    } labels[] = {{'A', 3, 2},   {'B', 3, 12}, {'H', 3, 72}, {'I', 12, 2},
                  {'P', 12, 72}, {'Q', 21, 2}, {'U', 21, 42}};
    for (const auto& l : labels) {
        SCOPED_TRACE(std::string(1, l.letter));
        // The question mark only holds the place of the letter, which the loop below compares
        // separately.
        const char* text = "? = ";
        for (int i = 0; i < 4; ++i) {
            const GraphicsTextCell& t = con.graphicsTextAt(l.row, l.column + i);
            EXPECT_EQ(t.code, i == 0 ? l.letter : text[i]);
            EXPECT_EQ(t.foreground, 10);
            EXPECT_EQ(t.background, 0);
        }
        // Code 0 means that no character was drawn in the cell, so the label is exactly four cells
        // wide.
        EXPECT_EQ(con.graphicsTextAt(l.row, l.column + 4).code, 0);
    }
    EXPECT_EQ(con.graphicsTextAt(21, 52).code, 0);  // no V
    EXPECT_EQ(con.graphicsTextAt(30, 2).code, 0);

    std::vector<PixelCheck> checks = {// The outline.
                                      {0, 0, 15},
                                      {639, 0, 15},
                                      {0, 479, 15},
                                      {639, 479, 15},
                                      {320, 0, 15},
                                      {0, 240, 15},
                                      {1, 1, 0},
                                      {638, 478, 0},
                                      // A at (32, 17): its first square covers x 36-39, y 17-20.
                                      {36, 17, 11},
                                      {39, 20, 11},
                                      {40, 17, 0},
                                      {35, 17, 0},
                                      {36, 21, 0},
                                      // H at (592, 17): column 8 of row 7 is x 624-627, y 45-48.
                                      {624, 45, 11},
                                      {627, 48, 11},
                                      {623, 45, 0},
                                      {628, 45, 0},
                                      // I at (32, 161): columns 4 and 5 of row 3 are x 48-55, y 173-176.
                                      {48, 173, 11},
                                      {55, 176, 11},
                                      {47, 173, 0},
                                      {56, 173, 0},
                                      // U at (352, 305): row 7 is y 333-336, x 356-387.
                                      {356, 333, 11},
                                      {387, 336, 11},
                                      {355, 333, 0},
                                      {388, 333, 0},
                                      {356, 337, 0}};
    for (const auto& k : checks) EXPECT_EQ(con.pixel(k.x, k.y), k.colour) << "at " << k.x << "," << k.y;
}

TEST_F(ViewerTest, UdgAreaOutOfRangeOnlyBeeps) {
    // The cases pin both limits of P RAMT - UDG: 1 and 167 pass, while 0, 168 and a negative
    // distance fail.
    struct Case {
        int udg, pramt;
        bool valid;
    } cases[] = {{0xFF58, 0xFFFF, true},  {0xFF57, 0xFFFF, false}, {0xFFFF, 0xFFFF, false},
                 {0xFFFF, 0xFF58, false}, {0xFF00, 0xFF01, true},  {0x0000, 0x0000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.udg << "-" << c.pramt);
        setUdgArea(c.udg, c.pramt);
        EXPECT_EQ(userGraphicsAreaValid(app.document.memory), c.valid);
        if (c.valid) continue;
        // Mode and text are set up before the record is cleared, so any switch found afterwards
        // was made by the viewer.
        con.setTextMode();
        con.writeAt(10, 10, "keep me");
        backend.modes.clear();
        int beeps = backend.beeps;
        showUserGraphics(app);  // reads no key: an empty script would throw
        EXPECT_EQ(backend.beeps, beeps + 1);
        EXPECT_TRUE(backend.modes.empty());
        EXPECT_EQ(con.graphicsMode(), GraphicsMode::Text);
        EXPECT_EQ(con.rowText(10, 10, 16), "keep me");
    }
}

TEST_F(ViewerTest, LastGraphicReadsPastPRamtAndPastTheEndOfMemory) {
    // 9 bytes: two graphics, the second from FF08h to FF0Fh.
    setUdgArea(0xFF00, 0xFF09);
    // Row 7 of the second graphic, six bytes after P RAMT: a graphic that has begun is drawn
    // whole.
    app.document.writeByte(0xFF0F, 0xFF);
    ASSERT_TRUE(drawUserGraphics(con, app.document.memory));
    EXPECT_EQ(con.graphicsTextAt(3, 12).code, 'B');
    EXPECT_EQ(con.graphicsTextAt(3, 22).code, 0);
    EXPECT_EQ(con.pixel(116, 45), 11);  // B at (112, 17), row 7

    // 11 bytes from FFF4h: the second graphic's rows 4-7 lie beyond FFFFh and read 0.
    setUdgArea(0xFFF4, 0xFFFF);
    // FFFCh is FFF4h + 8, so these four bytes are rows 0-3 of B. Row 3 starts at y 29 and is lit;
    // row 4 starts at y 33 and must be dark.
    for (int a = 0xFFFC; a <= 0xFFFF; ++a) app.document.writeByte(a, 0xFF);
    ASSERT_TRUE(drawUserGraphics(con, app.document.memory));
    EXPECT_EQ(con.pixel(116, 17 + 4 * 3), 11);
    EXPECT_EQ(con.pixel(116, 17 + 4 * 4), 0);
    EXPECT_EQ(con.graphicsTextAt(3, 22).code, 0);
}

TEST_F(ViewerTest, UdgViewerWaitsForEscThenClearsToText) {
    setUdgArea(0xFF58, 0xFFFF);
    EXPECT_TRUE(runUntilScriptEnds(showUserGraphics, {"g", key::F10}));
    EXPECT_EQ(con.graphicsMode(), GraphicsMode::Vga640x480);
    backend.modes.clear();
    EXPECT_FALSE(runUntilScriptEnds(showUserGraphics, {key::ESC}));
    EXPECT_EQ(backend.modes, (std::vector<GraphicsMode>{GraphicsMode::Vga640x480, GraphicsMode::Text}));
    EXPECT_EQ(backend.beeps, 0);
}

// ---- PNG export

// The file's pixels as RGB, read with libpng.
std::vector<Rgb> readPngRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    // libpng requires the version to be set, and the rest of the structure zeroed, before reading
    // begins.
    image.version = PNG_IMAGE_VERSION;
    // Both failure returns leave width and height alone. Callers start them at 0, so their size
    // checks stop the test before the empty vector is indexed.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Must come after the header is read and before the buffer is sized: PNG_IMAGE_SIZE depends on
    // the format, here 3 bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<Rgb> out;
    for (std::size_t i = 0; i + 2 < buffer.size(); i += 3)
        out.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    return out;
}

// The colour a Spectrum shows for colour 0-7 with or without BRIGHT: its primaries at
// D7h, at FFh when BRIGHT.
Rgb spectrumRgb(int colour, bool bright) {
    const std::uint8_t level = bright ? 0xFF : 0xD7;
    // In a Spectrum colour number bit 1 is red, bit 2 green and bit 0 blue. Colour 6 with BRIGHT
    // gives FF, FF, 00; colour 2 without it gives D7, 00, 00.
    return {static_cast<std::uint8_t>(colour & 2 ? level : 0), static_cast<std::uint8_t>(colour & 4 ? level : 0),
            static_cast<std::uint8_t>(colour & 1 ? level : 0)};
}

TEST_F(ViewerTest, ScreenPngIsTheSpectrumScreenInItsOwnColours) {
    for (int a = 0x4000; a < 0x5800; a += 3) app.document.writeByte(a, a & 0xFF);
    // 7 is odd, so any 256 addresses in a row get all 256 attribute values; the three thirds of
    // the screen each see every ink, paper, BRIGHT and FLASH combination, apart from the cells
    // overwritten below.
    for (int a = 0x5800; a < 0x5B00; ++a) app.document.writeByte(a, a * 7 & 0xFF);
    app.document.writeByte(0x5800, 0x70);  // BRIGHT yellow paper: yellow, not brown
    // An empty byte leaves only paper in the top left cell's first line.
    app.document.writeByte(0x4000, 0x00);
    app.document.writeByte(0x5AFF, 0x0F);  // the bottom row's last cell: white ink on blue
    app.document.writeByte(0x57FF, 0xFF);
    // The sides are the border's width and height in picture pixels: 32 and 24 Spectrum pixels
    // times the scale, so 96 and 72 at scale 3. Without a border the picture is the bare 256x192
    // screen, scaled.
    struct Case {
        PngPictureOptions options;
        int width, height, sideX, sideY;
    } cases[] = {
        {{1, std::nullopt}, 256, 192, 0, 0},
        {{2, std::nullopt}, 512, 384, 0, 0},
        {{1, 2}, 320, 240, 32, 24},
        {{3, 5}, 960, 720, 96, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string path = scratch.file("screen.png");
        ASSERT_EQ(writeScreenPng(app.document.memory, path, c.options), "");
        int w = 0, h = 0;
        std::vector<Rgb> rgb = readPngRgb(path, w, h);
        std::filesystem::remove(path);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        const int scale = c.options.scale;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Division rounds towards zero, so at scale 3 with a border x 95 also gives sx 0.
                // That is why the test below compares x and y themselves with the sides.
                const int sx = (x - c.sideX) / scale, sy = (y - c.sideY) / scale;
                // The border is never BRIGHT. The fallback 0 never reaches a comparison, because
                // without a border every pixel lies inside the screen.
                Rgb expected = spectrumRgb(c.options.border.value_or(0), false);
                if (x >= c.sideX && y >= c.sideY && sx < 256 && sy < 192) {
                    // Rebuilds the address from the pixel row: the third goes to bits 11-12, the
                    // line within the character to bits 8-10, the character row within the third
                    // to bits 5-7. Row 65 gives 4000h + 800h + 100h = 4900h.
                    const int byte = app.document.readByte(0x4000 | (sy & 0xC0) << 5 | (sy & 7) << 8 |
                                                           (sy & 0x38) << 2 | sx >> 3);
                    const int attribute = app.document.readByte(0x5800 + 32 * (sy / 8) + sx / 8);
                    // The shift binds tighter than the &, so this picks the bit for sx, with the
                    // leftmost pixel in bit 7.
                    const bool ink = byte & 0x80 >> (sx & 7);
                    // BRIGHT applies to ink and paper alike, and FLASH is left out, so a flashing
                    // cell is expected in its unswapped colours.
                    expected = spectrumRgb(ink ? attribute & 7 : attribute >> 3 & 7, attribute & 0x40);
                }
                ASSERT_EQ(rgb[static_cast<std::size_t>(y * w + x)], expected) << x << "," << y;
            }
        }
    }
}

TEST_F(ViewerTest, UdgPngHoldsTheGridsAndRefusesAnEmptyArea) {
    setUdgArea(0xFF58, 0xFFFF);
    app.document.writeByte(0xFF58, 0x80);
    // Row 4 of A, which covers y 33-36 and so contains the point (36, 34) checked below.
    app.document.writeByte(0xFF58 + 4, 0x80);
    std::string path = scratch.file("udg.png");
    ASSERT_EQ(writeUdgPng(app.document.memory, path), "");
    int w = 0, h = 0;
    std::vector<Rgb> rgb = readPngRgb(path, w, h);
    std::filesystem::remove(path);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto at = [&](int x, int y) { return rgb[static_cast<std::size_t>(y * w + x)]; };
    // This picture uses the console's palette, unlike the screen PNG with its Spectrum colours.
    EXPECT_EQ(at(36, 17), CONSOLE_PALETTE[11]);
    EXPECT_EQ(at(0, 0), CONSOLE_PALETTE[15]);
    // The grid's first column stays visible over the blank after the label.
    EXPECT_EQ(at(36, 34), CONSOLE_PALETTE[11]);
    // The label can only be checked where a font was found; the grids and the outline are checked
    // either way.
    if (pictureFont()) {
        // The label "A" (text row 3, column 2: x 8-15, y 32-47) is drawn in light green.
        int green = 0;
        for (int y = 32; y < 48; ++y)
            for (int x = 8; x < 16; ++x) green += at(x, y) == CONSOLE_PALETTE[10] ? 1 : 0;
        // The letter's shape depends on the font, so a minimum of green pixels is asked for and no
        // exact pattern.
        EXPECT_GT(green, 10);
    }

    // Equal addresses count as an empty area. The export must then return its message and create
    // no file.
    setUdgArea(0xFF00, 0xFF00);
    std::string refused = scratch.file("none.png");
    EXPECT_EQ(writeUdgPng(app.document.memory, refused),
              "no user-defined graphics to draw (UDG FF00, P RAMT FF00)");
    EXPECT_FALSE(std::filesystem::exists(refused));
}

// A pipe named as the picture file (as /dev/stdout may be) receives the picture and stays a
// pipe; it is not replaced by a plain file.
TEST_F(ViewerTest, ScreenPngIntoAPipe) {
    std::string fifo = scratch.file("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // so that the writer's open returns
    ASSERT_GE(reader, 0);
    // Nothing drains the pipe while the writer runs in this same thread, so the whole picture has
    // to fit into the pipe's buffer.
    EXPECT_EQ(writeScreenPng(app.document.memory, fifo), "");
    unsigned char head[8] = {};
    EXPECT_EQ(read(reader, head, sizeof head), 8);
    close(reader);
    // A PNG signature is 8 bytes long and carries the letters PNG from its second byte on.
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ(head[2], 'N');
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove(fifo);
}

TEST_F(ViewerTest, PngWriteFailureGivesTheReason) {
    // An empty string stands for success, so any text at all counts as the reason; its wording is
    // left open.
    EXPECT_NE(writeScreenPng(app.document.memory, "/nonexistent-folder/x.png"), "");
}

}  // namespace
