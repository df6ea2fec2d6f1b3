// Stand-ins for screens whose code has not arrived yet: each does nothing.
#include <string>

#include "annotations/annotations.h"
#include "report/report.h"
#include "search/search.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "z80/screens.h"

namespace qelt {
void showOutputOptions(AppState&) {}
void showSystemVariables(AppState&) {}
void showBasicProgram(AppState&) {}
void showMemoryMap(AppState&) {}
void showBasicVariables(AppState&) {}
void showUserGraphics(AppState&) {}
void showScreen(AppState&) {}
void annotationEditor(AppState&) {}
void showExpandedView(AppState&) {}
void opcodeLookup(Console&) {}
}  // namespace qelt
