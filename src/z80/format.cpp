/*
 * Turns a decoded instruction into display text by filling the placeholders of its table text.
 * appendInstructionText first tries writeDigitsOnlyText on a local buffer and, when that declines,
 * builds the text piece by piece as d.placeholder directs. Both routes give the coloured operand
 * as offsets into the whole output string, not into the part just added.
 */
#include "z80/format.h"

#include <cstring>

#include "tables/hex.h"
#include "tables/rom_labels.h"
#include "tables/text.h"

namespace qelt {

namespace {

// An address operand: its label where it has one, else four digits.
MarkedSpan appendAddress(std::string& out, std::int32_t address, const AddressLabels& labels) {
    MarkedSpan span;
    if (const std::string* label = labels.find(address)) {
        span.mark = TextMark::Label;
        span.begin = out.size();
        appendPrintable(out, *label);
        span.end = out.size();
    } else {
        appendHex4(out, address);
    }
    return span;
}

}  // namespace

MarkedSpan appendInstructionText(std::string& out, const DecodedInstruction& d, const AddressLabels& labels,
                                 FormatOptions options) {
    MarkedSpan span;
    // The quick route copies a full ROOM characters whatever the text's length; just the part
    // before `end` is appended.
    char laidOut[TextLayout::ROOM];
    // On nullptr neither `out` nor `span` has been changed, so the slower route starts clean.
    if (const char* end = writeDigitsOnlyText(laidOut, out.size(), d, labels, options, span)) {
        out.append(laidOut, static_cast<std::size_t>(end - laidOut));
        return span;
    }
    const std::string_view text = d.text;
    switch (d.placeholder) {
        case Placeholder::None:
            out.append(text);
            break;
        case Placeholder::Word: {
            const std::size_t at = text.find("nn");
            out.append(text.substr(0, at));
            // A ROM operand takes this branch without a label lookup, so a label at the same
            // address does not show.
            if (d.romMarked) {
                span.mark = TextMark::Rom;
                span.begin = out.size();
                std::optional<std::string_view> name;
                if (options.romNames) name = romRoutineName(d.word);
                if (name) {
                    out.append(*name);
                } else {
                    appendHex4(out, d.word);
                }
                span.end = out.size();
            } else {
                span = appendAddress(out, d.word, labels);
            }
            out.append(text.substr(at + 2));
            break;
        }
        case Placeholder::Relative: {
            // The search is for a lower-case d, so the D of DJNZ is passed over.
            const std::size_t at = text.find('d');
            out.append(text.substr(0, at));
            span = appendAddress(out, d.word, labels);
            out.append(text.substr(at + 1));
            break;
        }
        case Placeholder::Bytes: {
            std::size_t index = 0;
            std::size_t from = 0;
            for (std::size_t at; (at = text.find('n', from)) != std::string_view::npos;
                 from = at + 1, ++index) {
                out.append(text.substr(from, at - from));
                // The `continue` still runs the loop's step, which moves `from` and `index` past
                // this placeholder.
                if (index >= d.valueCount) {
                    // A byte past the end of memory: the placeholder stays.
                    out += 'n';
                    continue;
                }
                const int v = d.values[index];
                // For FEh, v is 254: the '+' already in `out` becomes '-' and 256 - 254 gives 02,
                // so (IX+FE) reads (IX-02).
                if (options.signedDisplacements && index == d.displacementIndex && v > 127 && !out.empty() &&
                    out.back() == '+') {
                    out.back() = '-';
                    appendHex2(out, 256 - v);
                } else {
                    appendHex2(out, v);
                }
            }
            out.append(text.substr(from));
            break;
        }
    }
    return span;
}

// Bounded by byteCount, as length() may also count a byte past FFFFh.
void appendBytesText(std::string& out, const DecodedInstruction& d) {
    for (int i = 0; i < d.byteCount; ++i) appendHex2(out, d.bytes[static_cast<std::size_t>(i)]);
}

}  // namespace qelt
