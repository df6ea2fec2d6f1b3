#include "machine/rom_loader.h"

#include <bit>
#include <utility>

namespace qelt {

namespace {

constexpr std::uint8_t FLAG_C = 0x01, FLAG_N = 0x02, FLAG_PV = 0x04, FLAG_3 = 0x08, FLAG_H = 0x10,
                       FLAG_5 = 0x20, FLAG_Z = 0x40, FLAG_S = 0x80;

// S, Z, the two undocumented bits and parity of a result, as the logical instructions set them.
std::uint8_t logicFlags(std::uint8_t result) {
    std::uint8_t f = result & (FLAG_S | FLAG_5 | FLAG_3);
    if (result == 0) f |= FLAG_Z;
    if (std::popcount(result) % 2 == 0) f |= FLAG_PV;
    return f;
}

// CP n: the flags of A - n, with the undocumented bits taken from n.
std::uint8_t compareFlags(std::uint8_t a, std::uint8_t n) {
    const int result = a - n;
    const std::uint8_t r = static_cast<std::uint8_t>(result);
    std::uint8_t f = FLAG_N | (r & FLAG_S) | (n & (FLAG_5 | FLAG_3));
    if (r == 0) f |= FLAG_Z;
    if (result < 0) f |= FLAG_C;
    if ((a & 0x0F) < (n & 0x0F)) f |= FLAG_H;
    if (((a ^ n) & (a ^ r) & 0x80) != 0) f |= FLAG_PV;
    return f;
}

}  // namespace

// INC D / EX AF,AF' / DEC D: the flag and the load/verify carry go to AF', with Z set only
// when D was FFh (which makes the loader take the flag byte as data). C keeps the border
// colour and the last EAR level (bit 5); each edge complements it, so after the sync pulses
// it is the first value or its complement, then XORed with 3 (LD A,C / XOR 03 / LD C,A).
// LD-WAIT left HL 0 and LD-LEADER H 0 again; B is B0h for the first byte.
RomLoadRegisters romLoaderAtData(const RomLoadRegisters& entry, RomLoadLevels levels) {
    RomLoadRegisters r = entry;
    const std::uint8_t incremented = static_cast<std::uint8_t>(entry.d + 1);
    r.aAlt = entry.a;
    r.fAlt = static_cast<std::uint8_t>(
        (entry.f & FLAG_C) | (incremented & (FLAG_S | FLAG_5 | FLAG_3)) | (incremented == 0 ? FLAG_Z : 0) |
        ((incremented & 0x0F) == 0 ? FLAG_H : 0) | (incremented == 0x80 ? FLAG_PV : 0));
    const std::uint8_t first = static_cast<std::uint8_t>(0x02 | (levels.atEntry ? 0x20 : 0));
    r.c = static_cast<std::uint8_t>((levels.afterSync == levels.atEntry ? first : ~first) ^ 0x03);
    r.a = r.c;
    r.f = logicFlags(r.c);
    r.b = 0xB0;
    r.h = 0;
    r.l = 0;
    return r;
}

std::array<std::uint16_t, 3> romLoaderStack(bool returned) {
    // LD-8-BITS calls LD-EDGE-2 from 05CAh; LD-SYNC last called LD-EDGE-1 from 059Bh.
    return {SA_LD_RET, static_cast<std::uint16_t>(returned ? 0x05CD : 0x059E), 0x05E6};
}

// The ROM's code, step by step, with each byte taken whole where the ROM times its eight
// bits. Comments name the ROM's labels.
RomLoadResult romLoadBytes(const RomLoadRegisters& entry, std::span<const std::uint8_t> block,
                           RomLoadLevels levels, const std::function<std::uint8_t(std::uint16_t)>& read,
                           const std::function<void(std::uint16_t, std::uint8_t)>& write) {
    RomLoadResult out;
    out.start = entry.ix;
    std::uint16_t de = static_cast<std::uint16_t>(entry.d << 8 | entry.e);
    std::uint16_t ix = entry.ix;

    const RomLoadRegisters atData = romLoaderAtData(entry, levels);
    std::uint8_t altA = atData.aAlt, altF = atData.fAlt, c = atData.c;
    std::uint8_t h = 0, l = 0, a = 0, f = 0, b = 0xB0;

    auto finish = [&](RomLoadOutcome outcome) {
        out.outcome = outcome;
        out.registers = {
            a, f,  b,    c,   static_cast<std::uint8_t>(de >> 8), static_cast<std::uint8_t>(de), h,
            l, ix, altA, altF};
        return out;
    };

    for (;;) {
        // LD-MARKER / LD-8-BITS: L starts as 1, the marker that comes out once 8 bits are in.
        l = 0x01;
        if (out.bytesRead == block.size()) {
            // LD-EDGE-1 timed out: A is 0 from its delay and sampling, B wrapped to 0 (INC B
            // sets Z and H; the carry stays reset).
            a = 0;
            b = 0;
            f = FLAG_Z | FLAG_H;
            return finish(RomLoadOutcome::OutOfData);
        }
        l = block[out.bytesRead++];
        b = 0xB0;
        // LD A,H / XOR L / LD H,A: the parity so far.
        h ^= l;
        // LD A,D / OR E: more to come?
        a = static_cast<std::uint8_t>((de >> 8) | (de & 0xFF));
        f = logicFlags(a);
        if (de == 0) {
            // LD A,H / CP 01: carry set when the parity came out 0.
            a = h;
            f = compareFlags(a, 0x01);
            return finish(h == 0 ? RomLoadOutcome::Loaded : RomLoadOutcome::ParityError);
        }
        // LD-LOOP: EX AF,AF'.
        std::swap(a, altA);
        std::swap(f, altF);
        if ((f & FLAG_Z) == 0) {
            // LD-FLAG: RL C keeps the load/verify carry in C; XOR L compares the flag.
            c = static_cast<std::uint8_t>(c << 1 | (f & FLAG_C));
            a ^= l;
            f = logicFlags(a);
            if (a != 0) return finish(RomLoadOutcome::WrongFlag);
            // LD A,C / RRA / LD C,A: the carry comes back from C's bit 0 and C's bit 7 is
            // the carry XOR left reset. INC DE then DEC DE at LD-DEC: the length stands.
            a = static_cast<std::uint8_t>(c >> 1);
            f = static_cast<std::uint8_t>((f & (FLAG_S | FLAG_Z | FLAG_PV)) | (a & (FLAG_5 | FLAG_3)) |
                                          (c & FLAG_C));
            c = a;
        } else if ((f & FLAG_C) == 0) {
            // LD-VERIFY: LD A,(IX+0) / XOR L.
            a = read(ix) ^ l;
            f = logicFlags(a);
            if (a != 0) return finish(RomLoadOutcome::VerifyMismatch);
            ++ix;
            ++out.stored;
            --de;
        } else {
            // LD (IX+0),L / LD-NEXT: INC IX.
            write(ix, l);
            ++ix;
            ++out.stored;
            --de;
        }
        // LD-DEC: EX AF,AF' / LD B,B2h.
        std::swap(a, altA);
        std::swap(f, altF);
    }
}

}  // namespace qelt
