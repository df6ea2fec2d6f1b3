// The machine's speed as multiples of real time (50 frames a Spectrum second): the bare
// libz80ex loop (flat memory, nothing counted), the machine without counters, and the trace
// (every counter kept), on a busy 48K program that never halts, and on snapshots named on
// the command line; the trace key T of the browser (500 frames, traceSnapshot) in ms, and the
// memory its counters hold. Prints "name value" lines for bench/run; each figure is the
// median of --runs runs, with its _min and _max.
//
//   qelt_bench_machine [--runs N] [--frames N] [NAME=SNAPSHOT ...]
#include <z80ex/z80ex.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "machine/machine.h"
#include "machine/trace.h"
#include "snapshot/snapshot_io.h"

using namespace qelt;

namespace {

// A program that keeps the Z80 busy as a game's drawing does, with the interrupt of IM 1
// running the ROM's keyboard scan 50 times a second: it fills a 6 KB buffer byte by byte,
// copies it to the screen with LDIR, sums 256 of its bytes through IX, calls a routine that
// pushes, pops and exchanges with the stack, and starts again.
constexpr std::uint8_t BUSY[] = {
    0xF3,                    // 8000 DI
    0x31, 0x00, 0xFF,        // 8001 LD SP,FF00h
    0xED, 0x56,              // 8004 IM 1
    0xFB,                    // 8006 EI
    0x21, 0x00, 0xA0,        // 8007 main: LD HL,A000h
    0xED, 0x5B, 0x50, 0x80,  // 800A LD DE,(seed)
    0x01, 0x00, 0x18,        // 800E LD BC,6144
    0x7B,                    // 8011 fill: LD A,E
    0xAA,                    // 8012 XOR D
    0x85,                    // 8013 ADD A,L
    0x77,                    // 8014 LD (HL),A
    0x23,                    // 8015 INC HL
    0xCB, 0x03,              // 8016 RLC E
    0x0B,                    // 8018 DEC BC
    0x78,                    // 8019 LD A,B
    0xB1,                    // 801A OR C
    0x20, 0xF4,              // 801B JR NZ,fill
    0x21, 0x00, 0xA0,        // 801D LD HL,A000h
    0x11, 0x00, 0x40,        // 8020 LD DE,4000h
    0x01, 0x00, 0x18,        // 8023 LD BC,6144
    0xED, 0xB0,              // 8026 LDIR
    0xDD, 0x21, 0x00, 0xA0,  // 8028 LD IX,A000h
    0x06, 0x00,              // 802C LD B,0
    0x21, 0x00, 0x00,        // 802E LD HL,0
    0xDD, 0x5E, 0x00,        // 8031 sum: LD E,(IX+0)
    0x16, 0x00,              // 8034 LD D,0
    0x19,                    // 8036 ADD HL,DE
    0xDD, 0x23,              // 8037 INC IX
    0x10, 0xF6,              // 8039 DJNZ sum
    0x22, 0x52, 0x80,        // 803B LD (result),HL
    0xCD, 0x4A, 0x80,        // 803E CALL work
    0x2A, 0x50, 0x80,        // 8041 LD HL,(seed)
    0x23,                    // 8044 INC HL
    0x22, 0x50, 0x80,        // 8045 LD (seed),HL
    0x18, 0xBD,              // 8048 JR main
    0xE5,                    // 804A work: PUSH HL
    0xD5,                    // 804B PUSH DE
    0xE3,                    // 804C EX (SP),HL
    0xD1,                    // 804D POP DE
    0xE1,                    // 804E POP HL
    0xC9,                    // 804F RET
    0x34, 0x12,              // 8050 seed
    0x00, 0x00,              // 8052 result
};

struct State {
    MemoryImage ram;
    Z80Registers registers;
};

State busyProgram() {
    State s;
    s.ram.copyIn(0x8000 - MEMORY_START, BUSY);
    s.registers.pc = 0x8000;
    s.registers.sp = 0xFF00;
    s.registers.iy = 0x5C3A;
    s.registers.i = 0x3F;
    s.registers.tstates = 0;
    return s;
}

// The bare loop: libz80ex over a flat 64 KB, the interrupt at each frame's start.
std::uint8_t flat[0x10000];
Z80EX_BYTE flatRead(Z80EX_CONTEXT*, Z80EX_WORD a, int, void*) { return flat[a]; }
void flatWrite(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void*) {
    if (a >= 0x4000) flat[a] = v;
}
Z80EX_BYTE portRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
void portWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE busValue(Z80EX_CONTEXT*, void*) { return 0xFF; }

double secondsOf(auto&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double bareRun(const RomImage& rom, const State& s, std::uint64_t frames) {
    std::memcpy(flat, rom.bytes.data(), ROM_SIZE);
    s.ram.copyOut(0, std::span(flat).subspan(MEMORY_START));
    Z80EX_CONTEXT* cpu = z80ex_create(flatRead, nullptr, flatWrite, nullptr, portRead, nullptr, portWrite,
                                      nullptr, busValue, nullptr);
    const Z80Registers& r = s.registers;
    z80ex_set_reg(cpu, regPC, r.pc);
    z80ex_set_reg(cpu, regSP, r.sp);
    z80ex_set_reg(cpu, regIY, r.iy);
    z80ex_set_reg(cpu, regI, r.i);
    z80ex_set_reg(cpu, regIM, r.interruptMode);
    z80ex_set_reg(cpu, regIFF1, r.iff1);
    z80ex_set_reg(cpu, regIFF2, r.iff2);
    const double seconds = secondsOf([&] {
        std::uint32_t t = 0;
        for (std::uint64_t f = 0; f < frames; ++f) {
            bool taken = false;
            while (t < FRAME_TSTATES) {
                if (!taken && t < INTERRUPT_TSTATES) {
                    if (int n = z80ex_int(cpu)) {
                        t += static_cast<std::uint32_t>(n);
                        taken = true;
                        continue;
                    }
                }
                t += static_cast<std::uint32_t>(z80ex_step(cpu));
            }
            t -= FRAME_TSTATES;
        }
    });
    z80ex_destroy(cpu);
    return seconds;
}

double machineRun(const RomImage& rom, const State& s, std::uint64_t frames, bool counting,
                  std::size_t* counterBytes) {
    Machine m(rom);
    m.load(s.ram, s.registers);
    RunCounters counters;
    if (counting) m.setCounters(&counters);
    const double seconds = secondsOf([&] { m.run({.frames = frames}); });
    if (counterBytes) *counterBytes = counters.bytes();
    return seconds;
}

struct Figure {
    std::vector<double> values;
    void print(const std::string& name) {
        std::sort(values.begin(), values.end());
        std::printf("%s %.1f\n%s_min %.1f\n%s_max %.1f\n", name.c_str(), values[values.size() / 2], name.c_str(),
                    values.front(), name.c_str(), values.back());
    }
};

void measure(const std::string& name, const RomImage& rom, const State& s, int runs, std::uint64_t frames) {
    const double spectrumSeconds = static_cast<double>(frames) / FRAMES_PER_SECOND;
    Figure bare, plain, trace, ratio;
    std::size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
        // By turns, so that a busy moment of the machine falls on all three alike.
        const double b = spectrumSeconds / bareRun(rom, s, frames);
        const double p = spectrumSeconds / machineRun(rom, s, frames, false, nullptr);
        const double t = spectrumSeconds / machineRun(rom, s, frames, true, &bytes);
        bare.values.push_back(b);
        plain.values.push_back(p);
        trace.values.push_back(t);
        ratio.values.push_back(100.0 * t / b);
    }
    Figure browser;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const TraceRun run = traceSnapshot(rom, s.ram, s.registers, {.frames = 500});
        (void)run;
        browser.values.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    bare.print(name + ".bare_x");
    browser.print(name + ".browser_t_ms");
    plain.print(name + ".machine_x");
    trace.print(name + ".trace_x");
    ratio.print(name + ".trace_percent_of_bare");
    std::printf("%s.counters_kb %.0f\n", name.c_str(), static_cast<double>(bytes) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::uint64_t frames = 3000;
    std::vector<std::pair<std::string, std::string>> snapshots;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--frames" && i + 1 < argc)
            frames = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[++i])));
        else if (auto eq = a.find('='); eq != std::string::npos)
            snapshots.emplace_back(a.substr(0, eq), a.substr(eq + 1));
        else {
            std::fprintf(stderr, "usage: qelt_bench_machine [--runs N] [--frames N] [NAME=SNAPSHOT ...]\n");
            return 2;
        }
    }
    const RomLoading rom = loadRomImage(std::nullopt);
    if (!rom.rom) {
        std::fprintf(stderr, "qelt_bench_machine: %s\n", rom.error.c_str());
        return 1;
    }
    measure("busy", *rom.rom, busyProgram(), runs, frames);
    for (const auto& [name, path] : snapshots) {
        std::string error;
        auto data = readFile(path, &error, MAX_INPUT_FILE);
        if (!data) {
            std::fprintf(stderr, "qelt_bench_machine: %s: %s\n", path.c_str(), error.c_str());
            continue;
        }
        State s;
        const std::size_t dot = path.rfind('.');
        SnapshotReading r = decodeSnapshot(*data, snapshotFormat(dot == std::string::npos ? "" : path.substr(dot)), s.ram);
        if (r.outcome != LoadOutcome::Loaded) continue;
        s.registers = r.headers.registers;
        measure(name, *rom.rom, s, runs, frames);
    }
    return 0;
}
