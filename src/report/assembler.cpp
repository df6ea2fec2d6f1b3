#include "report/assembler.h"

#include <algorithm>
#include <map>
#include <set>

#include "annotations/control_file.h"
#include "tables/cp437.h"
#include "tables/outside_text.h"
#include "tables/rom_labels.h"
#include "tables/text.h"
#include "z80/decode.h"

namespace qelt {

namespace {

// A number as pasmo reads it: hexadecimal with "h", a leading 0 before a letter digit.
std::string hexNumber(int value, bool word) {
    std::string digits = word ? hex4(value) : hex2(value & 0xFF);
    if (digits[0] > '9') digits.insert(0, "0");
    return digits + "h";
}

using AsmOperand = AssemblerInstruction::Operand;

AsmOperand operandOf(AddressKind kind) {
    switch (kind) {
        case AddressKind::Call:
        case AddressKind::Jump:
            return AsmOperand::Jump;
        case AddressKind::RelativeJump:
            return AsmOperand::Relative;
        case AddressKind::MemoryRead:
        case AddressKind::MemoryWrite:
            return AsmOperand::Memory;
        case AddressKind::Value:
            return AsmOperand::Immediate;
        default:
            return AsmOperand::None;
    }
}

}  // namespace

AssemblerInstruction decodeForAssembler(const MemoryImage& memory, std::int32_t address, bool withText) {
    const DecodedInstruction d = decodeInstruction(memory, address, {.fullIndex = true});
    AssemblerInstruction in;
    in.length = d.length();
    in.operand = operandOf(d.addressKind);
    in.target = d.address;

    // What pasmo would not give back byte for byte.
    auto has = [&](std::string_view part) { return d.text.find(part) != std::string_view::npos; };
    const bool halves = has("IXh") || has("IXl") || has("IYh") || has("IYl");
    const int first = memory.readByte(address);
    const int second = memory.readByte(address + 1);
    std::int32_t rawTarget = d.word;
    if (d.placeholder == Placeholder::Relative && !d.endOfMemory) {
        const int e = memory.readByte(d.next - 1);
        rawTarget = d.next + (e > 127 ? e - 256 : e);
    }
    auto refuse = [&](const char* reason) {
        in.encodable = false;
        in.reason = reason;
    };
    if (d.endOfMemory) {
        // A relative jump at FFFFh: its displacement would be the byte after memory.
        in.length = 2;
        in.operand = AsmOperand::None;
        refuse("runs past the end of memory");
    } else if (d.mnemonic == "??") {
        refuse("prefixes with no instruction");
    } else if (d.prefixIgnored) {
        refuse("prefix with no effect");
    } else if (d.undocumented && !halves) {
        refuse("undocumented");
    } else if (first == 0xED && (second == 0x63 || second == 0x6B)) {
        refuse("ED form of an instruction pasmo writes shorter");
    } else if (d.placeholder == Placeholder::Relative && (rawTarget < 0 || rawTarget > 0xFFFF)) {
        refuse("jumps round the end of memory");
    }
    if (!withText) return in;

    // The table text with its placeholders filled in, in pasmo's form: the halves of IX and
    // IY in capitals (IXH), displacements signed (IX-02h), numbers with "h". An address
    // operand stands as ADDRESS_SLOT in `text` and as its number in `shown`.
    std::string& shown = in.shown;
    std::string& text = in.text;
    int value = 0;  // the next "n" of the text
    for (std::size_t i = 0; i < d.text.size(); ++i) {
        const char c = d.text[i];
        if (c == 'h' || c == 'l') {  // IXh, IYl: the only lower-case letters of a text besides placeholders
            shown += static_cast<char>(c - 'a' + 'A');
            text += static_cast<char>(c - 'a' + 'A');
        } else if (d.placeholder == Placeholder::Word && c == 'n' && i + 1 < d.text.size() &&
                   d.text[i + 1] == 'n') {
            shown += hexNumber(d.word, true);
            text += ADDRESS_SLOT;
            ++i;
        } else if (d.placeholder == Placeholder::Relative && c == 'd') {
            shown += hexNumber(d.word, true);
            text += ADDRESS_SLOT;
        } else if (d.placeholder == Placeholder::Bytes && c == 'n' && value < d.valueCount) {
            const int v = d.values[static_cast<std::size_t>(value)];
            std::string operand;
            if (value == d.displacementIndex && !shown.empty() && shown.back() == '+') {
                const int e = v > 127 ? v - 256 : v;
                shown.pop_back();
                text.pop_back();
                operand = (e < 0 ? "-" : "+") + hexNumber(e < 0 ? -e : e, false);
            } else {
                operand = hexNumber(v, false);
            }
            shown += operand;
            text += operand;
            ++value;
        } else {
            shown += c;
            text += c;
        }
    }
    if (!text.empty() && (text[0] == '*' || text[0] == '+')) text.erase(0, 1);
    // Operand bytes past the end of memory are not read; the table's text says more than they.
    if (address + in.length - 1 > MEMORY_END) shown = std::string(d.text);
    return in;
}

std::vector<CodeRange> codeDescriptionRanges(const AnnotationTables& tables) {
    std::vector<CodeRange> out;
    for (const RangeDescription& d : tables.codeDescriptions) {
        DescribedRange r = describedRange(d);
        out.push_back({r.start, r.end});
    }
    return out;
}

namespace {

constexpr std::int32_t FIRST = MEMORY_START;
constexpr std::int32_t LAST = MEMORY_END;
constexpr std::size_t COMMENT_COLUMN = 40;
const std::string INDENT(8, ' ');

// What the layout of the code needs of an instruction; its texts are made when it is written.
struct Shape {
    std::int32_t target = 0;
    std::uint8_t length = 0;  // 0: not decoded yet
    bool encodable = false;
    bool refersToAddress = false;  // jumps to, calls, reads or writes `target`
};

// One instruction of a code range, as it is written.
struct Entry {
    std::int32_t address;
    int bytes;  // written: the whole instruction, or the part before a label or the range end
    Shape shape;
    bool whole() const { return bytes == shape.length && shape.encodable; }
};

class SourceWriter {
public:
    SourceWriter(const MemoryImage& memory, const AnnotationTables& tables,
                 const std::vector<CodeRange>& code)
        : memory_(memory), isCode_(0x10000, false), labelled_(0x10000, false), stop_(0x10000, false) {
        for (const CodeRange& r : code)
            for (std::int32_t a = std::max(r.start, FIRST); a <= std::min(r.end, LAST); ++a)
                isCode_[a] = true;
        userNames_ = assemblerLabelNames(tables, names_);
        for (const auto& [address, name] : userNames_)
            if (address >= FIRST) labelled_[address] = true;
        addComments(tables.codeDescriptions);
        addComments(tables.dataDescriptions);
        decodeCode();
        for (std::int32_t a : romTargets_) {
            auto user = userNames_.find(a);
            romNames_[a] = user != userNames_.end() ? user->second : names_.claim("ROM_" + hex4(a));
        }
        for (std::int32_t a = FIRST; a <= LAST; ++a)
            if (labelled_[a] && !userNames_.count(a)) generatedNames_[a] = names_.claim("L" + hex4(a));
        for (std::int32_t a = FIRST; a <= LAST; ++a)
            stop_[a] = labelled_[a] || comments_.count(a) || (isCode_[a] && (a == FIRST || !isCode_[a - 1]));
    }

