/*
 * Turns a snapshot's optional Z80 registers into display lines, or into a single line when there
 * are none. PC and SP come first, then the register pairs, laid out two to a row by pair, then the
 * interrupt state, flags, border and, when it is known, the T-state. Nothing is kept between
 * calls.
 */
#include <cstdio>

#include "spectrum/listings.h"
#include "tables/hex.h"

namespace qelt {

namespace {

// The Spectrum's colours by number, as the border takes them.
constexpr const char* COLOUR_NAMES[8] = {"black", "blue", "red", "magenta", "green", "cyan", "yellow", "white"};

// The flags of F that are set, by their letters: "S Z H P/V N C", those set only.
std::string flagNames(int f) {
    // Runs from the high bit down, which sets the order of the letters; bits 5 and 3 have no row,
    // so they are never shown. An F of 41h gives "Z C".
    static constexpr struct {
        int bit;
        const char* name;
    } FLAGS[] = {{0x80, "S"}, {0x40, "Z"}, {0x10, "H"}, {0x04, "P/V"}, {0x02, "N"}, {0x01, "C"}};
    std::string out;
    for (const auto& flag : FLAGS)
        if (f & flag.bit) out += std::string(out.empty() ? "" : " ") + flag.name;
    return out.empty() ? "none" : out;
}

std::string pair(const char* name, int value, const char* otherName, int other) {
    char text[64];
    std::snprintf(text, sizeof text, "%-4s %s        %-4s %s", name, hex4(value).c_str(), otherName, hex4(other).c_str());
    return text;
}

}  // namespace

std::vector<std::string> formatRegisters(const std::optional<Z80Registers>& registers) {
    if (!registers) return {"The snapshot holds no registers"};
    const Z80Registers& r = *registers;
    std::vector<std::string> lines;
    // The word just below SP, where a popped PC would have lain; the mask wraps it, so SP 0000h
    // gives FFFEh.
    const std::string stack = hex4((r.sp - 2) & 0xFFFF);
    if (pcFromRomStack(r))
        lines.push_back("PC   ----  (on the stack at " + stack + ", in the ROM)");
    else
        lines.push_back("PC   " + hex4(r.pc) + (r.pcPopped ? "  (popped from the stack)" : ""));
    lines.push_back("SP   " + hex4(r.sp));
    // The shift binds tighter than the OR: A 12h and F 34h show as 1234.
    lines.push_back(pair("AF", r.a << 8 | r.f, "AF'", r.aAlt << 8 | r.fAlt));
    lines.push_back(pair("BC", r.bc, "BC'", r.bcAlt));
    lines.push_back(pair("DE", r.de, "DE'", r.deAlt));
    lines.push_back(pair("HL", r.hl, "HL'", r.hlAlt));
    lines.push_back(pair("IX", r.ix, "IY", r.iy));
    lines.push_back("I    " + hex2(r.i) + "          R    " + hex2(r.r));
    lines.push_back("IM   " + std::to_string(r.interruptMode) + "           IFF1 " + std::to_string(r.iff1 ? 1 : 0) +
                    "  IFF2 " + std::to_string(r.iff2 ? 1 : 0));
    lines.push_back("Flags " + flagNames(r.f) + ";  F' " + flagNames(r.fAlt));
    // Masking to three bits keeps the index inside the eight names.
    lines.push_back("Border " + std::to_string(r.border & 7) + " (" + COLOUR_NAMES[r.border & 7] + ")");
    if (r.tstates) lines.push_back("T-state " + std::to_string(*r.tstates) + " of the frame");
    return lines;
}

}  // namespace qelt
