// The Spectrum's system variables at 5C00h-5CB5h: name, address, how many bytes are shown
// and how they are shown.
#pragma once

#include <array>
#include <string_view>

#include "tables/fixed_text.h"

namespace qelt {

struct SystemVariable {
    FixedText<10> name;  // up to 10 characters, may hold one blank
    int address;         // first byte, decimal
    int length;          // bytes shown, 1-38
    // 'h': bytes in memory order; 'r': last byte first, so a little-endian word reads as one
    // number; 'b': the single byte as eight binary digits.
    char kind;
};

inline constexpr std::size_t SYSTEM_VARIABLE_COUNT = 67;

// The lengths and kinds are the ones shown, not always the Spectrum's own: COORDS, PR CC
// and S POSN show one byte, and several words (TVDATA, NEWPPC, PPC, E PPC, S TOP, OLDPPC,
// STRLEN, the random-number variable at 23670, ECHO E, SPOSNL) show their bytes in memory
// order, low byte first.
inline constexpr std::array<SystemVariable, SYSTEM_VARIABLE_COUNT> SystemVariableTable = {{
    {"KSTATE", 23552, 8, 'h'},  {"LAST K", 23560, 1, 'h'},  {"REPDEL", 23561, 1, 'h'},
    {"REPPER", 23562, 1, 'h'},  {"DEFADD", 23563, 2, 'r'},  {"K DATA", 23565, 1, 'h'},
    {"TVDATA", 23566, 2, 'h'},  {"STRMS", 23568, 38, 'h'},  {"CHARS", 23606, 2, 'r'},
    {"RASP", 23608, 1, 'h'},    {"PIP", 23609, 1, 'h'},     {"ERR NR", 23610, 1, 'h'},
    {"FLAGS", 23611, 1, 'b'},   {"TV FLAG", 23612, 1, 'h'}, {"ERR SP", 23613, 2, 'r'},
    {"LIST SP", 23615, 2, 'r'}, {"MODE", 23617, 1, 'h'},    {"NEWPPC", 23618, 2, 'h'},
    {"NSPPC", 23620, 1, 'h'},   {"PPC", 23621, 2, 'h'},     {"SUBPPC", 23623, 1, 'h'},
    {"BORDCR", 23624, 1, 'h'},  {"E PPC", 23625, 2, 'h'},   {"VARS", 23627, 2, 'r'},
    {"DEST", 23629, 2, 'r'},    {"CHANS", 23631, 2, 'r'},   {"CURCHL", 23633, 2, 'r'},
    {"PROG", 23635, 2, 'r'},    {"NXTLIN", 23637, 2, 'r'},  {"DATADD", 23639, 2, 'r'},
    {"E LINE", 23641, 2, 'r'},  {"K CUR", 23643, 2, 'r'},   {"CH ADD", 23645, 2, 'r'},
    {"X PTR", 23647, 2, 'r'},   {"WORKSP", 23649, 2, 'r'},  {"STKBOT", 23651, 2, 'r'},
    {"STKEND", 23653, 2, 'r'},  {"BREG", 23655, 1, 'h'},    {"MEM", 23656, 2, 'r'},
    {"FLAGS2", 23658, 1, 'b'},  {"DF SZ", 23659, 1, 'h'},   {"S TOP", 23660, 2, 'h'},
    {"OLDPPC", 23662, 2, 'h'},  {"OSPCC", 23664, 1, 'h'},   {"FLAGX", 23665, 1, 'b'},
    {"STRLEN", 23666, 2, 'h'},  {"T ADDR", 23668, 2, 'r'},  {"SEED", 23670, 2, 'h'},
    {"FRAMES", 23672, 3, 'r'},  {"UDG", 23675, 2, 'r'},     {"COORDS", 23677, 1, 'h'},
    {"P POSN", 23679, 1, 'h'},  {"PR CC", 23680, 1, 'h'},   {"ECHO E", 23682, 2, 'h'},
    {"DF CC", 23684, 2, 'r'},   {"DFCCL", 23686, 2, 'r'},   {"S POSN", 23688, 1, 'h'},
    {"SPOSNL", 23690, 2, 'h'},  {"SCR CT", 23692, 1, 'h'},  {"ATTR P", 23693, 1, 'h'},
    {"MASK P", 23694, 1, 'h'},  {"ATTR T", 23695, 1, 'h'},  {"MASK T", 23696, 1, 'h'},
    {"P FLAG", 23697, 1, 'b'},  {"MEMBOT", 23698, 30, 'h'}, {"RAMTOP", 23730, 2, 'r'},
    {"P RAMT", 23732, 2, 'r'},
}};

// The address of the system variable of that name. Only the table knows addresses: a name
// that is not in it stops the build where the address is asked for at compile time.
constexpr int systemVariableAddress(std::string_view name) {
    for (const SystemVariable& v : SystemVariableTable)
        if (v.name == name) return v.address;
    throw "no system variable of that name";
}

// The system variables that the listings, the memory map and the pictures read.
namespace sysvar {
inline constexpr int VARS = systemVariableAddress("VARS");
inline constexpr int CHANS = systemVariableAddress("CHANS");
inline constexpr int PROG = systemVariableAddress("PROG");
inline constexpr int E_LINE = systemVariableAddress("E LINE");
inline constexpr int WORKSP = systemVariableAddress("WORKSP");
inline constexpr int STKBOT = systemVariableAddress("STKBOT");
inline constexpr int STKEND = systemVariableAddress("STKEND");
inline constexpr int UDG = systemVariableAddress("UDG");
inline constexpr int RAMTOP = systemVariableAddress("RAMTOP");
inline constexpr int P_RAMT = systemVariableAddress("P RAMT");
}  // namespace sysvar

}  // namespace qelt
