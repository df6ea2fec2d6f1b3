// A trace: a snapshot run on the machine with every counter kept, from its state to a limit,
// and what it gives: the code execution map (the text of the Fuse profiler's maps, which
// SkoolKit's sna2ctl.py --map reads), the summary of the run, and the state it ended in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace qelt {

struct TraceRun {
    std::unique_ptr<RunCounters> counters = std::make_unique<RunCounters>();
    RunLimits limits;
    RunResult result;
    double seconds = 0;  // the run's wall-clock time
    // The machine as the run left it.
    MemoryImage memory;
    Z80Registers registers;
};

// Called at the end of every frame with the machine; false stops the run there.
using TraceProgress = std::function<bool(const Machine&)>;

// Runs the snapshot's state (memory and registers, which stay as they are) on `rom` to the
// limits, the keys of `presses` held in their frames.
TraceRun traceSnapshot(const RomImage& rom, const MemoryImage& memory, const Z80Registers& registers,
                       const RunLimits& limits, const std::vector<KeyPress>& presses = {},
                       const TraceProgress& progress = {});

// A line "0x%04X,%u" for each address where an instruction started, with the count, in
// address order.
std::string executionMapText(const RunCounters& counters);

// What ran, for standard error: frames and T-states, instructions and distinct code
// addresses, bytes read and written, where and why it stopped, and the speed as a multiple
// of real time.
std::vector<std::string> traceSummary(const TraceRun& trace);

// Spectrum time as a multiple of the wall-clock time the run took.
double realTimeMultiple(const TraceRun& trace);

}  // namespace qelt
