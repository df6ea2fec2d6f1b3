// Search, poke and multi-compare: screens that work over the main screen.
#pragma once

#include "screens/app_state.h"

namespace qelt {

void searchScreen(AppState& app);
void pokeEditor(AppState& app);
void multiCompareScreen(AppState& app);

}  // namespace qelt
