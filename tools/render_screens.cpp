// Draws the pictures of the README from the program's own screens: the main screen, the
// BASIC lister over it and the screen viewer, for a snapshot (examples/DEMO.SNA), as PNG
// files. The text screens are the console's cells drawn with the 8x16 console font in the
// sixteen console colours; the screen viewer is its pixel surface, doubled.
//
//   qelt_render_screens SNAPSHOT.SNA FOLDER
//
// writes FOLDER/main-screen.png, FOLDER/basic-lister.png and FOLDER/screen-viewer.png.
// The target qelt_docs_pictures runs it over docs/. Exit status 3: no console font is
// installed to draw the text with.
#include "annotations/description_file.h"
#include <cstdio>
#include <string>

#include "app/main_loop.h"
#include "files/beside_snapshot.h"
#include "screens/main_screen.h"
#include "platform/console.h"
#include "files/files.h"
#include "platform/font.h"
#include "platform/graphics_output.h"
#include "platform/png_file.h"
#include "fixtures/scripted.h"
#include "snapshot/snapshot_io.h"
#include "snapshot/state.h"
#include "spectrum/listings.h"
#include "pictures/spectrum_pictures.h"
#include "screens/spectrum_screens.h"

namespace {

using namespace qelt;

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;

// The 80x25 cells as a 640x400 picture: glyph pixels in the cell's foreground, the others
// in its background.
IndexedPicture textScreen(const Console& con, const CharacterFont& font) {
    IndexedPicture pic;
    pic.width = SCREEN_COLUMNS * CELL_WIDTH;
    pic.height = SCREEN_ROWS * CELL_HEIGHT;
    pic.pixels.assign(static_cast<std::size_t>(pic.width * pic.height), 0);
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const Cell& cell = con.cellAt(row, column);
            for (int y = 0; y < CELL_HEIGHT; ++y) {
                const std::uint8_t bits = font.row(cell.code, y);
                for (int x = 0; x < CELL_WIDTH; ++x) {
                    const bool on = (bits & (0x80 >> x)) != 0;
                    const int px = (column - 1) * CELL_WIDTH + x;
                    const int py = (row - 1) * CELL_HEIGHT + y;
                    pic.pixels[static_cast<std::size_t>(py * pic.width + px)] =
                        on ? cell.foreground : cell.background;
                }
            }
        }
    }
    return pic;
}

bool save(const IndexedPicture& pic, const std::string& path) {
    std::string error;
    std::vector<std::uint8_t> png = encodePng(pic, &error);
    if (png.empty()) {
        std::fprintf(stderr, "qelt_render_screens: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    error = writeFileReplacing(path, png);
    if (!error.empty()) {
        std::fprintf(stderr, "qelt_render_screens: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qelt_render_screens SNAPSHOT.SNA FOLDER\n");
        return 2;
    }
    const std::string snapshot = argv[1];
    const std::string folder = argv[2];
    const CharacterFont* font = pictureFont();
    if (!font) {
        std::fprintf(stderr, "qelt_render_screens: no 8x16 console font in /usr/share/consolefonts\n");
        return 3;
    }

    ScriptedBackend backend;
    Console con(backend);
    AppState app(con);
    app.mainKeys = mainKeys();
    app.document.snapshot.snapshotFileName = snapshot;
    LoadResult loaded = loadFromSnapshot(app.document.memory, app.document.snapshot);
    if (loaded.outcome != LoadOutcome::Loaded) {
        std::fprintf(stderr, "qelt_render_screens: %s: %s\n", snapshot.c_str(),
                     loaded.error.empty() ? "not a 48K snapshot" : loaded.error.c_str());
        return 1;
    }
    // The labels of the demo's description file show on the main screen, as in the program.
    loadDescriptionFile(app.document.annotations, descriptionFileName(snapshot));

    // The main screen at the machine code above RAMTOP, where the ROM calls are.
    app.browser.topAddress = app.document.readWord(23730) + 1;
    drawMainFrame(app);
    renderPage(app);
    bool ok = save(textScreen(con, *font), folder + "/main-screen.png");

    // Key B: the lister draws over the main screen and waits for its first key.
    con.saveScreen();
    try {
        showBasicProgram(app);
    } catch (const ScriptEnded&) {
    }
    ok = save(textScreen(con, *font), folder + "/basic-lister.png") && ok;
    con.restoreScreen();

    // Key X: the Spectrum screen on the 320x200 surface, shown at twice its size.
    drawSpectrumScreen(con, app.document.memory);
    ok = save(scalePicture(composeGraphicsScreen(con, font), PictureScale{2, 1}),
              folder + "/screen-viewer.png") &&
         ok;
    return ok ? 0 : 1;
}
