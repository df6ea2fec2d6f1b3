// The registers of a snapshot: one record for both formats, read from a .SNA's or a .Z80's
// header, kept with the open snapshot, written into new .Z80 files and loaded into the
// machine that runs the snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "snapshot/memory.h"

namespace qelt {

// The registers of a running 48K Spectrum.
struct Z80Registers {
    std::uint8_t a = 0, f = 0;
    std::uint16_t bc = 0, de = 0, hl = 0;
    std::uint8_t aAlt = 0, fAlt = 0;
    std::uint16_t bcAlt = 0, deAlt = 0, hlAlt = 0;
    std::uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
    std::uint8_t i = 0, r = 0;
    bool iff1 = false, iff2 = false;
    std::uint8_t interruptMode = 1;  // 0-2
    std::uint8_t border = 7;         // 0-7
    // T-states since the last interrupt, kept in bytes 55-57 of a version 3 .Z80 when known.
    std::optional<std::uint32_t> tstates;
    // A .SNA keeps PC on the stack: `pc` is the word popped from sp - 2 and `sp` is the
    // stack pointer after the pop, as a machine resuming the snapshot has them.
    bool pcPopped = false;

    bool operator==(const Z80Registers&) const = default;
};

// Whether the PC of a .SNA was popped from bytes outside the RAM image (a stack pointer
// below 4000h, or FFFFh with its high byte at 0000h): the memory image gave 0 for the ROM's
// bytes, and only a machine with its ROM image knows the PC.
bool pcFromRomStack(const Z80Registers& registers);

// The registers of a .SNA header (at least 27 bytes): I, HL', DE', BC', AF', HL, DE, BC,
// IY, IX, IFF2 (bit 2 of byte 19, which both IFF1 and IFF2 take), R, AF, SP, IM, border,
// with PC popped from the stack in `memory`.
Z80Registers snaRegisters(std::span<const std::uint8_t> header, const MemoryImage& memory);

// The registers of a .Z80 file of version 2 or 3: the 30-byte main header and the extra
// header from its length word on (PC at offset 2, the T-states of a version 3 header at
// 25-27).
Z80Registers z80FileRegisters(std::span<const std::uint8_t> header, std::span<const std::uint8_t> extraHeader);

// The T-state count within the frame that bytes 55-57 of a version 3 .Z80 file hold, and
// back: a quarter-frame number that is 3 just after the interrupt and counts up modulo 4,
// and within the quarter a count down from 17471 to 0 (69,888 T-states a frame).
std::uint32_t z80FileTStates(int countDown, int quarter);
void z80FileTStateBytes(std::uint32_t tstates, std::uint8_t out[3]);

}  // namespace qelt
