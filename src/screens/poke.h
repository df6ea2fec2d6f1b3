// The poke editor of key P: bytes typed into memory over the main screen.
#pragma once

#include "screens/app_state.h"

namespace qelt {

void pokeEditor(AppState& app);

}  // namespace qelt
