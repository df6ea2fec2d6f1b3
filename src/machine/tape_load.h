// A tape loaded as a person loads it on a 48K Spectrum: the machine starts from its reset,
// and once the ROM waits for a key LOAD "" and ENTER are typed and the tape plays, every
// edge on EAR at its T-state, so that the ROM's loader and a program's own loaders read it as
// they would. When the ROM's LD-BYTES starts on a standard block, the block is put in place
// at once with the registers the ROM would leave, and the tape moves on past it. Loading ends
// one second after the tape has played out (or stopped for good), at an address, at a frame
// bound, or when the caller says stop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/keyboard.h"
#include "machine/rom.h"
#include "machine/rom_loader.h"
#include "machine/tape.h"
#include "snapshot/memory.h"
#include "snapshot/registers.h"

namespace qelt {

struct TapeLoadOptions {
    // The most frames from the reset; by default the time the tape plays, the typing and
    // a minute more.
    std::optional<std::uint64_t> frames;
    // Stop when PC gets here, once LOAD "" has been typed.
    std::optional<std::uint16_t> until;
    // Keys held as --press holds them, frames counted from the reset.
    std::vector<KeyPress> presses;
    // Standard blocks taken whole when the ROM's LD-BYTES starts on them; off, the ROM reads
    // every edge too.
    bool romBlocksAtOnce = true;
};

// How the tape's blocks went.
struct TapeBlockLoad {
    int block = 0;        // its index on the tape
    bool atOnce = false;  // put in place at once, or read by the ROM edge by edge
    bool verify = false;  // compared with memory instead of loaded
    RomLoadOutcome outcome = RomLoadOutcome::Loaded;
    std::uint16_t start = 0;  // where the ROM put its data
    std::size_t stored = 0;   // how many bytes of it
    std::uint64_t frame = 0;  // when
};

enum class TapeLoadEnd {
    PlayedOut,  // one second after the tape played out or stopped for good
    Until,      // PC got to the address
    Frames,     // the frame bound
    Halted,     // HALT with interrupts off
    Stopped,    // the caller said stop: nothing to keep
};

struct TapeLoadProgress {
    int block = 0;  // the block playing, from 0
    int blocks = 0;
    double played = 0;  // the share of the tape's time
    std::uint64_t frame = 0;
    std::uint64_t frames = 0;  // the bound
};

struct TapeLoadResult {
    TapeLoadEnd end = TapeLoadEnd::Frames;
    std::uint64_t frames = 0;             // frames since the reset
    std::uint64_t tapeStartFrame = 0;     // the frame the tape started to play (ENTER typed)
    std::vector<TapeBlockLoad> romLoads;  // what the ROM's LD-BYTES did, in order
    MemoryImage memory;
    Z80Registers registers;              // where the program was when loading ended
    std::vector<std::uint8_t> snapshot;  // the machine as a 48K .Z80 version 3 (none when Stopped)
    // What could not be done, one sentence each.
    std::vector<std::string> notes;
};

// "block 3 of 6, 42% played": the progress line's words.
std::string tapeProgressText(const TapeLoadProgress& progress);

// Called at the end of every frame; false stops the loading (TapeLoadEnd::Stopped).
using TapeLoadProgressFunction = std::function<bool(const TapeLoadProgress&)>;

TapeLoadResult loadTape(Tape& tape, const RomImage& rom, const TapeLoadOptions& options,
                        const TapeLoadProgressFunction& progress = {});

// What loading did, a line each: every block (what it is, and what the ROM did with it, or
// whether the tape played it), then where loading ended and where the program was.
//   block 2 of 4: standard, 46 bytes: the ROM put 44 bytes at 5CCBh at once
std::vector<std::string> tapeLoadReport(const Tape& tape, const TapeLoadResult& result);

// Messages of TapeLoadResult::notes that the program says as they are.
inline constexpr const char* TAPE_ENDED_WHILE_LOADING =
    "the tape ended while the loader still waited for data";
inline constexpr const char* TAPE_FOR_128K = "a 128K tape: this machine is a 48K Spectrum";

}  // namespace qelt
