// Text from decoded instructions: the one formatter of the main page, the expanded view, the
// search and compare pages, the cross-references, the report and the assembler source. A
// style says how numbers and names are written; a label hook says what stands for an address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "annotations/address_labels.h"
#include "z80/decode.h"

namespace qelt {

// The part of a formatted text that the screens colour: an address label used as an
// operand, or a ROM address (or the ROM routine's name in its place).
enum class TextMark : std::uint8_t { None, Label, Rom };

// Where the text of an instruction's address operand lies, and how it is marked: a label,
// a ROM address (or routine name), or, in digits, none (TextMark::None). An instruction
// without an address operand gives an empty span.
struct MarkedSpan {
    TextMark mark = TextMark::None;
    std::size_t begin = 0;  // offsets into the text the formatter appended to
    std::size_t end = 0;
};

// How the text is written. The default is the program's own notation, as the main page
// shows it: "LD   (IX+FE),2A", "CALL 0D6B", "*LD   B,IXh".
struct FormatStyle {
    bool romNames = false;             // a ROM routine's name in place of its address
    bool signedDisplacements = false;  // (IX-02) rather than (IX+FE)
    // The assembler's notation: numbers as pasmo reads them ("0C000h", "2Ah"), the halves
    // of IX and IY in capitals ("IXH"). Displacements are signed when signedDisplacements is.
    bool assembler = false;
    bool marks = true;  // the leading "*" (undocumented) or "+" (a prefix with no effect)
};

// An address operand, as the label hook is asked about it: an instruction's "nn" or a
// relative jump's target. (Bytes, ports and RST operands are never looked up.)
struct AddressOperand {
    std::int32_t address = 0;
    AddressKind kind = AddressKind::None;  // Call, Jump, RelativeJump, MemoryRead, MemoryWrite, Value
    // A jump or call into the ROM (the table's text begins with "J" or "CALL", the address is
    // below 4000h): its text is marked TextMark::Rom, whoever writes it.
    bool rom = false;
};

// The label hook: what stands for an address operand in place of its digits. For each
// address operand the formatter asks `names`; where it answers true, the formatter calls
// `appendName`, which appends the operand's whole text (a label, an assembler symbol, a link
// with its markup) to `out`; the formatter writes nothing else for that operand. Where it
// answers false, the formatter writes the digits in the style's notation, or for a ROM
// operand with FormatStyle::romNames the routine's name where the ROM table has one. The
// text that stands for a hook's name, a ROM address or a routine's name is the marked span
// of the result (TextMark::Label, or TextMark::Rom when the operand is a ROM operand).
// `names` is asked of every instruction with such an operand, so it should be cheap.
class LabelHook {
public:
    virtual bool names(const AddressOperand& operand) const = 0;
    virtual void appendName(std::string& out, const AddressOperand& operand) const = 0;

protected:
    ~LabelHook() = default;
};

// No names: every address operand in digits (or a ROM routine's name, as the style says).
class NoNames final : public LabelHook {
public:
    bool names(const AddressOperand&) const override { return false; }
    void appendName(std::string&, const AddressOperand&) const override {}
};

// The address-label table as the hook: an address operand with a label shows the label,
// with its unprintable characters as "?"; a jump or call into the ROM stays a ROM address
// whatever label its address has.
class AddressLabelHook final : public LabelHook {
public:
    explicit AddressLabelHook(const AddressLabels& labels) : labels_(labels) {}
    bool names(const AddressOperand& operand) const override {
        return !operand.rom && labels_.find(operand.address) != nullptr;
    }
    void appendName(std::string& out, const AddressOperand& operand) const override;

private:
    const AddressLabels& labels_;
};

// The address operand of an instruction, if it has one the hook is asked about.
inline std::optional<AddressOperand> addressOperandOf(const DecodedInstruction& d) {
    if ((d.placeholder != Placeholder::Word && d.placeholder != Placeholder::Relative) || d.endOfMemory)
        return std::nullopt;
    return AddressOperand{d.word, d.addressKind, d.romMarked};
}

// Appends the instruction's text to `out`: its table text with the placeholders filled in
// (an "n" whose byte would lie past FFFFh stays "n"), in the style's notation, each address
// operand as the hook names it. Returns where in `out` the address operand lies.
MarkedSpan appendInstructionText(std::string& out, const DecodedInstruction& d, const LabelHook& labels,
                                 FormatStyle style = {});
// The same with the address-label table as the hook (AddressLabelHook).
MarkedSpan appendInstructionText(std::string& out, const DecodedInstruction& d, const AddressLabels& labels,
                                 FormatStyle style = {});

// Room that writeDigitsOnlyText may fill.
inline constexpr std::size_t INSTRUCTION_TEXT_ROOM = TextLayout::ROOM;

// The same for nearly every instruction, written at `at`, which has room for
// INSTRUCTION_TEXT_ROOM characters (all of which may be written): where no name stands for
// an operand (the hook names none and no ROM routine's name is asked for), the text is
// written and its end returned; else nullptr, and appendInstructionText makes it. `offset`
// is where `at` stands in the caller's text, for the span.
char* writeDigitsOnlyText(char* at, std::size_t offset, const DecodedInstruction& d, const LabelHook& labels,
                          FormatStyle style, MarkedSpan& span);
char* writeDigitsOnlyText(char* at, std::size_t offset, const DecodedInstruction& d, const AddressLabels& labels,
                          FormatStyle style, MarkedSpan& span);
// The same with every address operand in digits, whatever a hook would name and the style's
// romNames: never nullptr.
char* writeDigitsText(char* at, std::size_t offset, const DecodedInstruction& d, FormatStyle style,
                      MarkedSpan& span);

// Appends the instruction's bytes as hex2 pairs in memory order ("DDCB0546").
void appendBytesText(std::string& out, const DecodedInstruction& d);

}  // namespace qelt
