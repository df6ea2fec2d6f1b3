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
void showSystemVariables(AppState&) {}
void showBasicProgram(AppState&) {}
void showMemoryMap(AppState&) {}
void showBasicVariables(AppState&) {}
void showUserGraphics(AppState&) {}
void showScreen(AppState&) {}
void hexDecConverter(Console&) {}
void annotationEditor(AppState&) {}
std::string pickFile(Console&, const std::string&, const std::string&) { return "ESC"; }
void inputField(Console& con, std::string& text, int, int, int, int, bool, bool, bool, int, int) {
    for (;;) {
        std::string k = con.waitKey();
        if (k == "\r") return;
        if (k.size() == 1) text += k;
    }
}
}  // namespace qelt
namespace qelt {
void drawScrollBar(Console&, int, int, int, int, int, int) {}
}
namespace qelt {
std::vector<std::string> formatMemoryMap(const AppState&) { return std::vector<std::string>(16); }
std::vector<std::string> formatSystemVariables(const AppState&, int) { return {}; }
std::vector<std::string> formatBasicProgram(const AppState&, bool, bool, int) { return {}; }
std::vector<std::string> formatBasicVariables(const AppState&, int) { return {}; }
}  // namespace qelt
