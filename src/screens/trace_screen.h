// The machine from the browser: key T runs a trace of the snapshot (on a copy of its memory
// and registers) and marks what ran; key K shows the registers; the annotation editor
// proposes descriptions from the trace.
#pragma once

#include "screens/app_state.h"
#include "screens/main_screen.h"

namespace qelt {

// How many frames key T runs: ten seconds of the Spectrum's time.
inline constexpr std::uint64_t BROWSER_TRACE_FRAMES = 500;

// Key T. Without a trace: runs one under a wait box that shows its progress (Esc stops it,
// keeping what ran), then marks the rows that ran, notes what ran and why it stopped, and
// shows the trace in the key help. With one: the marks go.
Redraw toggleTrace(AppState& app);

// Key K: the registers in the left pane; Enter puts PC at the top of the page (as a follow
// does), Esc leaves.
Redraw registersScreen(AppState& app);

// The annotation editor's T: the descriptions the trace proposes, in a list with Y (add them)
// and N (leave them); true when they were added. No trace, or nothing to propose: a message
// box says so.
bool proposeFromTrace(AppState& app);

}  // namespace qelt