    std::string write(const std::string& snapshotName, const std::optional<Z80Registers>& registers) {
        out_.reserve(2 << 20);
        writeHeader(snapshotName, registers);
        std::size_t next = 0;  // the next code entry
        for (std::int32_t a = FIRST; a <= LAST;) {
            if (isCode_[a]) {
                const Entry& e = entries_[next++];
                // A description that starts inside an instruction stands above it.
                writeComments(a, a + e.bytes);
                if (labelled_[a]) out_ += nameAt(a) + ":\n";
                writeInstruction(e);
                a += e.bytes;
            } else {
                writeComments(a, a + 1);
                if (labelled_[a]) out_ += nameAt(a) + ":\n";
                a = writeDataRow(a);
            }
        }
        return std::move(out_);
    }

private:
    template <typename Table>
    void addComments(const Table& descriptions) {
        for (const RangeDescription& d : descriptions) {
            DescribedRange r = describedRange(d);
            if (r.end < FIRST) continue;
            comments_[std::max(r.start, FIRST)].push_back(cp437ToUtf8(d.description));
        }
    }

    // Decodes the code ranges, splitting an instruction where a label falls inside it, until
    // every address the instructions refer to has its label; a label added can split another
    // instruction and change what follows, so the ranges are decoded again until none is added.
    void decodeCode() {
        for (int round = 0; round < 16; ++round) {
            entries_.clear();
            romTargets_.clear();
            bool added = false;
            for (std::int32_t a = FIRST; a <= LAST;) {
                if (!isCode_[a]) {
                    ++a;
                    continue;
                }
                Shape& shape = shapes_[static_cast<std::size_t>(a - FIRST)];
                if (shape.length == 0) {
                    AssemblerInstruction in = decodeForAssembler(memory_, a, false);
                    using Op = AssemblerInstruction::Operand;
                    shape = {
                        in.target, static_cast<std::uint8_t>(in.length), in.encodable,
                        in.operand == Op::Jump || in.operand == Op::Relative || in.operand == Op::Memory};
                }
                Entry e{a, 0, shape};
                int n = 1;
                while (n < shape.length && a + n <= LAST && isCode_[a + n] && !labelled_[a + n]) ++n;
                e.bytes = n;
                if (e.whole() && shape.refersToAddress) {
                    if (shape.target < FIRST) {
                        romTargets_.insert(shape.target);
                    } else if (!labelled_[shape.target]) {
                        labelled_[shape.target] = true;
                        added = true;
                    }
                }
                entries_.push_back(e);
                a += n;
            }
            if (!added) return;
        }
        // Rounds still adding labels after so many: a label added in the last one may stand
        // inside an instruction, where it cannot be written; such a target stays a number.
        std::vector<bool> starts(LAST - FIRST + 1, false);
        for (const Entry& e : entries_) starts[static_cast<std::size_t>(e.address - FIRST)] = true;
        for (std::int32_t a = FIRST; a <= LAST; ++a)
            if (isCode_[a] && labelled_[a] && !starts[static_cast<std::size_t>(a - FIRST)])
                labelled_[a] = false;
    }

