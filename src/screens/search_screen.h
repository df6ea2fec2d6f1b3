// The search of key S: bytes, numbers or text found in memory, over the main screen.
#pragma once

#include "screens/app_state.h"

namespace qelt {

void searchScreen(AppState& app);

}  // namespace qelt
