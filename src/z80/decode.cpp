#include "z80/decode.h"

#include <string_view>

#include "tables/opcodes.h"

namespace qelt {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void appendHex2(std::string& out, int byte) {
    out += HEX_DIGITS[(byte >> 4) & 15];
    out += HEX_DIGITS[byte & 15];
}

// Four hex digits into a small buffer, for comparing against label addresses without
// building a string.
struct Hex4 {
    char digits[4];
    explicit Hex4(int value) {
        for (int i = 3; i >= 0; --i) {
            digits[i] = HEX_DIGITS[value & 15];
            value >>= 4;
        }
    }
    std::string_view view() const { return {digits, 4}; }
};

// An "nn" or "d" operand: the label of the address when the table has one, else the digits.
void appendAddressOperand(std::string& out, const AnnotationTables& annotations, const Hex4& address) {
    if (const std::string* label = findAddressLabel(annotations, address.view())) {
        out += LABEL_BEGIN;
        out += *label;
        out += LABEL_END;
    } else {
        out.append(address.view());
    }
}

bool isPrefixByte(int b) { return b == 0xDD || b == 0xCB || b == 0xED; }

}  // namespace

const std::string* findAddressLabel(const AnnotationTables& annotations, std::string_view address) {
    for (const AddressLabel& entry : annotations.addressLabels)
        if (entry.address == address) return &entry.label;
    return nullptr;
}

DecodedInstruction decodeInstruction(const MemoryImage& memory, const AnnotationTables& annotations,
                                     std::int32_t address) {
    DecodedInstruction d;
    d.start = address;

    // Prefix bytes: DD, CB and ED, at most four, and none after a CB or an ED.
    int prefix[4];
    int prefixLength = 0;
    std::int32_t p = address;
    while (prefixLength < 4) {
        if (prefixLength > 0 && (prefix[prefixLength - 1] == 0xCB || prefix[prefixLength - 1] == 0xED)) break;
        int b = memory.readByte(p);
        if (!isPrefixByte(b)) break;
        prefix[prefixLength++] = b;
        appendHex2(d.bytesText, b);
        ++p;
    }

    int opcode = memory.readByte(p);
    appendHex2(d.bytesText, opcode);
    std::string_view table;
    bool indexedBit = false;  // DD CB: the byte read is the displacement, the row follows it
    if (prefixLength == 0) {
        table = OpcodeTable[static_cast<std::size_t>(opcode)][COL_PLAIN];
    } else if (prefixLength == 1) {
        int column = prefix[0] == 0xDD ? COL_DD : prefix[0] == 0xCB ? COL_CB : COL_ED;
        table = OpcodeTable[static_cast<std::size_t>(opcode)][static_cast<std::size_t>(column)];
    } else if (prefixLength == 2 && prefix[0] == 0xDD && prefix[1] == 0xCB) {
        indexedBit = true;
        ++p;
        int row = memory.readByte(p);
        appendHex2(d.bytesText, row);
        table = OpcodeTable[static_cast<std::size_t>(row)][COL_DDCB];
    } else {
        table = "??";
    }

    // Operands: the first kind of placeholder present is the only one filled in.
    std::string& text = d.text;
    if (std::size_t at = table.find("nn"); at != std::string_view::npos) {
        int lo = memory.readByte(p + 1);
        int hi = memory.readByte(p + 2);
        p += 2;
        int value = hi * 256 + lo;
        Hex4 digits(value);
        text.append(table.substr(0, at));
        // A jump or call into the ROM is always shown as a ROM address, even when the
        // address has a label of its own.
        bool romTarget = value < MEMORY_START && (table.starts_with("J") || table.starts_with("CALL"));
        if (romTarget) {
            text += ROM_BEGIN;
            text.append(digits.view());
            text += ROM_END;
        } else {
            appendAddressOperand(text, annotations, digits);
        }
        text.append(table.substr(at + 2));
        appendHex2(d.bytesText, lo);
        appendHex2(d.bytesText, hi);
    } else if (table.find('n') != std::string_view::npos) {
        bool replacing = true;
        bool displacementPending = indexedBit;
        for (char c : table) {
            if (c != 'n' || !replacing) {
                text += c;
                continue;
            }
            if (displacementPending) {
                // The displacement sits before the row byte and is already in bytesText.
                appendHex2(text, opcode);
                displacementPending = false;
                continue;
            }
            ++p;
            if (p > MEMORY_END) {
                replacing = false;
                text += c;
                continue;
            }
            int v = memory.readByte(p);
            appendHex2(text, v);
            appendHex2(d.bytesText, v);
        }
    } else if (std::size_t jumpAt = table.find('d'); jumpAt != std::string_view::npos) {
        ++p;
        if (p > MEMORY_END) {
            d.endOfMemory = true;
            d.text.assign(table);
            d.next = p;
            return d;
        }
        int e = memory.readByte(p);
        int target = (p + 1 + (e > 127 ? e - 256 : e)) & 0xFFFF;
        text.append(table.substr(0, jumpAt));
        appendAddressOperand(text, annotations, Hex4(target));
        text.append(table.substr(jumpAt + 1));
        appendHex2(d.bytesText, e);
    } else {
        text.assign(table);
    }
    d.next = p + 1;
    return d;
}

std::string stripMarkers(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != LABEL_BEGIN && c != LABEL_END && c != ROM_BEGIN && c != ROM_END) out += c;
    return out;
}

}  // namespace qelt
