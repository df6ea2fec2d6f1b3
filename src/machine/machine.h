// A 48K Spectrum on libz80ex: the ROM image and 48 KiB of RAM, the frame of 69,888 T-states
// with the maskable interrupt at its start, port FEh (keyboard, EAR, border), and what a run
// counts. It runs a copy of a snapshot's state and never touches the snapshot.
//
// What it leaves out: memory contention and the floating bus (every access takes the
// time the Z80 alone gives it; ports nothing answers read FFh), the screen, the beeper and
// MIC output, and every device beyond the keyboard and the EAR input.
//
// Driving it, as the trace and the tape loader do:
//
//     Machine m(rom);
//     m.load(memory, registers);              // a snapshot's state
//     m.setCounters(&counters);               // optional: count every access
//     m.setEarInput([&](std::uint64_t t) { return tape.level(t); });   // optional
//     m.setTrap(0x0556, [&](Machine& m) { ...; return TrapAction::Resume; });   // optional
//     RunHooks hooks;
//     hooks.frameStart = [&](Machine& m) { holdKeysOfFrame(m.keyboard(), presses, m.frame()); };
//     hooks.frameEnd = [&](const Machine&) { return !stopRequested; };
//     RunResult r = m.run({.frames = 500}, hooks);
//     writeFileReplacing(path, machineSnapshot(m));   // the state as a .Z80 version 3
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/counters.h"
#include "machine/keyboard.h"
#include "machine/rom.h"
#include "snapshot/memory.h"
#include "snapshot/registers.h"

namespace qelt {

inline constexpr std::uint32_t FRAME_TSTATES = 69888;
// How long the ULA holds the interrupt line at the start of a frame: an interrupt that
// cannot be taken at once (after EI, inside a prefix chain) is taken while it lasts.
inline constexpr std::uint32_t INTERRUPT_TSTATES = 32;
// Spectrum time: 50 frames a second (3.5 MHz).
inline constexpr double FRAMES_PER_SECOND = 3500000.0 / FRAME_TSTATES;

struct RunLimits {
    std::uint64_t frames = 500;             // stop at the end of this many frames from now
    std::optional<std::uint64_t> tstates = std::nullopt;  // stop once this many T-states have passed
    std::optional<std::uint16_t> until = std::nullopt;    // stop when PC gets to this address
};

enum class StopReason {
    Frames,                   // the frames of the limits have run
    TStates,                  // the T-states of the limits have passed
    Reached,                  // PC got to `until`
    HaltedWithInterruptsOff,  // HALT with IFF1 off: nothing can wake the machine
    Stopped,                  // frameEnd said so: the user stopped it
    Trapped,                  // a trap said so
};

struct RunResult {
    StopReason reason = StopReason::Frames;
    std::uint16_t pc = 0;            // where it stopped: the next instruction (the HALT when halted)
    std::uint64_t tstates = 0;       // T-states this run took
    std::uint64_t frames = 0;        // frame ends this run passed
    std::uint64_t instructions = 0;  // instructions started in this run (a HALT once)
};

// "stopped at 8123 after 500 frames", "halted with interrupts off at 8003", ...
std::string stopReasonText(const RunResult& result, const RunLimits& limits);

class Machine;

// What a trap at an address does: run the instruction there as if there were no trap,
// go on from the state the trap left (its registers, PC included, and memory), or stop.
enum class TrapAction { Execute, Resume, Stop };
using Trap = std::function<TrapAction(Machine&)>;

struct RunHooks {
    // Before each frame's interrupt, with frame() the number of that frame (the keys it holds).
    std::function<void(Machine&)> frameStart;
    // After each frame's end; false stops the run (StopReason::Stopped). Also where progress
    // is shown and a stop key read.
    std::function<bool(const Machine&)> frameEnd;
};

class Machine {
public:
    // Throws std::runtime_error when libz80ex cannot be loaded (loadRomImage says so first).
    explicit Machine(const RomImage& rom);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The RAM and registers of a snapshot; time starts at frame 0, at the record's T-state
    // within the frame (0 when it has none). A .SNA's PC popped from a stack in the ROM is
    // popped again from the ROM image.
    void load(const MemoryImage& ram, const Z80Registers& registers);

    // The registers now, with the T-state within the frame; setRegisters takes every one but
    // the T-states.
    Z80Registers registers() const;
    void setRegisters(const Z80Registers& registers);

    std::uint8_t peek(std::uint16_t address) const;
    void poke(std::uint16_t address, std::uint8_t value);  // the ROM stays as it is
    MemoryImage ram() const;
    const RomImage& rom() const { return rom_; }
    std::uint8_t border() const;

    std::uint64_t tstates() const;      // since load
    std::uint64_t frame() const;        // the frame running now, counted from 0 at load
    std::uint32_t frameTState() const;  // within it

    KeyboardMatrix& keyboard();
    // The EAR input's level (bit 6 of port FEh) at a T-state since load. Without one the
    // bit reads as an issue 3 machine gives it with nothing plugged in: the EAR output
    // (bit 4) last written to port FEh.
    using EarInput = std::function<bool(std::uint64_t tstate)>;
    void setEarInput(EarInput input);

    // Called before the instruction at `address` runs (whenever PC gets there).
    void setTrap(std::uint16_t address, Trap trap);
    void clearTrap(std::uint16_t address);

    // Where the run counts (nullptr: nowhere, which runs faster). The counters are added
    // to, never cleared.
    void setCounters(RunCounters* counters);

    // Runs until a limit, a trap or frameEnd stops it.
    RunResult run(const RunLimits& limits, const RunHooks& hooks = {});

    struct Bus;

private:
    RomImage rom_;
    std::unique_ptr<Bus> bus_;
};

// The bytes the Z80 fetches for the instruction that `bytes` begin with, prefixes and
// operands included, as the machine follows its fetches; 0 when `bytes` end before it does.
// A chain of index prefixes is one instruction.
int fetchedLength(std::span<const std::uint8_t> bytes);

// The machine as it stands, as a 48K .Z80 version 3 file.
std::vector<std::uint8_t> machineSnapshot(const Machine& machine);

}  // namespace qelt
