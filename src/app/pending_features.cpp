// Stand-ins for screens whose code has not arrived yet: each does nothing.
#include <string>

#include "annotations/annotations.h"
#include "report/report.h"
#include "search/search.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "tui/file_picker.h"
#include "tui/hex_dec.h"
#include "tui/input_field.h"
#include "z80/screens.h"

namespace qelt {
void showOutputOptions(AppState&) {}
void showSystemVariables(AppState&) {}
void showBasicProgram(AppState&) {}
void showMemoryMap(AppState&) {}
void showBasicVariables(AppState&) {}
void showUserGraphics(AppState&) {}
void showScreen(AppState&) {}
void hexDecConverter(Console&) {}
void annotationEditor(AppState&) {}
// The last three characters become "dsc" and the dot stays: "GAME.SNA" gives "GAME.dsc". A name
// shorter than three characters comes back unchanged, since the subtraction would wrap below zero.
std::string descriptionFileName(const std::string& s) { return s.size() >= 3 ? s.substr(0, s.size() - 3) + "dsc" : s; }
std::string loadDescriptionFile(AnnotationTables& t, const std::string&) {
    // Annotations of the snapshot loaded before must not carry over to the next one. The empty
    // string returned tells loadSequence there is no problem to show.
    t.clear();
    return "";
}
std::string saveDescriptionFile(const AnnotationTables&, const std::string&) { return ""; }
std::string pickFile(Console&, const std::string&, const std::string&) { return "ESC"; }
void inputField(Console& con, std::string& text, int, int, int, int, bool, bool, bool, int, int) {
    for (;;) {
        std::string k = con.waitKey();
        if (k == "\r") return;
        // Keys that arrive as several bytes are dropped; only single bytes join the text, until
        // Enter ends the loop.
        if (k.size() == 1) text += k;
    }
}
// Failed makes loadSequence show "not yet" in a box and report the file as refused.
LoadResult loadFromSnapshot(AppState&) { return {LoadOutcome::Failed, "not yet"}; }
std::string saveSnapshot(AppState&) { return "not yet"; }
}  // namespace qelt
namespace qelt {
void drawScrollBar(Console&, int, int, int, int, int, int) {}
}
