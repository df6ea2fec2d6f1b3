#include "z80/format.h"

#include <cstring>

#include "tables/hex.h"
#include "tables/rom_labels.h"
#include "tables/text.h"

namespace qelt {

namespace {

// Who writes an address operand's text.
enum class Namer : std::uint8_t { Digits, Hook, Routine };

Namer namerOf(const std::optional<AddressOperand>& operand, const LabelHook& labels, FormatStyle style) {
    if (!operand) return Namer::Digits;
    if (labels.names(*operand)) return Namer::Hook;
    if (operand->rom && style.romNames && romRoutineName(operand->address)) return Namer::Routine;
    return Namer::Digits;
}

const TextLayout& layoutOf(const DecodedInstruction& d, FormatStyle style) {
    return style.assembler ? d.form->assembler : d.form->layout;
}

// The leading mark the style leaves out, if any: 1 or 0 characters.
std::size_t skippedMark(const DecodedInstruction& d, FormatStyle style) {
    return !style.marks && d.form->marked() ? 1 : 0;
}

// Puts a "0" before digits that begin with a letter, as the assembler's numbers have it;
// `length`, that of the text from `text` on, grows by one.
void leadWithZero(char* digits, std::size_t& length, const char* text) {
    if (digits[0] <= '9') return;
    std::memmove(digits + 1, digits, length - static_cast<std::size_t>(digits - text));
    digits[0] = '0';
    ++length;
}

// The laid-out text with every number in place, written at `at` (room for TextLayout::ROOM
// characters); returns its length. The word's digits, for the span of a ROM address, are
// [wordBegin, wordEnd).
std::size_t putNumbers(char* at, const DecodedInstruction& d, FormatStyle style, std::size_t& wordBegin,
                       std::size_t& wordEnd) {
    const TextLayout& layout = layoutOf(d, style);
    std::memcpy(at, layout.chars, TextLayout::ROOM);
    std::size_t length = layout.length;
    const std::size_t skip = skippedMark(d, style);
    if (skip != 0) {
        length -= skip;
        std::memmove(at, at + skip, length);
    }
    switch (d.placeholder) {
        case Placeholder::None:
            break;
        case Placeholder::Word:
        case Placeholder::Relative: {
            char* digits = at + (layout.slots[0] - skip);
            if (d.endOfMemory) {
                // A relative jump's displacement past the end of memory: the placeholder stays.
                const std::size_t width = style.assembler ? 5 : 4;
                std::memmove(digits + 1, digits + width, length - static_cast<std::size_t>(digits - at) - width);
                digits[0] = 'd';
                length -= width - 1;
                break;
            }
            putHex4(digits, d.word);
            const std::size_t before = length;
            if (style.assembler) leadWithZero(digits, length, at);
            wordBegin = static_cast<std::size_t>(digits - at);
            wordEnd = wordBegin + 4 + (length - before) + (style.assembler ? 1 : 0);
            break;
        }
        case Placeholder::Bytes:
            // From the last number to the first: a change of length leaves the earlier ones in place.
            for (int i = layout.slotCount - 1; i >= 0; --i) {
                char* digits = at + (layout.slots[i] - skip);
                if (i >= d.valueCount) {
                    // A byte past the end of memory: the placeholder stays.
                    const std::size_t width = style.assembler ? 3 : 2;
                    const auto from = static_cast<std::size_t>(digits - at);
                    std::memmove(digits + 1, digits + width, length - from - width);
                    digits[0] = 'n';
                    length -= width - 1;
                    continue;
                }
                int v = d.values[static_cast<std::size_t>(i)];
                if (style.signedDisplacements && i == d.displacementIndex && v > 127 && digits[-1] == '+') {
                    digits[-1] = '-';
                    v = 256 - v;
                }
                putHex2(digits, v);
                if (style.assembler) leadWithZero(digits, length, at);
            }
            break;
    }
    return length;
}

}  // namespace

void AddressLabelHook::appendName(std::string& out, const AddressOperand& operand) const {
    if (const std::string* label = labels_.find(operand.address)) appendPrintable(out, *label);
}

char* writeDigitsOnlyText(char* at, std::size_t offset, const DecodedInstruction& d, const LabelHook& labels,
                          FormatStyle style, MarkedSpan& span) {
    if (namerOf(addressOperandOf(d), labels, style) != Namer::Digits) return nullptr;
    return writeDigitsText(at, offset, d, style, span);
}

char* writeDigitsText(char* at, std::size_t offset, const DecodedInstruction& d, FormatStyle style,
                      MarkedSpan& span) {
    const std::optional<AddressOperand> operand = addressOperandOf(d);
    std::size_t wordBegin = 0, wordEnd = 0;
    const std::size_t length = putNumbers(at, d, style, wordBegin, wordEnd);
    if (operand) span = {operand->rom ? TextMark::Rom : TextMark::None, offset + wordBegin, offset + wordEnd};
    return at + length;
}

char* writeDigitsOnlyText(char* at, std::size_t offset, const DecodedInstruction& d, const AddressLabels& labels,
                          FormatStyle style, MarkedSpan& span) {
    return writeDigitsOnlyText(at, offset, d, AddressLabelHook(labels), style, span);
}

MarkedSpan appendInstructionText(std::string& out, const DecodedInstruction& d, const LabelHook& labels,
                                 FormatStyle style) {
    MarkedSpan span;
    const std::size_t base = out.size();
    const std::optional<AddressOperand> operand = addressOperandOf(d);
    const Namer namer = namerOf(operand, labels, style);
    if (namer == Namer::Digits) {
        out.resize(base + TextLayout::ROOM);
        std::size_t wordBegin = 0, wordEnd = 0;
        out.resize(base + putNumbers(out.data() + base, d, style, wordBegin, wordEnd));
        if (operand) span = {operand->rom ? TextMark::Rom : TextMark::None, base + wordBegin, base + wordEnd};
        return span;
    }
    // A name in place of the one number: the text before its digits, the name, the rest.
    const TextLayout& layout = layoutOf(d, style);
    const std::size_t skip = skippedMark(d, style);
    const std::size_t slot = layout.slots[0];
    const std::size_t width = style.assembler ? 5 : 4;
    out.append(layout.chars + skip, slot - skip);
    span.mark = operand->rom ? TextMark::Rom : TextMark::Label;
    span.begin = out.size();
    if (namer == Namer::Hook) {
        labels.appendName(out, *operand);
    } else {
        out.append(*romRoutineName(operand->address));
    }
    span.end = out.size();
    out.append(layout.chars + slot + width, layout.length - slot - width);
    return span;
}

MarkedSpan appendInstructionText(std::string& out, const DecodedInstruction& d, const AddressLabels& labels,
                                 FormatStyle style) {
    return appendInstructionText(out, d, AddressLabelHook(labels), style);
}

// Bounded by byteCount, as length() may also count a byte past FFFFh.
void appendBytesText(std::string& out, const DecodedInstruction& d) {
    for (int i = 0; i < d.byteCount; ++i) appendHex2(out, d.bytes[static_cast<std::size_t>(i)]);
}

}  // namespace qelt
