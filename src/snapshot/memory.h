// The 48 KiB of Spectrum RAM, addresses 4000h-FFFFh. Addresses are signed 32-bit values
// everywhere, because callers form values past 16 bits (a page that runs off the end).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qelt {

inline constexpr int MEMORY_START = 0x4000;
inline constexpr int MEMORY_END = 0xFFFF;
inline constexpr std::size_t MEMORY_SIZE = 49152;

// An internal error that ends the program at once (a negative memory address): the
// program beeps, writes the message at the cursor, moves to a new line and exits.
struct FatalStop {
    std::string message;
};

class MemoryImage {
public:
    // 0 outside 4000h-FFFFh (0000h-3FFFh: the ROM image's bytes once one is attached); a
    // negative address is a FatalStop "mem<0".
    int readByte(std::int32_t address) const {
        if (address < 0) throw FatalStop{"mem<0"};
        if (address < MEMORY_START) return rom_ ? (*rom_)[static_cast<std::size_t>(address)] : 0;
        if (address > MEMORY_END) return 0;
        return bytes_[static_cast<std::size_t>(address - MEMORY_START)];
    }
    // Ignored outside 4000h-FFFFh; a negative address is a FatalStop "pokemem<0".
    void writeByte(std::int32_t address, int value) {
        if (address < 0) throw FatalStop{"pokemem<0"};
        if (address < MEMORY_START || address > MEMORY_END) return;
        bytes_[static_cast<std::size_t>(address - MEMORY_START)] = static_cast<std::uint8_t>(value);
    }
    // A 16-bit little-endian word, as the callers read system variables.
    int readWord(std::int32_t address) const { return readByte(address) + 256 * readByte(address + 1); }

    // Bulk access by image offset, for the loaders and savers: the copy is cut to the image,
    // so nothing outside it is ever touched. Returns the number of bytes copied.
    std::size_t copyIn(std::size_t offset, std::span<const std::uint8_t> data);
    std::size_t copyOut(std::size_t offset, std::span<std::uint8_t> out) const;

    const std::array<std::uint8_t, MEMORY_SIZE>& bytes() const { return bytes_; }
    void clear() { bytes_.fill(0); }

    // The command-line tools read 0000h-3FFFh from a ROM image where they are asked for it;
    // a snapshot itself holds no ROM. Writes there stay ignored.
    using RomBytes = std::array<std::uint8_t, 0x4000>;
    void attachRom(std::shared_ptr<const RomBytes> rom) { rom_ = std::move(rom); }
    bool hasRom() const { return rom_ != nullptr; }

private:
    std::array<std::uint8_t, MEMORY_SIZE> bytes_{};
    std::shared_ptr<const RomBytes> rom_;
};

}  // namespace qelt
