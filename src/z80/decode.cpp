#include "z80/decode.h"

#include <bit>
#include <cstring>

namespace qelt {

namespace {

const InstructionForm& formOf(int column, int row) {
    return InstructionForms[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
}

// The bytes that prefix an instruction: DD, CB and ED, and in full decoding (the second
// table) FD.
constexpr auto PREFIX_BYTES = [] {
    std::array<std::array<bool, 256>, 2> prefix{};
    for (auto& table : prefix) table[0xDD] = table[0xCB] = table[0xED] = true;
    prefix[1][0xFD] = true;
    return prefix;
}();

// The first `count` bytes of the window (at most seven) as the instruction's bytes; the
// rest stay 0. Copied as one word with the rest masked off: a copy of varying length is a call.
void takeBytes(DecodedInstruction& d, const std::array<std::uint8_t, 8>& window, std::int32_t count) {
    static_assert(sizeof d.bytes == 8);
    std::uint64_t word;
    std::memcpy(&word, window.data(), sizeof word);
    const auto bits = static_cast<unsigned>(8 * count);
    if constexpr (std::endian::native == std::endian::little) {
        word &= (std::uint64_t{1} << bits) - 1;
    } else {
        word &= ~(~std::uint64_t{0} >> bits);
    }
    std::memcpy(d.bytes.data(), &word, sizeof word);
    d.byteCount = static_cast<std::uint8_t>(count);
}

}  // namespace

std::string_view indexYText(int column, int row) {
    return formOf(column == COL_DDCB ? COL_FDCB : COL_FD, row & 0xFF).text;
}

DecodedInstruction decodeInstruction(const MemoryImage& memory, std::int32_t address, DecodeOptions options) {
    // The bytes from `address` on: an instruction reads at most seven (four prefixes and the
    // opcode, or a prefix, the opcode and a word). Where they all lie in the image they are
    // copied straight from it.
    constexpr std::size_t WINDOW = 8;
    std::array<std::uint8_t, WINDOW> window;
    if (address >= MEMORY_START && address + static_cast<std::int32_t>(WINDOW) - 1 <= MEMORY_END) {
        std::memcpy(window.data(), memory.bytes().data() + (address - MEMORY_START), WINDOW);
    } else {
        for (std::size_t i = 0; i < WINDOW; ++i)
            window[i] = static_cast<std::uint8_t>(memory.readByte(address + static_cast<std::int32_t>(i)));
    }
    auto read = [&window, address](std::int32_t at) {
        return static_cast<int>(window[static_cast<std::size_t>(at - address)]);
    };

    // Prefix bytes: DD, CB and ED (and FD in full decoding), at most four, and none after a
    // CB or an ED.
    int prefixLength = 0;
    const auto& prefixes = PREFIX_BYTES[options.fullIndex ? 1 : 0];
    while (prefixLength < 4) {
        const int b = window[static_cast<std::size_t>(prefixLength)];
        if (!prefixes[static_cast<std::size_t>(b)]) break;
        ++prefixLength;
        if (b == 0xCB || b == 0xED) break;
    }
    const int first = window[0];
    // Full decoding runs them as the CPU does: a DD or FD that another DD, FD or ED follows
    // has no effect, and is an instruction of one byte, the table's text of the byte alone
    // ("[IX  Prefix]", "[IY  Prefix]").
    if (options.fullIndex && prefixLength >= 2 && (first == 0xDD || first == 0xFD) && window[1] != 0xCB)
        prefixLength = 0;
    std::int32_t p = address + prefixLength;

    const int opcode = read(p);
    const InstructionForm* form = nullptr;
    int row = opcode;
    bool indexedBit = false;  // DD CB: the byte read is the displacement, the row follows it
    if (prefixLength == 0) {
        form = &formOf(COL_PLAIN, opcode);
    } else if (prefixLength == 1) {
        const int column = first == 0xDD ? COL_DD : first == 0xFD ? COL_FD : first == 0xCB ? COL_CB : COL_ED;
        form = &formOf(column, opcode);
    } else if (prefixLength == 2 && (first == 0xDD || first == 0xFD) && window[1] == 0xCB) {
        indexedBit = true;
        ++p;
        row = read(p);
        form = &formOf(first == 0xDD ? COL_DDCB : COL_FDCB, row);
    } else {
        form = &UNKNOWN_FORM;
    }

    DecodedInstruction d;
    d.start = address;
    d.form = form;
    d.text = form->text;
    d.mnemonic = form->mnemonic();
    d.undocumented = form->undocumented;
    d.prefixIgnored = form->prefixIgnored;
    d.placeholder = form->placeholder;
    d.displacementIndex = form->displacementIndex;
    // The bytes read are those from `address` up to `last`.
    std::int32_t last = p;

    switch (form->placeholder) {
        case Placeholder::Word: {
            const int lo = read(p + 1);
            const int hi = read(p + 2);
            p += 2;
            last = p;
            d.word = hi * 256 + lo;
            // A jump or call into the ROM is always shown as a ROM address.
            d.romMarked = form->romMarked && d.word < MEMORY_START;
            d.addressKind = form->wordKind;
            d.address = d.word;
            break;
        }
        case Placeholder::Bytes:
            for (int i = 0; i < form->byteCount; ++i) {
                if (indexedBit && i == 0) {
                    // The displacement sits before the row byte and is already read.
                    d.values[0] = static_cast<std::uint8_t>(opcode);
                    d.valueCount = 1;
                    continue;
                }
                ++p;
                if (p > MEMORY_END) break;  // this "n" and any after it stay in the text
                last = p;
                d.values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(read(p));
                d.valueCount = static_cast<std::uint8_t>(i + 1);
            }
            if (form->portIndex < d.valueCount) {
                d.addressKind = AddressKind::Port;
                d.address = d.values[form->portIndex];
            }
            break;
        case Placeholder::Relative: {
            ++p;
            if (p > MEMORY_END) {
                d.endOfMemory = true;
                d.next = p;
                takeBytes(d, window, last - address + 1);
                return d;
            }
            last = p;
            const int e = read(p);
            d.word = (p + 1 + (e > 127 ? e - 256 : e)) & 0xFFFF;
            d.addressKind = AddressKind::RelativeJump;
            d.address = d.word;
            break;
        }
        case Placeholder::None:
            if (form->rst) {
                d.addressKind = AddressKind::Rst;
                d.address = row & 0x38;
            }
            break;
    }
    d.next = p + 1;
    takeBytes(d, window, last - address + 1);
    return d;
}

Operands operandsOf(const DecodedInstruction& d) {
    const InstructionForm* form = d.form;
    Operands out;
    out.count = form->operandCount;
    for (std::size_t i = 0; i < form->operandCount; ++i) {
        const OperandForm& of = form->operands[i];
        Operand& o = out.items[i];
        o.kind = of.kind;
        o.text = form->text.view().substr(of.begin, of.length);
        switch (of.kind) {
            case OperandKind::Register:
                break;
            case OperandKind::Immediate16:
                o.value = d.word;
                break;
            case OperandKind::Immediate8:
            case OperandKind::Displacement:
                o.known = of.valueIndex < d.valueCount;
                o.value = o.known ? d.values[of.valueIndex] : 0;
                if (of.kind == OperandKind::Displacement && o.value > 127) o.value -= 256;
                break;
            case OperandKind::Address:
                if (form->placeholder == Placeholder::Bytes) {
                    o.known = of.valueIndex < d.valueCount;
                    o.value = o.known ? d.values[of.valueIndex] : 0;
                } else if (form->rst) {
                    o.value = of.valueIndex;
                } else {
                    o.value = d.word;
                }
                break;
        }
    }
    return out;
}

}  // namespace qelt
