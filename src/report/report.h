// The output options screen and the disassembly report.
#pragma once

#include "snapshot/state.h"

namespace qelt {

// Key O: the options panel; F10 writes the report beside the snapshot.
void showOutputOptions(AppState& app);

}  // namespace qelt
