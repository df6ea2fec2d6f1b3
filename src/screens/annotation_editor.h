// The annotation editor of key D.
#pragma once

#include "screens/app_state.h"

namespace qelt {

// The editor screen of key D; returns on Esc. On return the screen, and the console's saved
// copy, are as they were on entry, so the caller's own save and restore around the call keep
// working although the editor saves and restores the screen itself.
void annotationEditor(AppState& app);

}  // namespace qelt
