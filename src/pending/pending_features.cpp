// Stand-ins for screens whose code has not arrived yet: each does nothing.
#include <string>

#include "annotations/annotations.h"
#include "report/report.h"
#include "search/search.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "z80/screens.h"

namespace qelt {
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
namespace qelt {
std::vector<std::string> formatMemoryMap(const AppState&) { return std::vector<std::string>(16); }
std::vector<std::string> formatSystemVariables(const AppState&, int) { return {}; }
std::vector<std::string> formatBasicProgram(const AppState&, bool, bool, int) { return {}; }
std::vector<std::string> formatBasicVariables(const AppState&, int) { return {}; }
std::optional<std::string_view> romRoutineName(std::string_view) { return std::nullopt; }
}  // namespace qelt
