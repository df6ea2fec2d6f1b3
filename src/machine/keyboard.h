// The Spectrum's keyboard: 40 keys in eight half-rows of five, read through port FEh with a
// half-row selected by each 0 bit of the port address's high byte; and the keys a run holds
// down, frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

// A key by its half-row (0: CAPS SHIFT to V, selected by address bit 8; ... 7: SPACE to B,
// bit 15) and its bit in that row (0 is the key at the outer end).
struct SpectrumKey {
    std::uint8_t row = 0;  // 0-7
    std::uint8_t bit = 0;  // 0-4
    bool operator==(const SpectrumKey&) const = default;
};

// A-Z, 0-9, SPACE, ENTER, CS (CAPS SHIFT) and SS (SYMBOL SHIFT), in any case.
std::optional<SpectrumKey> spectrumKeyNamed(std::string_view name);
// The name spectrumKeyNamed takes: "A", "0", "SPACE", "ENTER", "CS", "SS".
std::string spectrumKeyName(SpectrumKey key);

class KeyboardMatrix {
public:
    void press(SpectrumKey key) { rows_[key.row] |= static_cast<std::uint8_t>(1u << key.bit); }
    void release(SpectrumKey key) { rows_[key.row] &= static_cast<std::uint8_t>(~(1u << key.bit)); }
    void releaseAll() { rows_.fill(0); }
    bool pressed(SpectrumKey key) const { return (rows_[key.row] >> key.bit & 1) != 0; }
    // Bits 0-4 of a read of port FEh with this high address byte: 0 for a key held in any
    // selected half-row, else 1.
    std::uint8_t read(std::uint8_t highByte) const {
        std::uint8_t held = 0;
        for (int row = 0; row < 8; ++row)
            if ((highByte >> row & 1) == 0) held |= rows_[static_cast<std::size_t>(row)];
        return static_cast<std::uint8_t>(~held & 0x1F);
    }

private:
    std::array<std::uint8_t, 8> rows_{};  // bit set: key held
};

// Keys held together for some frames from a frame on (frames counted from 0, the first
// frame of the run).
struct KeyPress {
    std::uint64_t frame = 0;
    std::vector<SpectrumKey> keys;
    std::uint64_t frames = 5;
};

// "FRAME:KEY[+KEY...]", the form --press takes: a decimal frame number and key names (held
// for five frames). nullopt when it does not parse.
std::optional<KeyPress> parseKeyPress(std::string_view text);

// The keys of every press whose frames cover `frame`, held; every other key released.
void holdKeysOfFrame(KeyboardMatrix& keyboard, const std::vector<KeyPress>& presses, std::uint64_t frame);

// Presses that type `keys` one after the other, each held for `hold` frames and followed by
// `gap` frames with nothing held (the ROM reads a key held for one interrupt and repeats it
// after a while): from `frame` on. Each element of `keys` is the keys of one stroke, a shift
// with its key say.
std::vector<KeyPress> typeKeys(std::uint64_t frame, const std::vector<std::vector<SpectrumKey>>& keys,
                               std::uint64_t hold = 5, std::uint64_t gap = 5);

}  // namespace qelt
