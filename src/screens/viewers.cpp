// The picture viewers: the user-defined graphics (key G) and the Spectrum screen (key X).
#include "screens/spectrum_screens.h"

#include <algorithm>

#include "pictures/spectrum_pictures.h"
#include "platform/keys.h"

namespace qelt {

namespace {

// Other keys are read and dropped, so the picture stays up until Esc.
void waitForEsc(Console& con) {
    while (con.waitKey() != key::ESC) {
    }
}

}  // namespace

// Builds the view of one full-size window on the picture. The position asked for may lie outside
// the picture: it is pulled back to the nearest window that fits, and the caller reads the result
// from left and top.
CellPictureView fullScreenView(CellPictureView::Kind kind, int left, int top) {
    CellPictureView v;
    v.kind = kind;
    v.pictureLeft = 32;
    v.pictureTop = 4;
    v.pictureWidth = 256;
    v.pictureHeight = SPECTRUM_PIXEL_ROWS;
    // Whole windows of the 80x24 cells above the key help: 2x2 in braille, 4x4 in half blocks.
    const bool braille = kind == CellPictureView::Kind::Braille;
    // A braille cell holds 2 by 4 pixels and a half-block cell 1 by 2, so the windows are 160 by
    // 96 and 80 by 48. In braille, left can therefore go no further than 256 - 160 = 96.
    const int windowWidth = 80 * (braille ? 2 : 1), windowHeight = 24 * (braille ? 4 : 2);
    v.left = std::clamp(left, 0, v.pictureWidth - windowWidth);
    v.top = std::clamp(top, 0, v.pictureHeight - windowHeight);
    v.hint = braille ? "Full size in braille.   Arrows: move   Enter: half blocks   Esc: back"
                     : "Full size in half blocks.   Arrows: move   Enter: whole screen   Esc: back";
    return v;
}

void showUserGraphics(AppState& app) {
    Console& con = app.console;
    const bool drawn = con.picturesInCells() ? drawUserGraphicsInCells(con, app.document.memory)
                                             : drawUserGraphics(con, app.document.memory);
    // When neither way of drawing succeeds there is no picture to wait on, so the beep is the
    // whole answer.
    if (!drawn) {
        con.beep();
        return;
    }
    waitForEsc(con);
    con.setTextMode();
}

void showScreen(AppState& app) {
    Console& con = app.console;
    // Without pictures in cells there is one picture and no views to move between, so Esc is the
    // only key that counts.
    if (!con.picturesInCells()) {
        drawSpectrumScreen(con, app.document.memory);
        waitForEsc(con);
    } else {
        // The whole picture, then full-size views that the arrow keys move over.
        using Kind = CellPictureView::Kind;
        Kind kind = Kind::Fit;
        int left = 0, top = 0;
        for (;;) {
            if (kind == Kind::Fit) {
                drawSpectrumScreen(con, app.document.memory);
                CellPictureView whole;
                whole.hint = "The whole screen.   Enter: full size in braille   Esc: back";
                con.setCellPictureView(whole);
            } else {
                // Drawn again only on coming from the whole screen; a move, or the change from
                // braille to half blocks, just sets another view on the same picture.
                if (con.cellPictureView().kind == Kind::Fit)
                    drawSpectrumScreen(con, app.document.memory, true);
                CellPictureView v = fullScreenView(kind, left, top);
                // The corrected position is kept, or presses against an edge would add up: Right
                // in braille goes from 0 to 160, back to 96, and one Left then returns to 0.
                left = v.left;
                top = v.top;
                con.setCellPictureView(v);
            }
            const Key k = con.waitKey();
            if (k == key::ESC) break;
            // One press moves by a whole window, so these steps must match the window sizes in
            // fullScreenView.
            const int stepX = kind == Kind::Braille ? 160 : 80, stepY = kind == Kind::Braille ? 96 : 48;
            if (k == key::ENTER) {
                // The position outlasts the change of kind, so half blocks open at the corner
                // where braille stood.
                kind = kind == Kind::Fit       ? Kind::Braille
                       : kind == Kind::Braille ? Kind::HalfBlocks
                                               : Kind::Fit;
            } else if (kind != Kind::Fit) {
                if (k == key::LEFT) left -= stepX;
                if (k == key::RIGHT) left += stepX;
                if (k == key::UP) top -= stepY;
                if (k == key::DOWN) top += stepY;
            }
        }
    }
    con.setGraphicsMode(GraphicsMode::Vga640x480);
    con.setTextMode();
}

}  // namespace qelt
