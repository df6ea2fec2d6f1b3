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
#include "tui/lists.h"
#include "z80/screens.h"

namespace qelt {
void showUserGraphics(AppState&) {}
void showScreen(AppState&) {}
void hexDecConverter(Console&) {}
void showList(Console&, std::vector<std::string>&) {}
void annotationEditor(AppState&) {}
void showExpandedView(AppState&) {}
void opcodeLookup(Console&) {}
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
std::optional<std::string_view> romRoutineName(std::string_view) { return std::nullopt; }
}  // namespace qelt
