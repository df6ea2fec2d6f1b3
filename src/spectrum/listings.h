// Line builders and screens for the Spectrum's own structures: system variables, memory
// map, BASIC program and BASIC variables. The screens show the lines in lists; the report
// writes the same lines at a wider width.
#pragma once

#include <string>
#include <vector>

#include "snapshot/state.h"

namespace qelt {

// System variables, table order, wrapped to `wrap` characters (40 on screen, 78 in the report).
std::vector<std::string> formatSystemVariables(const AppState& app, int wrap);
void showSystemVariables(AppState& app);

// The sixteen lines of the memory map.
std::vector<std::string> formatMemoryMap(const AppState& app);
void showMemoryMap(AppState& app);

// The BASIC program from PROG to VARS - 1; lines split at `lineWidth` (38 on screen, 78 in
// the report).
std::vector<std::string> formatBasicProgram(const AppState& app, bool showCodes, bool formatLines,
                                            int lineWidth);
void showBasicProgram(AppState& app);

// The variables area, wrapped to `wrap` characters (40 on screen, 78 in the report).
std::vector<std::string> formatBasicVariables(const AppState& app, int wrap);
void showBasicVariables(AppState& app);

// Pictures: the UDGs (key G) and the Spectrum screen (key X).
void showUserGraphics(AppState& app);
void showScreen(AppState& app);

}  // namespace qelt
