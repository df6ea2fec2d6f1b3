#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/system_variables.h"
#include "tables/text.h"

namespace qelt {

std::string systemWordHex(const MemoryImage& memory, std::int32_t address, int adjustment) {
    return hex4(memory.readWord(address) + adjustment);
}

std::vector<std::string> formatMemoryMap(const MemoryImage& memory, std::int32_t stackPointer) {
    // The areas from 5CB6h on are bounded by system variables and the stack pointer as the
    // snapshot holds them: nothing is sorted or checked, so a broken snapshot shows broken
    // areas (an empty area shows a start one above its end).
    auto area = [&](const std::string& start, const std::string& end, const char* name) {
        return start + " - " + end + "  " + name;
    };
    auto word = [&](int address, int adjustment = 0) { return systemWordHex(memory, address, adjustment); };
    const std::int32_t sp = stackPointer;
    return {
        "0000 - 3FFF  ROM",
        "4000 - 57FF  Display File",
        "5800 - 5AFF  Attributes",
        "5B00 - 5BFF  Printer Buffer",
        "5C00 - 5CB5  System Variables",
        area("5CB6", word(sysvar::CHANS, -1), "Microdrive Maps"),
        area(word(sysvar::CHANS), word(sysvar::PROG, -1), "Channel Information"),
        area(word(sysvar::PROG), word(sysvar::VARS, -1), "BASIC Program"),
        area(word(sysvar::VARS), word(sysvar::E_LINE, -1), "BASIC Variables"),
        area(word(sysvar::E_LINE), word(sysvar::WORKSP, -1), "Command being edited"),
        area(word(sysvar::WORKSP), word(sysvar::STKBOT, -1), "Temporary Workspace"),
        area(word(sysvar::STKBOT), word(sysvar::STKEND, -1), "Calculator Stack"),
        area(word(sysvar::STKEND), hex4(sp - 1), "Spare Space"),
        // RAMTOP is the last byte of BASIC's area: it holds the end marker (3Eh) of the GO SUB
        // stack, so the stacks end there and free memory starts after it.
        area(hex4(sp), word(sysvar::RAMTOP), "Stacks"),
        area(word(sysvar::RAMTOP, 1), word(sysvar::UDG, -1), "Available for Machine Code"),
        area(word(sysvar::UDG), word(sysvar::P_RAMT), "User Defined Graphics"),
    };
}

}  // namespace qelt
