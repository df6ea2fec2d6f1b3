// The expanded view of key E: one page of disassembly with ROM routine names.
#pragma once

#include "screens/app_state.h"

namespace qelt {

// Key E: one page of disassembly from topAddress with ROM routine names.
void showExpandedView(AppState& app);

}  // namespace qelt