    // The name that stands for an address operand, or its number.
    std::string operandText(const AssemblerInstruction& in) const {
        const std::int32_t t = in.target;
        if (t < FIRST && in.operand != AssemblerInstruction::Operand::Immediate) {
            if (auto rom = romNames_.find(t); rom != romNames_.end()) return rom->second;
        } else if (t >= FIRST && labelled_[t]) {
            return nameAt(t);
        }
        return hexNumber(t, true);
    }

    const std::string& nameAt(std::int32_t a) const {
        auto user = userNames_.find(a);
        return user != userNames_.end() ? user->second : generatedNames_.at(a);
    }

    void writeHeader(const std::string& snapshotName, const std::optional<Z80Registers>& r) {
        // A line break in the name would end the comment and make the rest of it source.
        out_ += "; " + escapeControls(snapshotName) + " as assembler source, written by qelt.\n";
        out_ += "; pasmo --bin assembles it back to the snapshot's 48 KiB, 4000h-FFFFh.\n";
        std::string regs;
        auto add = [&](const std::string& part) { regs += (regs.empty() ? "" : ", ") + part; };
        if (r) {
            // A .SNA's PC on a stack in the ROM is not in the image.
            if (!pcFromRomStack(*r)) add("PC " + hexNumber(r->pc, true));
            add("SP " + hexNumber(r->sp, true));
            add("IM " + std::to_string(r->interruptMode));
            add(r->iff1 ? "interrupts enabled" : "interrupts disabled");
        }
        if (!regs.empty()) out_ += "; Registers: " + regs + "\n";
        out_ += "\n";
        for (const auto& [address, name] : romNames_) {
            std::string line = name + " EQU " + hexNumber(address, true);
            if (auto routine = romRoutineName(address)) withComment(line, cp437ToUtf8(*routine));
            out_ += line + "\n";
        }
        if (!romNames_.empty()) out_ += "\n";
        out_ += INDENT + "ORG " + hexNumber(FIRST, true) + "\n";
    }

