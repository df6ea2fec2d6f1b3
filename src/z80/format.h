// Text from decoded instructions: the one formatter of the main page, the expanded view, the
// search and compare pages and the report. Label and ROM routine names are looked up here.
#pragma once

#include <cstdint>
#include <string>

#include "snapshot/address_labels.h"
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
// `at` stands in the caller's text, for the span.
char* writeDigitsOnlyText(char* at, std::size_t offset, const DecodedInstruction& d,
                          const AddressLabels& labels, FormatOptions options, MarkedSpan& span);

// Appends the instruction's bytes as hex2 pairs in memory order ("DDCB0546").
void appendBytesText(std::string& out, const DecodedInstruction& d);

}  // namespace qelt
