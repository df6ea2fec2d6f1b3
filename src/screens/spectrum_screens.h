// The screens of the Spectrum's own structures: lists of the system variables, the memory
// map, the BASIC program and its variables, and the two pictures.
#pragma once

#include "screens/app_state.h"

namespace qelt {

void showSystemVariables(AppState& app);
void showMemoryMap(AppState& app);
void showBasicProgram(AppState& app);
void showBasicVariables(AppState& app);

// Pictures: the UDGs (key G) and the Spectrum screen (key X).
void showUserGraphics(AppState& app);
void showScreen(AppState& app);

}  // namespace qelt
