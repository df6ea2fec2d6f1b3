// The output options screen of key O.
#pragma once

#include "screens/app_state.h"

namespace qelt {

// Key O: the options panel over the key help; F10 writes the report beside the snapshot,
// Esc leaves. A report that cannot be written is reported in a message box.
void showOutputOptions(AppState& app);

}  // namespace qelt
