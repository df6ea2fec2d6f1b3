// The pictures of a real snapshot: PROG.Z80 was left by a BASIC program that set BORDER 1,
// PAPER 6, INK 2, printed a line of text, the UDG "a" (redefined as a diamond) in INK 1,
// the word FLASH with FLASH 1 at 5,5, and drew a diagonal from PLOT 0,0 with DRAW 255,175.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "fixtures/scratch_dir.h"
#include "platform/palette.h"
#include "fixtures/scripted.h"
#include "snapshot/snapshot_io.h"
#include "pictures/spectrum_pictures.h"
#include "screens/app_state.h"

using namespace qelt;
namespace fs = std::filesystem;

namespace {

struct ProgPictures : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};

    void SetUp() override {
        fs::path file = fs::path(QELT_CORPUS_DIR) / "PROG.Z80";
        if (!fs::exists(file)) GTEST_SKIP() << "no corpus at " << QELT_CORPUS_DIR;
        app.document.snapshot.snapshotFileName = file.string();
        app.document.snapshot.snapshotExtension = ".Z80";
        ASSERT_EQ(loadFromSnapshot(app.document.memory, app.document.snapshot).outcome, LoadOutcome::Loaded);
    }

    // The PNG read back as palette colour numbers (-1 for a colour not in the palette).
    std::vector<int> readPng(const std::string& path, int& w, int& h) {
        std::vector<int> out;
        for (const Rgb& rgb : readPng(path, w, h, CONSOLE_PALETTE)) {
            int index = -1;
            for (int k = 0; k < 16; ++k)
                if (CONSOLE_PALETTE[static_cast<std::size_t>(k)] == rgb) index = k;
            out.push_back(index);
        }
        return out;
    }
    std::vector<Rgb> readPng(const std::string& path, int& w, int& h, const std::array<Rgb, 16>&) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return {};
        w = static_cast<int>(image.width);
        h = static_cast<int>(image.height);
        std::vector<Rgb> out;
        for (std::size_t i = 0; i + 2 < buf.size(); i += 3) out.push_back({buf[i], buf[i + 1], buf[i + 2]});
        return out;
    }

    std::string tempPng(const char* name) { return scratch.file(name); }
    fx::ScratchDir scratch;
};

TEST_F(ProgPictures, ScreenPngShowsTheProgramsDrawingInTheSpectrumsColours) {
    // The whole screen in the Spectrum's colours, then with its blue border (BORDER 1).
    std::string path = tempPng("screen.png");
    ASSERT_EQ(writeScreenPng(app.document.memory, path), "");
    int w = 0, h = 0;
    std::vector<Rgb> png = readPng(path, w, h, SPECTRUM_PALETTE);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 192);
    ASSERT_EQ(writeScreenPng(app.document.memory, path, {2, 1}), "");
    int bw = 0, bh = 0;
    std::vector<Rgb> bordered = readPng(path, bw, bh, SPECTRUM_PALETTE);
    fs::remove(path);
    ASSERT_EQ(bw, 640);
    ASSERT_EQ(bh, 480);
    const Rgb yellow{0xD7, 0xD7, 0}, red{0xD7, 0, 0}, blue{0, 0, 0xD7};
    EXPECT_EQ(png[150 * 256 + 128], yellow);
    EXPECT_EQ(bordered[0], blue);
    EXPECT_EQ(bordered[479 * 640 + 639], blue);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(bordered[static_cast<std::size_t>((48 + 2 * y + 1) * 640 + 64 + 2 * x)],
                      png[static_cast<std::size_t>(y * 256 + x)]);
    // The diagonal runs from the bottom left of the drawing area to its top right.
    EXPECT_EQ(png[175 * 256], red);
    EXPECT_EQ(png[255], red);

    drawSpectrumScreen(con, app.document.memory);
    // Red ink (4) on yellow paper (brown, 6); the border is not drawn.
    EXPECT_EQ(con.pixel(32 + 128, 4 + 150), 6);
    EXPECT_EQ(con.pixel(10, 100), 0);
    // The diagonal from the bottom left (Spectrum 0,0 is screen row 175) to the top right.
    EXPECT_EQ(con.pixel(32, 4 + 175), 4);
    EXPECT_EQ(con.pixel(32 + 255, 4), 4);
    for (int x = 0; x < 256; ++x) {
        int y = 175 - static_cast<int>(std::lround(x * 175.0 / 255.0));
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy) found = found || con.pixel(32 + x, 4 + y + dy) == 4;
        EXPECT_TRUE(found) << "no line near " << x << "," << y;
    }
    // "FLASH" at 5,5 carries the FLASH bit but shows steady blue ink on the paper.
    EXPECT_TRUE(app.document.readByte(0x5800 + 5 * 32 + 5) & 0x80);
    int ink = 0;
    for (int y = 40; y < 48; ++y)
        for (int x = 40; x < 80; ++x) {
            int c = con.pixel(32 + x, 4 + y);
            EXPECT_TRUE(c == 1 || c == 6) << x << "," << y;
            ink += c == 1 ? 1 : 0;
        }
    EXPECT_GT(ink, 20);
}

TEST_F(ProgPictures, UdgPngShowsTheRedefinedA) {
    std::string path = tempPng("udg.png");
    ASSERT_EQ(writeUdgPng(app.document.memory, path), "");
    int w = 0, h = 0;
    std::vector<int> png = readPng(path, w, h);
    fs::remove(path);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // DATA 24,60,126,255,255,126,60,24: row r, column c is the square at (36 + 4 (c - 1), 17 + 4 r).
    const int rows[8] = {24, 60, 126, 255, 255, 126, 60, 24};
    for (int r = 0; r < 8; ++r)
        for (int c = 1; c <= 8; ++c) {
            int expected = (rows[r] & (0x100 >> c)) ? 11 : 0;
            EXPECT_EQ(png[static_cast<std::size_t>((17 + 4 * r + 1) * w + 32 + 4 * c + 1)], expected)
                << r << "," << c;
        }
}

}  // namespace
