#include "z80/decode.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <string>

#include "tables/opcodes.h"

namespace qelt {

// One operand of a table text: where it stands and which placeholder, if any, it holds.
struct OperandForm {
    std::uint8_t begin = 0, length = 0;
    OperandKind kind = OperandKind::Register;
    std::uint8_t valueIndex = 0;  // for Immediate8, Displacement and ports: which "n"
};

// What decoding needs to know of one table text, worked out once.
struct InstructionForm {
    std::string_view text;
    std::string_view mnemonic;
    bool undocumented = false;
    bool prefixIgnored = false;
    Placeholder placeholder = Placeholder::None;
    std::uint8_t byteCount = 0;             // the number of "n"
    std::uint8_t displacementIndex = 0xFF;  // which "n" is an index displacement
    std::uint8_t portIndex = 0xFF;          // which "n" is a port
    bool romMarked = false;                 // the text as stored begins with "J" or "CALL"
    AddressKind wordKind = AddressKind::None;
    bool rst = false;
    std::uint8_t operandCount = 0;
    std::array<OperandForm, DecodedInstruction::MAX_OPERANDS> operands{};
    TextLayout layout;
};

namespace {

// The two columns that full decoding adds: FD and FD CB, the DD columns with IY for IX.
constexpr int COL_FD = OPCODE_COLUMNS;
constexpr int COL_FDCB = OPCODE_COLUMNS + 1;
constexpr int FORM_COLUMNS = OPCODE_COLUMNS + 2;

std::string replaceIndexRegister(std::string_view text) {
    std::string out(text);
    if (out.find('[') != std::string::npos) return out;  // prefix notes stay as they are
    for (std::size_t at = 0; (at = out.find("IX", at)) != std::string::npos; at += 2) out[at + 1] = 'Y';
    return out;
}

// The texts of the two FD columns, each made when its form is first worked out (under
// formTableMutex): a report of ROM code meets a few dozen of the 512.
std::array<std::array<std::string, OPCODE_ROWS>, 2>& indexYTexts() {
    static std::array<std::array<std::string, OPCODE_ROWS>, 2> texts;
    return texts;
}

// The text with each placeholder of its kind ("nn", "d" or each "n") widened to its digits.
TextLayout layOut(std::string_view text, Placeholder placeholder) {
    TextLayout layout;
    const std::string_view mark = placeholder == Placeholder::Word       ? "nn"
                                  : placeholder == Placeholder::Relative ? "d"
                                  : placeholder == Placeholder::Bytes    ? "n"
                                                                         : "";
    const std::size_t digits = placeholder == Placeholder::Bytes ? 2 : 4;
    // The formatter fills in the first "nn" or "d", and every "n".
    const std::size_t most = placeholder == Placeholder::Bytes ? layout.digitsAt.size() : 1;
    std::size_t length = 0;
    std::size_t slots = 0;
    auto put = [&](std::string_view piece) {
        if (length + piece.size() > TextLayout::ROOM) return false;
        piece.copy(layout.chars.data() + length, piece.size());
        length += piece.size();
        return true;
    };
    std::size_t from = 0;
    for (std::size_t at;
         slots < most && !mark.empty() && (at = text.find(mark, from)) != std::string_view::npos;
         from = at + mark.size()) {
        if (!put(text.substr(from, at - from))) return {};
        layout.digitsAt[slots++] = static_cast<std::uint8_t>(length);
        if (!put(std::string_view("0000", digits))) return {};
    }
    const std::string_view rest = text.substr(from);
    if (!put(rest) || (placeholder == Placeholder::Bytes && rest.find('n') != std::string_view::npos))
        return {};
    layout.length = static_cast<std::uint8_t>(length);
    layout.digitsCount = static_cast<std::uint8_t>(slots);
    layout.laidOut = true;
    return layout;
}

InstructionForm analyseText(std::string_view text, int row) {
    InstructionForm f;
    f.text = text;
    std::string_view body = text;
    if (body.starts_with('*')) {
        f.undocumented = true;
        body.remove_prefix(1);
    } else if (body.starts_with('+')) {
        f.prefixIgnored = true;
        body.remove_prefix(1);
    }
    const std::size_t bodyAt = text.size() - body.size();
    if (body.starts_with('[') || body == "??") {
        f.mnemonic = body;
        return f;
    }
    const std::size_t blank = body.find(' ');
    f.mnemonic = body.substr(0, blank);
    f.romMarked = text.starts_with("J") || text.starts_with("CALL");
    f.rst = f.mnemonic == "RST";

    if (text.find("nn") != std::string_view::npos) {
        f.placeholder = Placeholder::Word;
    } else if (text.find('n') != std::string_view::npos) {
        f.placeholder = Placeholder::Bytes;
    } else if (text.find('d') != std::string_view::npos) {
        f.placeholder = Placeholder::Relative;
    }

    // The operands: the rest of the text after the mnemonic's field, split at commas.
    if (blank == std::string_view::npos) return f;
    std::size_t at = body.find_first_not_of(' ', blank);
    if (at == std::string_view::npos) return f;
    at += bodyAt;
    int nSeen = 0;
    while (at <= text.size() && f.operandCount < DecodedInstruction::MAX_OPERANDS) {
        std::size_t comma = text.find(',', at);
        std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        std::string_view piece = text.substr(at, end - at);
        OperandForm& o = f.operands[f.operandCount];
        o.begin = static_cast<std::uint8_t>(at);
        o.length = static_cast<std::uint8_t>(piece.size());
        if (f.placeholder == Placeholder::Word && piece.find("nn") != std::string_view::npos) {
            if (f.mnemonic == "CALL") {
                f.wordKind = AddressKind::Call;
            } else if (f.mnemonic == "JP") {
                f.wordKind = AddressKind::Jump;
            } else if (piece.starts_with('(')) {
                f.wordKind = f.operandCount == 0 ? AddressKind::MemoryWrite : AddressKind::MemoryRead;
            } else {
                f.wordKind = AddressKind::Value;
            }
            o.kind = f.wordKind == AddressKind::Value ? OperandKind::Immediate16 : OperandKind::Address;
        } else if (f.placeholder == Placeholder::Bytes && piece.find('n') != std::string_view::npos) {
            // At most one "n" per operand.
            o.valueIndex = static_cast<std::uint8_t>(nSeen);
            if (piece.find("+n") != std::string_view::npos) {
                o.kind = OperandKind::Displacement;
                f.displacementIndex = static_cast<std::uint8_t>(nSeen);
            } else if (piece == "(n)") {
                o.kind = OperandKind::Address;
                f.portIndex = static_cast<std::uint8_t>(nSeen);
            } else {
                o.kind = OperandKind::Immediate8;
            }
            ++nSeen;
        } else if (f.placeholder == Placeholder::Relative && piece.find('d') != std::string_view::npos) {
            o.kind = OperandKind::Address;
        } else if (f.rst) {
            o.kind = OperandKind::Address;
            o.valueIndex = static_cast<std::uint8_t>(row & 0x38);
        }
        ++f.operandCount;
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    f.byteCount = static_cast<std::uint8_t>(nSeen);
    return f;
}

InstructionForm analyse(std::string_view text, int row) {
    InstructionForm f = analyseText(text, row);
    f.layout = layOut(text, f.placeholder);
    return f;
}

// Each table text is worked out the first time an instruction of it is decoded: a short
// command meets a few hundred of the 1,792, and working out all of them would cost it more
// than decoding the whole memory. The forms are kept in the order they are first needed, so
// that the memory a command touches is that of the forms it meets.
using FormTable = std::array<std::array<std::atomic<const InstructionForm*>, OPCODE_ROWS>, FORM_COLUMNS>;
constinit FormTable formTable{};
constinit std::array<InstructionForm, FORM_COLUMNS * OPCODE_ROWS> formPool{};
constinit std::size_t formsMade = 0;
constinit std::mutex formTableMutex{};

// Works out the form of a table text unless another caller did meanwhile.
[[gnu::noinline]] const InstructionForm* makeForm(int column, int row) {
    const std::lock_guard lock(formTableMutex);
    auto& slot = formTable[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
    if (const InstructionForm* made = slot.load(std::memory_order_relaxed)) return made;
    const auto r = static_cast<std::size_t>(row);
    std::string_view text;
    if (column < OPCODE_COLUMNS) {
        text = OpcodeTable[r][static_cast<std::size_t>(column)];
    } else {
        std::string& own = indexYTexts()[column == COL_FD ? 0 : 1][r];
        own = replaceIndexRegister(OpcodeTable[r][column == COL_FD ? COL_DD : COL_DDCB]);
        text = own;
    }
    InstructionForm& form = formPool[formsMade++];
    form = analyse(text, row);
    slot.store(&form, std::memory_order_release);
    return &form;
}

inline const InstructionForm& formOf(int column, int row) {
    const InstructionForm* form =
        formTable[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)].load(
            std::memory_order_acquire);
    if (form == nullptr) [[unlikely]]
        form = makeForm(column, row);
    return *form;
}

// The bytes that prefix an instruction: DD, CB and ED, and in full decoding (the second
// table) FD.
constexpr auto PREFIX_BYTES = [] {
    std::array<std::array<bool, 256>, 2> prefix{};
    for (auto& table : prefix) table[0xDD] = table[0xCB] = table[0xED] = true;
    prefix[1][0xFD] = true;
    return prefix;
}();

const InstructionForm& unknownForm() {
    static const InstructionForm f = analyse("??", 0);
    return f;
}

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
        form = &unknownForm();
    }

    DecodedInstruction d;
    d.start = address;
    d.form = form;
    d.layout = &form->layout;
    d.text = form->text;
    d.mnemonic = form->mnemonic;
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
    if (form == nullptr) return {};
    Operands out;
    out.count = form->operandCount;
    for (std::size_t i = 0; i < form->operandCount; ++i) {
        const OperandForm& of = form->operands[i];
        Operand& o = out.items[i];
        o.kind = of.kind;
        o.text = form->text.substr(of.begin, of.length);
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