    // The texts of the descriptions that start from `from` up to `to` (excluded).
    void writeComments(std::int32_t from, std::int32_t to) {
        for (auto c = comments_.lower_bound(from); c != comments_.end() && c->first < to; ++c) {
            out_ += "\n";
            for (const std::string& text : c->second) out_ += "; " + text + "\n";
        }
    }

    void withComment(std::string& line, const std::string& comment) {
        if (line.size() < COMMENT_COLUMN)
            line.resize(COMMENT_COLUMN, ' ');
        else
            line += ' ';
        line += "; " + comment;
    }

    std::string defb(std::int32_t a, int n) const {
        std::string line = INDENT + "DEFB ";
        for (int i = 0; i < n; ++i) {
            if (i > 0) line += ',';
            const int b = memory_.readByte(a + i);
            if (b >= 0xA0) line += '0';
            appendHex2(line, b);
            line += 'h';
        }
        return line;
    }

    void writeInstruction(const Entry& e) {
        const AssemblerInstruction in = decodeForAssembler(memory_, e.address);
        if (e.whole()) {
            out_ += INDENT;
            if (std::size_t slot = in.text.find(ADDRESS_SLOT); slot != std::string::npos) {
                out_.append(in.text, 0, slot);
                out_ += operandText(in);
                out_.append(in.text, slot + 1);
            } else {
                out_ += in.text;
            }
            out_ += '\n';
            return;
        }
        std::string line = defb(e.address, e.bytes);
        std::string reason = in.encodable ? "" : in.reason;
        if (e.bytes < in.length)
            reason = e.address + e.bytes > LAST      ? "runs past the end of memory"
                     : !isCode_[e.address + e.bytes] ? "runs past the end of the code"
                                                     : "a label stands inside it";
        withComment(line, in.shown + " (" + reason + ")");
        out_ += line + "\n";
    }

    // One DEFM or DEFB row from `a`; returns the address after it.
    std::int32_t writeDataRow(std::int32_t a) {
        const DataRow row =
            dataRowAt(memory_, a, [this](std::int32_t x) { return x <= LAST && !isCode_[x] && !stop_[x]; });
        if (row.text) {
            std::string line = INDENT + "DEFM \"";
            for (int i = 0; i < row.length; ++i) line += static_cast<char>(memory_.readByte(a + i));
            out_ += line + "\"\n";
        } else {
            out_ += defb(a, row.length) + "\n";
        }
        return a + row.length;
    }

    const MemoryImage& memory_;
    std::vector<bool> isCode_;
    std::vector<bool> labelled_;  // an address of 4000-FFFF that a label stands at
    std::vector<bool> stop_;      // a data row ends before it
    AssemblerNames names_;
    std::map<std::int32_t, std::string> userNames_;
    std::map<std::int32_t, std::string> generatedNames_;
    std::set<std::int32_t> romTargets_;
    std::map<std::int32_t, std::string> romNames_;
    std::map<std::int32_t, std::vector<std::string>> comments_;
    std::vector<Entry> entries_;
    // Decoding depends on the bytes alone: each address is decoded once, whatever the rounds.
    std::vector<Shape> shapes_ = std::vector<Shape>(LAST - FIRST + 1);
    std::string out_;
};

}  // namespace

std::string buildAssemblerSource(const MemoryImage& memory, const AnnotationTables& tables,
                                 const std::vector<CodeRange>& code, const std::string& snapshotName,
                                 const std::optional<Z80Registers>& registers) {
    return SourceWriter(memory, tables, code).write(snapshotName, registers);
}

}  // namespace qelt
