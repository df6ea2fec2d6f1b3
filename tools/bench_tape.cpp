// Loading tapes, timed: a standard tape (BASIC and a 16 KB code block, which the ROM's
// loader takes at once) and a turbo tape of three minutes' playing time (blocks a loader of
// its own reads edge by edge), each from the reset to a second after the tape played out.
// Prints "name value" lines for bench/run: the median of the runs and the lowest and
// highest, in ms, and how many times faster than a real Spectrum the turbo tape loaded.
//
//   qelt_bench_tape [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/pasmo.h"
#include "fixtures/tapes.h"
#include "machine/machine.h"
#include "machine/tape_load.h"

using namespace qelt;

namespace {

struct Timed {
    std::vector<double> ms;
    double emulatedSeconds = 0;
    bool ok = true;
};

Timed timeLoading(const fx::Bytes& file, const char* name, const RomImage& rom, int runs,
                  std::uint16_t done) {
    Timed t;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        TapeOpenResult opened = openTape(file, name);
        if (!opened.tape) {
            std::fprintf(stderr, "qelt_bench_tape: %s: %s\n", name, opened.error.c_str());
            t.ok = false;
            return t;
        }
        const TapeLoadResult r = loadTape(*opened.tape, rom, {});
        const auto end = std::chrono::steady_clock::now();
        t.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        t.emulatedSeconds = static_cast<double>(r.frames) / FRAMES_PER_SECOND;
        if (r.end != TapeLoadEnd::PlayedOut || r.registers.pc != done) {
            std::fprintf(stderr, "qelt_bench_tape: %s did not load (the program at %04X)\n", name,
                         r.registers.pc);
            t.ok = false;
        }
    }
    std::sort(t.ms.begin(), t.ms.end());
    return t;
}

void print(const char* name, const Timed& t) {
    if (!t.ok || t.ms.empty()) return;
    const std::size_t n = t.ms.size();
    const double median = n % 2 ? t.ms[n / 2] : (t.ms[n / 2 - 1] + t.ms[n / 2]) / 2;
    std::printf("%s_ms %.2f\n%s_ms_min %.2f\n%s_ms_max %.2f\n", name, median, name, t.ms.front(), name,
                t.ms.back());
    std::printf("%s_realtime %.1f\n%s_realtime_min %.1f\n%s_realtime_max %.1f\n", name,
                t.emulatedSeconds * 1000 / median, name, t.emulatedSeconds * 1000 / t.ms.back(), name,
                t.emulatedSeconds * 1000 / t.ms.front());
}

fx::Bytes assembled(const std::string& source) {
    std::string error;
    auto bytes = pasmo::assemble(source, &error);
    if (!bytes) {
        std::fprintf(stderr, "qelt_bench_tape: pasmo: %s\n", error.c_str());
        std::exit(1);
    }
    return *bytes;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    const RomLoading rom = loadRomImage(std::nullopt);
    const auto basic = fx::basicLoaderBlocks();
    if (!rom.rom || !basic || !pasmo::havePasmo()) {
        std::fprintf(stderr, "qelt_bench_tape: needs a 48K ROM image, zmakebas and pasmo\n");
        return 1;
    }

    // The standard tape: code that waits in a loop at 8004h, then 16 KB of data.
    std::string source = "org 8000h\n  ld a,2\n  out (254),a\ndone: jr done\n";
    for (int i = 0; i < 1024; ++i)
        source += "  db " + std::to_string(i & 0xFF) + ",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n";
    const fx::Bytes standard = fx::loaderThenCode(*basic, assembled(source)).bytes();
    const Timed s = timeLoading(standard, "standard.tzx", *rom.rom, runs, 0x8004);

    // The turbo tape: 12 blocks of 4,000 bytes (three minutes and some seconds), each read into A000h over
    // the one before.
    constexpr int BLOCKS = 12, LENGTH = 4000;
    fx::Tzx turbo = fx::loaderThenCode(*basic, assembled(fx::turboLoaderSource(BLOCKS, LENGTH, 0xA000, 0)));
    for (int b = 0; b < BLOCKS; ++b) {
        fx::Bytes data(LENGTH);
        for (int i = 0; i < LENGTH; ++i)
            data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + b);
        turbo.turbo(fx::turboLoaderTimings(), data, 100);
    }
    TapeOpenResult playing = openTape(turbo.bytes(), "turbo.tzx");
    const Timed t = timeLoading(turbo.bytes(), "turbo.tzx", *rom.rom, runs, fx::TURBO_DONE);
    print("standard", s);
    print("turbo", t);
    if (playing.tape)
        std::printf("turbo_tape_s %.1f\n", static_cast<double>(playing.tape->length()) / 3500000.0);
    return s.ok && t.ok ? 0 : 1;
}
