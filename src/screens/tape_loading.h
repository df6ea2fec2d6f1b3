// A tape loaded from the browser: the machine runs under a wait box that names the tape and
// shows how far it has got (the block playing and the share of the tape played); Esc stops it.
#pragma once

#include <optional>
#include <string>

#include "machine/rom.h"
#include "machine/tape.h"
#include "machine/tape_load.h"
#include "platform/console.h"

namespace qelt {

// nullopt when Esc stopped it. The box stays on the screen; the caller redraws.
std::optional<TapeLoadResult> loadTapeOnScreen(Console& console, Tape& tape, const RomImage& rom,
                                               const std::string& file);

}  // namespace qelt
