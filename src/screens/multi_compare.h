// The multi-compare of key C: where this snapshot and others hold the same bytes.
#pragma once

#include "screens/app_state.h"

namespace qelt {

void multiCompareScreen(AppState& app);

}  // namespace qelt
