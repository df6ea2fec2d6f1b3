// Tapes over arbitrary bytes: what libspectrum makes of them, and playing what it gives. The
// last byte of the input picks the name the file is given (libspectrum takes the extension as
// a hint); the rest is the file. A tape is either refused with a reason, or plays to its end
// or for 20 seconds of the machine's time, the ROM loader's way to each standard block taken
// as it comes, never going back in time and never past its own end.
#include <array>
#include <span>
#include <string>

#include "machine/tape.h"

// As fuzz_import: libspectrum loses memory of its own on some inputs, out of reach here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libspectrum.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::array<const char*, 8> NAMES = {"game.tap", "game.tzx", "game.pzx", "game.csw",
                                                     "game.spc", "game.sta", "game.ltp", "game"};
    qelt::TapeOpenResult r = qelt::openTape(std::span(data, size - 1), NAMES[data[size - 1] & 7]);
    if (!r.tape) {
        if (r.error.empty()) __builtin_trap();
        return 0;
    }
    qelt::Tape& tape = *r.tape;
    if (tape.blocks().empty()) __builtin_trap();
    tape.play(0);
    constexpr std::uint64_t STEP = 69888, END = 20 * 50 * STEP;
    for (std::uint64_t t = 0; t < END && !tape.ended(); t += STEP) {
        tape.level(t);
        if (tape.block() < 0 || static_cast<std::size_t>(tape.block()) >= tape.blocks().size() + 1)
            __builtin_trap();
        if (tape.played() < 0 || tape.played() > 1) __builtin_trap();
        if ((t / STEP) % 7 == 0) {
            if (auto found = tape.toStandardData(t)) {
                if (static_cast<std::size_t>(*found) >= tape.blocks().size()) __builtin_trap();
                tape.pastStandardData(t);
            }
        }
        if (!tape.playing() && !tape.ended()) tape.play(t);
    }
    return 0;
}
