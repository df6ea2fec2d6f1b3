// The 48K ROM's LD-BYTES (0556h) worked out on the bytes of a tape block instead of its
// edges: which bytes it stores or compares, and the registers it leaves when it returns to
// SA/LD-RET (053Fh), whether it loaded the block, met a wrong flag, a verify mismatch or a
// bad parity byte, or ran out of data. A standard block then loads at once, with the machine
// left as the ROM itself would leave it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace qelt {

inline constexpr std::uint16_t LD_BYTES = 0x0556;   // the ROM's entry: A flag, DE length, IX start
inline constexpr std::uint16_t SA_LD_RET = 0x053F;  // where every way out of LD-BYTES returns
inline constexpr std::uint16_t LD_MARKER = 0x05C8;  // where it reads a byte (first the flag)
// LD-BYTES and the routines it calls, to the end of LD-SAMPLE.
inline constexpr std::uint16_t LD_BYTES_END = 0x0605;

// How LD-BYTES ended.
enum class RomLoadOutcome {
    Loaded,          // every byte stored (or verified) and the parity byte agreed: carry set
    ParityError,     // every byte read, but the parity byte disagreed
    WrongFlag,       // the block's first byte was not the flag asked for
    VerifyMismatch,  // verifying, a byte differed from memory
    OutOfData,       // the block ended first: the loader timed out waiting for an edge
};

// The registers LD-BYTES takes (A the flag byte, F's carry set to load and reset to verify,
// DE the length, IX the start) and those it leaves; the others it does not touch.
struct RomLoadRegisters {
    std::uint8_t a = 0, f = 0;
    std::uint8_t b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
    std::uint16_t ix = 0;
    std::uint8_t aAlt = 0, fAlt = 0;
};

struct RomLoadResult {
    RomLoadOutcome outcome = RomLoadOutcome::OutOfData;
    RomLoadRegisters registers;  // at the return to SA/LD-RET
    std::size_t bytesRead = 0;   // the block's bytes the loader took in, flag and parity byte included
    std::uint16_t start = 0;     // IX at the entry: where the first data byte went
    std::size_t stored = 0;      // data bytes stored (or verified equal), from `start` on
};

// The EAR levels the loader sees: when it enters (it keeps that level in C) and once the
// block's pilot and sync pulses have passed (whole bytes bring it back to the same level).
struct RomLoadLevels {
    bool atEntry = false;
    bool afterSync = false;
};

// Runs LD-BYTES over `block`. `read` and `write` reach the machine's memory (a write to the
// ROM is the machine's to ignore); addresses wrap at FFFFh as IX does. OutOfData is what the
// ROM does only when silence follows the block long enough for its timeout (2 ms is plenty):
// the caller checks that.
RomLoadResult romLoadBytes(const RomLoadRegisters& entry, std::span<const std::uint8_t> block,
                           RomLoadLevels levels, const std::function<std::uint8_t(std::uint16_t)>& read,
                           const std::function<void(std::uint16_t, std::uint8_t)>& write);

// The registers LD-BYTES has found a block's pilot and sync pulses with, as it goes to
// LD-MARKER for the flag byte: from there the ROM can read the data edge by edge.
RomLoadRegisters romLoaderAtData(const RomLoadRegisters& entry, RomLoadLevels levels);

// The return addresses LD-BYTES leaves on the stack below the caller's SP: SA/LD-RET, then
// those of its last calls (of LD-EDGE-2 and, inside it, LD-EDGE-1), once it has returned
// (`returned`) or while it reads at LD-MARKER.
std::array<std::uint16_t, 3> romLoaderStack(bool returned);

}  // namespace qelt
