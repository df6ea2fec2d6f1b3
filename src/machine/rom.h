// The 48K ROM image the machine runs: Debian's, or a file the user names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qelt {

inline constexpr std::size_t ROM_SIZE = 16384;

struct RomImage {
    std::array<std::uint8_t, ROM_SIZE> bytes{};
    std::string path;  // where it was read from
};

// Where the installed ROM images are looked for, in this order: the 48K ROM of the Debian
// package spectrum-roms, then the free ROM of opense-basic.
inline constexpr std::array<std::string_view, 2> INSTALLED_ROMS = {
    "/usr/share/spectrum-roms/48.rom",
    "/usr/share/spectrum-roms/opense.rom",
};

struct RomLoading {
    std::optional<RomImage> rom;
    std::string error;  // when there is none: a sentence that says why and what to do
};

// The image named by `path` (the --rom option), which must hold exactly 16,384 bytes; or,
// without one, the first of INSTALLED_ROMS that can be read; none, and why, when libz80ex
// cannot be opened either. `installed` replaces INSTALLED_ROMS and leaves libz80ex out (for
// tests).
RomLoading loadRomImage(const std::optional<std::string>& path);
RomLoading loadRomImage(const std::optional<std::string>& path, std::span<const std::string_view> installed);

}  // namespace qelt
