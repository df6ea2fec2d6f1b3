// Z80 instruction decoding, table-driven from OpcodeTable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "snapshot/state.h"

namespace qelt {

// Marker characters inside DecodedInstruction::text: a label operand stands between
// LABEL_BEGIN and LABEL_END, a ROM address between ROM_BEGIN and ROM_END. They are never
// printed; screens colour the enclosed part, plain output drops them.
inline constexpr char LABEL_BEGIN = '\x00';
inline constexpr char LABEL_END = '\x01';
inline constexpr char ROM_BEGIN = '\x02';
inline constexpr char ROM_END = '\x03';

struct DecodedInstruction {
    std::int32_t start = 0;
    std::string bytesText;  // the instruction's bytes as hex2 pairs, in memory order
    std::string text;       // mnemonic with operands, may hold the marker characters
    std::int32_t next = 0;
    bool endOfMemory = false;
};

// Decodes the instruction at `address`, reading memory through readByte and the address
// labels of `annotations`.
DecodedInstruction decodeInstruction(const MemoryImage& memory, const AnnotationTables& annotations,
                                     std::int32_t address);
inline DecodedInstruction decodeInstruction(const Document& document, std::int32_t address) {
    return decodeInstruction(document.memory, document.annotations, address);
}

// The label of the first entry of the address-label table whose address text equals
// `address` (four hex digits), or nullptr.
const std::string* findAddressLabel(const AnnotationTables& annotations, std::string_view address);

// The text without its marker characters.
std::string stripMarkers(const std::string& text);

}  // namespace qelt
