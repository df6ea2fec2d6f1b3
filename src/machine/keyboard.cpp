/*
 * Turns key names into places in the keyboard's matrix and back, and plans which keys are down in
 * which frame. Presses come from parseKeyPress or typeKeys, and holdKeysOfFrame applies them to
 * the matrix one frame at a time.
 */
#include "machine/keyboard.h"

#include <charconv>

#include "tables/text.h"

namespace qelt {

namespace {

// The keys of each half-row from the outer end in: the name of bit 0 first.
constexpr std::array<std::array<std::string_view, 5>, 8> HALF_ROWS = {{
    {"CS", "Z", "X", "C", "V"},
    {"A", "S", "D", "F", "G"},
    {"Q", "W", "E", "R", "T"},
    {"1", "2", "3", "4", "5"},
    {"0", "9", "8", "7", "6"},
    {"P", "O", "I", "U", "Y"},
    {"ENTER", "L", "K", "J", "H"},
    {"SPACE", "SS", "M", "N", "B"},
}};

}  // namespace

std::optional<SpectrumKey> spectrumKeyNamed(std::string_view name) {
    const std::string upper = toUpper(std::string(name));
    for (std::size_t row = 0; row < HALF_ROWS.size(); ++row)
        for (std::size_t bit = 0; bit < 5; ++bit)
            if (HALF_ROWS[row][bit] == upper)
                return SpectrumKey{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(bit)};
    return std::nullopt;
}

// A row past 7 or a bit past 4 throws std::out_of_range.
std::string spectrumKeyName(SpectrumKey key) { return std::string(HALF_ROWS.at(key.row).at(key.bit)); }

std::optional<KeyPress> parseKeyPress(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    KeyPress press;
    const std::string_view number = text.substr(0, colon);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), press.frame);
    // The whole of the number must be used, so "12x:A" is refused.
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    std::string_view keys = text.substr(colon + 1);
    // "10:CS+A" gives CS, then A. An empty name matches no key, so "10:" and "10:A+" are refused.
    while (true) {
        const std::size_t plus = keys.find('+');
        auto key = spectrumKeyNamed(keys.substr(0, plus));
        if (!key) return std::nullopt;
        press.keys.push_back(*key);
        if (plus == std::string_view::npos) break;
        keys.remove_prefix(plus + 1);
    }
    return press;
}

void holdKeysOfFrame(KeyboardMatrix& keyboard, const std::vector<KeyPress>& presses, std::uint64_t frame) {
    // The matrix is built anew each time, so presses that are over need no release of their own.
    keyboard.releaseAll();
    // The first test keeps the unsigned subtraction from wrapping. Frame 10 held for 5 covers 10
    // to 14.
    for (const KeyPress& p : presses)
        if (frame >= p.frame && frame - p.frame < p.frames)
            for (SpectrumKey key : p.keys) keyboard.press(key);
}

std::vector<KeyPress> typeKeys(std::uint64_t frame, const std::vector<std::vector<SpectrumKey>>& keys,
                               std::uint64_t hold, std::uint64_t gap) {
    std::vector<KeyPress> out;
    for (const std::vector<SpectrumKey>& stroke : keys) {
        out.push_back({frame, stroke, hold});
        // From frame 10 with the defaults, strokes start at 10, 20, 30.
        frame += hold + gap;
    }
    return out;
}

}  // namespace qelt
