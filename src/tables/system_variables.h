// The Spectrum's system variables at 5C00h-5CB5h: name, address, how many bytes are shown
// and how they are shown.
#pragma once

#include <array>
#include <string_view>

namespace qelt {

struct SystemVariable {
    std::string_view name;  // up to 10 characters, may hold one blank
    int address;            // first byte, decimal
    int length;             // bytes shown, 1-38
    // 'h': bytes in memory order; 'r': last byte first, so a little-endian word reads as one
    // number; 'b': the single byte as eight binary digits.
    char kind;
};

inline constexpr std::size_t SYSTEM_VARIABLE_COUNT = 67;

extern const std::array<SystemVariable, SYSTEM_VARIABLE_COUNT> SystemVariableTable;

// Addresses of the system variables that the listings and the memory map read.
namespace sysvar {
inline constexpr int VARS = 23627;
inline constexpr int CHANS = 23631;
inline constexpr int PROG = 23635;
inline constexpr int E_LINE = 23641;
inline constexpr int WORKSP = 23649;
inline constexpr int STKBOT = 23651;
inline constexpr int STKEND = 23653;
inline constexpr int UDG = 23675;
inline constexpr int RAMTOP = 23730;
inline constexpr int P_RAMT = 23732;
}  // namespace sysvar

}  // namespace qelt
