/*
 * Runs a snapshot on the emulated machine and turns what was counted into text. traceSnapshot
 * fills a TraceRun, and the other functions only read one, or its counters, so they make sense
 * once a run has ended. The TraceRun owns the counters on the heap, and the machine is lent a
 * plain pointer to them.
 */
#include "machine/trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qelt {

TraceRun traceSnapshot(const RomImage& rom, const MemoryImage& memory, const Z80Registers& registers,
                       const RunLimits& limits, const std::vector<KeyPress>& presses,
                       const TraceProgress& progress) {
    TraceRun trace;
    trace.limits = limits;
    Machine m(rom);
    m.load(memory, registers);
    // Must come before the run, or nothing would be counted. The trace is declared before the
    // machine, so the counters outlive the object that points to them.
    m.setCounters(trace.counters.get());
    RunHooks hooks;
    if (!presses.empty())
        hooks.frameStart = [&presses](Machine& machine) {
            holdKeysOfFrame(machine.keyboard(), presses, machine.frame());
        };
    if (progress) hooks.frameEnd = progress;
    // Only the run is timed, not the loading or the copying out; steady_clock does not jump when
    // the system time is changed.
    const auto start = std::chrono::steady_clock::now();
    trace.result = m.run(limits, hooks);
    trace.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    trace.memory = m.ram();
    trace.registers = m.registers();
    return trace;
}

std::string executionMapText(const RunCounters& counters) {
    std::string out;
    char line[32];
    for (std::size_t a = 0; a < counters.executed.size(); ++a) {
        if (!counters.executed[a]) continue;
        // The longest line for a 16-bit address and a 32-bit count, 0xFFFF,4294967295 and a
        // newline, is 18 characters plus the closing null, so it fits.
        const int n = std::snprintf(line, sizeof line, "0x%04X,%u\n", static_cast<unsigned>(a), counters.executed[a]);
        out.append(line, static_cast<std::size_t>(n));
    }
    return out;
}

double realTimeMultiple(const TraceRun& trace) {
    const double spectrumSeconds = static_cast<double>(trace.result.tstates) / (FRAMES_PER_SECOND * FRAME_TSTATES);
    // The floor of a microsecond keeps the division finite when no time was measured; 100 s of
    // Spectrum time run in 0.5 s gives 200.
    return spectrumSeconds / std::max(trace.seconds, 1e-6);
}

std::vector<std::string> traceSummary(const TraceRun& trace) {
    const RunResult& r = trace.result;
    const CounterTotals totals = counterTotals(*trace.counters);
    char text[200];
    std::vector<std::string> lines;
    std::snprintf(text, sizeof text, "ran %llu frames, %llu T-states (%.2f s of Spectrum time)",
                  static_cast<unsigned long long>(r.frames), static_cast<unsigned long long>(r.tstates),
                  static_cast<double>(r.tstates) / (FRAMES_PER_SECOND * FRAME_TSTATES));
    lines.emplace_back(text);
    std::snprintf(text, sizeof text, "%llu instructions at %u addresses",
                  static_cast<unsigned long long>(r.instructions), totals.codeAddresses);
    lines.emplace_back(text);
    std::snprintf(text, sizeof text, "%llu reads of %u bytes, %llu writes of %u bytes",
                  static_cast<unsigned long long>(totals.reads), totals.bytesRead,
                  static_cast<unsigned long long>(totals.writes), totals.bytesWritten);
    lines.emplace_back(text);
    lines.push_back(stopReasonText(r, trace.limits));
    std::snprintf(text, sizeof text, "%.0f times real time", realTimeMultiple(trace));
    lines.emplace_back(text);
    return lines;
}

}  // namespace qelt
