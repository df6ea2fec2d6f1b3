// Following addresses from the main screen, going back, and the cross-reference list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "machine/counters.h"
#include "screens/main_screen.h"
#include "z80/references.h"

namespace qelt {

// Key I: full decoding on or off; the help panel and the page follow.
Redraw toggleFullDecoding(AppState& app);

// Enter: the page starts at the address the top row uses (the instruction's target or
// address operand; in Hex and Dump views the little-endian word at the top address), and
// the place left is remembered. A ROM address beeps and names the routine in the note rows
// of the help panel (the next key clears them); no address only beeps.
Redraw followTopRow(AppState& app);

// The page moved to `address` as a follow moves it (Backspace comes back); a ROM address
// beeps and names the routine in the note rows of the help panel instead. Returns what is to
// be drawn again.
Redraw goToAddress(AppState& app, std::int32_t address);

// Backspace: back to the place the last follow left (address and view mode), or a beep.
Redraw goBack(AppState& app);

// The rows of the cross-reference list of `target`: a heading, then one row per reference
// with its address, instruction, kind, in full decoding the instruction it lies inside (if
// any) and, inside a data description's range, that description. Every row fits the wide
// list's 76 cells.
std::vector<std::string> referenceRows(const AppState& app, std::int32_t target,
                                       const std::vector<CrossReference>& references);

// The rows the run-time references of a trace add to the list: one per instruction (or the
// interrupt) that read or wrote `target`, or jumped, called or returned to it, with its
// instruction, "ran: " and the kind, and how often.
std::vector<std::string> runtimeReferenceRows(const AppState& app, const std::vector<RuntimeReference>& references);

// Key R: asks for an address (Enter alone takes the top row's) and lists what refers to it,
// and, while a trace is shown, what referred to it as the trace ran; Enter on a row goes
// there as a follow does. No reference: a message box says so.
Redraw crossReferences(AppState& app);

}  // namespace qelt
