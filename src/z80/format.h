// Text from decoded instructions: the one formatter of the main page, the expanded view, the
// search and compare pages and the report. Label and ROM routine names are looked up here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "annotations/address_labels.h"
#include "tables/hex.h"
#include "tables/rom_labels.h"
#include "z80/decode.h"

namespace qelt {

// The part of a formatted text that the screens colour: an address label used as an
// operand, or a ROM address (or the ROM routine's name in its place).
enum class TextMark : std::uint8_t { None, Label, Rom };

struct MarkedSpan {
    TextMark mark = TextMark::None;
    std::size_t begin = 0;  // offsets into the text the formatter appended to
    std::size_t end = 0;
};

struct FormatOptions {
    bool romNames = false;             // a ROM routine's name in place of its address
    bool signedDisplacements = false;  // (IX-02) rather than (IX+FE)
};

// Appends the instruction's text to `out`: its table text with the placeholders filled in,
// an "nn" or relative target shown as its label where it has one, a jump or call into the
// ROM as the ROM address (or routine name). Returns where in `out` the marked operand lies.
MarkedSpan appendInstructionText(std::string& out, const DecodedInstruction& d, const AddressLabels& labels,
                                 FormatOptions options = {});

// The same for nearly every instruction, written at `at`, which has room for
// TextLayout::ROOM characters (all of which may be written): where the operands are digits
// alone (no label, no routine name, no byte past the end, no displacement shown signed),
// the end of the text; else nullptr, and appendInstructionText makes it. `offset` is where
// `at` stands in the caller's text, for the span. Inline: the report makes nearly every one
// of its lines with it.
inline char* writeDigitsOnlyText(char* at, std::size_t offset, const DecodedInstruction& d,
                                 const AddressLabels& labels, FormatOptions options, MarkedSpan& span) {
    if (d.layout == nullptr) return nullptr;
    const TextLayout& layout = *d.layout;
    if (!layout.laidOut) return nullptr;
    // Whether the operands are digits alone is settled before anything is written.
    switch (d.placeholder) {
        case Placeholder::None:
            break;
        case Placeholder::Word:
            if (d.romMarked) {
                if (options.romNames && romRoutineName(d.word)) return nullptr;
            } else if (labels.find(d.word)) {
                return nullptr;
            }
            break;
        case Placeholder::Relative:
            if (labels.find(d.word)) return nullptr;
            break;
        case Placeholder::Bytes:
            if (layout.digitsCount > d.valueCount) return nullptr;
            if (options.signedDisplacements && d.displacementIndex < layout.digitsCount &&
                d.values[d.displacementIndex] > 127)
                return nullptr;
            break;
    }
    std::memcpy(at, layout.chars.data(), TextLayout::ROOM);
    switch (d.placeholder) {
        case Placeholder::None:
            break;
        case Placeholder::Word:
            if (d.romMarked)
                span = {TextMark::Rom, offset + layout.digitsAt[0], offset + layout.digitsAt[0] + 4};
            putHex4(at + layout.digitsAt[0], d.word);
            break;
        case Placeholder::Relative:
            putHex4(at + layout.digitsAt[0], d.word);
            break;
        case Placeholder::Bytes:
            for (std::size_t i = 0; i < layout.digitsCount; ++i)
                putHex2(at + layout.digitsAt[i], d.values[i]);
            break;
    }
    return at + layout.length;
}

// Appends the instruction's bytes as hex2 pairs in memory order ("DDCB0546").
void appendBytesText(std::string& out, const DecodedInstruction& d);

}  // namespace qelt
