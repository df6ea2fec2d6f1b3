/*
 * Turns .SNA and .Z80 header bytes into one register record, and converts T-state counts to and
 * from their .Z80 form. The header bytes are indexed directly, so callers must pass at least 27
 * for a .SNA and 30 for a .Z80. A .SNA also needs its RAM loaded first, because PC is popped from
 * there.
 */
#include "snapshot/registers.h"

namespace qelt {

namespace {

std::uint16_t word(std::span<const std::uint8_t> data, std::size_t offset) {
    return static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
}

constexpr std::uint32_t QUARTER_FRAME = 17472;

}  // namespace

// Undoes the pop to find where PC lay: sp 0001h gives FFFFh, and sp 4001h gives 3FFFh, whose low
// byte is in the ROM.
bool pcFromRomStack(const Z80Registers& r) {
    const int stackedAt = (r.sp - 2) & 0xFFFF;
    return r.pcPopped && (stackedAt < MEMORY_START || stackedAt == MEMORY_END);
}

Z80Registers snaRegisters(std::span<const std::uint8_t> h, const MemoryImage& memory) {
    Z80Registers r;
    r.i = h[0];
    r.hlAlt = word(h, 1);
    r.deAlt = word(h, 3);
    r.bcAlt = word(h, 5);
    r.fAlt = h[7];
    r.aAlt = h[8];
    r.hl = word(h, 9);
    r.de = word(h, 11);
    r.bc = word(h, 13);
    r.iy = word(h, 15);
    r.ix = word(h, 17);
    // The snapshot was taken in an interrupt: leaving it (RETN) copies IFF2 into IFF1.
    r.iff1 = r.iff2 = (h[19] & 0x04) != 0;
    r.r = h[20];
    r.f = h[21];
    r.a = h[22];
    const int sp = word(h, 23);
    // The stack wraps at FFFFh as the Z80's does; the ROM's bytes read as 0 here.
    r.pc = static_cast<std::uint16_t>(memory.readByte(sp) | memory.readByte((sp + 1) & 0xFFFF) << 8);
    // The cast wraps the sum: a stack pointer of FFFFh becomes 0001h.
    r.sp = static_cast<std::uint16_t>(sp + 2);
    r.pcPopped = true;
    r.interruptMode = h[25] & 0x03;
    r.border = h[26] & 0x07;
    return r;
}

Z80Registers z80FileRegisters(std::span<const std::uint8_t> h, std::span<const std::uint8_t> extra) {
    Z80Registers r;
    r.a = h[0];
    r.f = h[1];
    r.bc = word(h, 2);
    r.hl = word(h, 4);
    r.sp = word(h, 8);
    r.i = h[10];
    // Byte 12 holds bit 7 of R and the border; 255 stands for 1, as early files wrote it.
    const int flags = h[12] == 0xFF ? 1 : h[12];
    r.r = static_cast<std::uint8_t>((h[11] & 0x7F) | (flags & 1) << 7);
    r.border = (flags >> 1) & 0x07;
    r.de = word(h, 13);
    r.bcAlt = word(h, 15);
    r.deAlt = word(h, 17);
    r.hlAlt = word(h, 19);
    r.aAlt = h[21];
    r.fAlt = h[22];
    r.iy = word(h, 23);
    r.ix = word(h, 25);
    r.iff1 = h[27] != 0;
    r.iff2 = h[28] != 0;
    r.interruptMode = h[29] & 0x03;
    if (extra.size() >= 4) r.pc = word(extra, 2);
    const int extraLength = extra.size() >= 2 ? word(extra, 0) : 0;
    // A version 2 header (length 23) leaves the T-states unset; the size test covers byte 27.
    if (extraLength >= 54 && extra.size() >= 28) r.tstates = z80FileTStates(word(extra, 25), extra[27]);
    return r;
}

// Quarter 3 with 17471 left gives 0; quarter 0 with 0 left gives 34943. The modulo keeps the
// subtraction from going below zero.
std::uint32_t z80FileTStates(int countDown, int quarter) {
    const std::uint32_t down = static_cast<std::uint32_t>(countDown) % QUARTER_FRAME;
    return static_cast<std::uint32_t>((quarter + 1) & 3) * QUARTER_FRAME + (QUARTER_FRAME - 1 - down);
}

// The inverse: 20000 is 2528 into the second quarter, so 14943 is left and the bytes are 5Fh, 3Ah,
// 0.
void z80FileTStateBytes(std::uint32_t tstates, std::uint8_t out[3]) {
    const std::uint32_t t = tstates % (4 * QUARTER_FRAME);
    const std::uint32_t down = QUARTER_FRAME - 1 - t % QUARTER_FRAME;
    out[0] = static_cast<std::uint8_t>(down & 0xFF);
    out[1] = static_cast<std::uint8_t>(down >> 8);
    out[2] = static_cast<std::uint8_t>((t / QUARTER_FRAME + 3) % 4);
}

}  // namespace qelt
