// Z80 instruction decoding, table-driven from OpcodeTable. Decoding gives values: the
// instruction's bytes, its table text and its operands. Text for the screens and the report
// is made from them by the formatter (z80/format.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "snapshot/memory.h"
#include "tables/opcodes.h"

namespace qelt {

struct Operand {
    OperandKind kind = OperandKind::Register;
    std::string_view text;  // the operand as the table writes it: "HL", "(nn)", "(IX+n)"
    std::int32_t value = 0;
    bool known = true;  // false for an "n" whose byte would lie past FFFFh
};

struct DecodedInstruction {
    static constexpr int MAX_BYTES = 8;
    static constexpr int MAX_OPERANDS = 3;

    std::int32_t start = 0;
    std::int32_t next = 0;     // the address after the instruction (past FFFFh at the end)
    bool endOfMemory = false;  // a relative jump's displacement byte would lie past FFFFh

    // The bytes of the instruction in memory order, prefixes included. An "n" past FFFFh
    // is not read, so there may be fewer than next - start.
    std::array<std::uint8_t, MAX_BYTES> bytes{};
    std::uint8_t byteCount = 0;

    std::string_view text;       // the table text with its placeholders: "LD   HL,nn"
    std::string_view mnemonic;   // "LD", "CALL", "[IY  Prefix]", "??"
    bool undocumented = false;   // the table text is marked "*"
    bool prefixIgnored = false;  // marked "+": the DD prefix has no effect

    // The operand values behind the placeholders of `text`.
    Placeholder placeholder = Placeholder::None;
    std::int32_t word = 0;                  // "nn", or a relative jump's target
    std::array<std::uint8_t, 2> values{};   // the "n" bytes, left to right
    std::uint8_t valueCount = 0;            // how many "n" were read (the rest stay "n")
    std::uint8_t displacementIndex = 0xFF;  // which "n" is an index displacement, if any
    bool romMarked = false;                 // a jump or call into the ROM: shown as a ROM address

    // The address the instruction names, if any, and what it does with it.
    AddressKind addressKind = AddressKind::None;
    std::int32_t address = 0;

    const InstructionForm* form = &UNKNOWN_FORM;  // what the table text holds (tables/opcodes.h)

    int length() const { return next - start; }
};

// The operands of a decoded instruction, left to right: "LD   (IX+n),n" has the
// displacement and the 8-bit value, "JP   NZ,nn" the condition and the address.
struct Operands {
    std::array<Operand, DecodedInstruction::MAX_OPERANDS> items{};
    int count = 0;
    const Operand* begin() const { return items.data(); }
    const Operand* end() const { return items.data() + count; }
};
Operands operandsOf(const DecodedInstruction& d);

// How prefixes are decoded. Plain: FDh is an instruction of its own ("[IY  Prefix]"), and a
// run of prefixes that makes no instruction is one "??". Full: as the CPU runs them. FDh
// prefixes decode as DDh ones with IY in place of IX, and a DDh or FDh that DDh, FDh or EDh
// follows has no effect: it is an instruction of one byte ("[IX  Prefix]", "[IY  Prefix]"),
// so that only the last of a run of them counts.
struct DecodeOptions {
    bool fullIndex = false;
};

// Decodes the instruction at `address`, reading memory through readByte.
DecodedInstruction decodeInstruction(const MemoryImage& memory, std::int32_t address,
                                     DecodeOptions options = {});

// The table text of an FDh-prefixed instruction in full decoding: the DDh column's text
// with IY in place of IX (column COL_DD or COL_DDCB of OpcodeTable).
std::string_view indexYText(int column, int row);

}  // namespace qelt
