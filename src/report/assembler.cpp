#include "report/assembler.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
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

}  // namespace

const char* assemblerRefusal(const DecodedInstruction& d) {
    // Nearly every instruction: documented, with no prefix that is ignored, no ED form and
    // no relative jump.
    if (!d.form->marked() && d.placeholder != Placeholder::Relative && d.bytes[0] != 0xED &&
        d.mnemonic[0] != '[' && d.mnemonic[0] != '?')
        return nullptr;
    if (d.endOfMemory) return "runs past the end of memory";  // a relative jump at FFFFh
    if (d.mnemonic == "??") return "prefixes with no instruction";
    if (d.mnemonic.starts_with('[') || d.prefixIgnored) return "prefix with no effect";
    // pasmo writes the halves of IX and IY (IXH, IYL); no other undocumented instruction.
    if (d.undocumented && d.text.find_first_of("hl") == std::string_view::npos) return "undocumented";
    if (d.bytes[0] == 0xED && (d.bytes[1] == 0x63 || d.bytes[1] == 0x6B))
        return "ED form of an instruction pasmo writes shorter";
    if (d.placeholder == Placeholder::Relative) {
        const int e = d.bytes[d.byteCount - 1];
        const std::int32_t target = d.next + (e > 127 ? e - 256 : e);
        if (target < 0 || target > 0xFFFF) return "jumps round the end of memory";
    }
    return nullptr;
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
constexpr std::size_t INDENT_WIDTH = 8;
const std::string INDENT(INDENT_WIDTH, ' ');

constexpr DecodeOptions FULL{.fullIndex = true};

// Zeroed memory for the writer's large tables, mapped from the kernel, whose pages are made a
// stretch at a time before the writer fills them: one call for a stretch costs about half of
// the page faults that filling it would take one page at a time, and a whole 48K of code
// fills some two hundred pages. Pages never made are never touched (a short range of code
// needs few). Making them is a hint: where the kernel does not take it, the writes make them.
template <typename T>
class FreshArray {
public:
    explicit FreshArray(std::size_t count) : bytes_(count * sizeof(T)) {
        void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
    }
    ~FreshArray() { ::munmap(data_, bytes_); }
    FreshArray(const FreshArray&) = delete;
    FreshArray& operator=(const FreshArray&) = delete;

    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* get() const { return data_; }

    // Makes the pages of the elements [from, to) now.
    void makePages(std::size_t from, std::size_t to) {
#ifdef MADV_POPULATE_WRITE
        constexpr std::uintptr_t PAGE = 4096;
        const auto begin = reinterpret_cast<std::uintptr_t>(data_ + from) & ~(PAGE - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(data_ + to);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
        (void)from;
        (void)to;
#endif
    }

private:
    std::size_t bytes_;
    T* data_ = nullptr;
};

// What the writer keeps of an instruction, decoded once: what the layout of the code needs,
// and where its text stands in the writer's texts.
// (Without initial values: they are made only for the addresses decoded.)
struct Shape {
    std::uint32_t textAt;  // where an encodable one's text stands in the writer's texts
    std::uint16_t target;  // the address the instruction names
    std::uint8_t length;
    AddressKind kind;
    static constexpr std::uint32_t NO_TEXT = ~std::uint32_t{0};
    bool encodable() const { return textAt != NO_TEXT; }
    // Jumps to, calls, reads or writes `target`.
    bool refersToAddress() const {
        return kind == AddressKind::Call || kind == AddressKind::Jump || kind == AddressKind::RelativeJump ||
               kind == AddressKind::MemoryRead || kind == AddressKind::MemoryWrite;
    }
};
static_assert(sizeof(Shape) == 8);

// The text of an encodable instruction as the writer keeps it: three bytes, its length and
// where the digits of its address operand stand in it, which a name may take (operandEnd 0:
// it has none), then the text.
struct KeptText {
    static constexpr std::size_t HEAD = 3;
    const char* at;
    std::size_t length() const { return static_cast<std::uint8_t>(at[0]); }
    std::size_t operandBegin() const { return static_cast<std::uint8_t>(at[1]); }
    std::size_t operandEnd() const { return static_cast<std::uint8_t>(at[2]); }
    const char* text() const { return at + HEAD; }
};

// One instruction of a code range, as it is written.
struct Entry {
    std::int32_t address;
    int bytes;  // written: the whole instruction, or the part before a label or the range end
    Shape shape;
    bool whole() const { return bytes == shape.length && shape.encodable(); }
};

class SourceWriter final : LabelHook {
public:
    SourceWriter(const MemoryImage& memory, const AnnotationTables& tables,
                 const std::vector<CodeRange>& code)
        : memory_(memory) {
        flags_.makePages(0, FLAG_COUNT);
        std::size_t codeBytes = 0;
        for (const CodeRange& r : code) {
            const std::int32_t from = std::max(r.start, FIRST), to = std::min(r.end, LAST);
            if (from <= to) {
                const auto first = static_cast<std::size_t>(from - FIRST);
                shapes_.makePages(first, first + static_cast<std::size_t>(to - from + 1));
            }
            for (std::int32_t a = from; a <= to; ++a)
                if (!has(a, CODE)) {
                    mark(a, CODE);
                    ++codeBytes;
                }
        }
        // Room for a text at every address of code; only what is written is ever touched.
        textsRoom_ = (codeBytes + 1) * (KeptText::HEAD + INSTRUCTION_TEXT_ROOM);
        texts_.emplace(textsRoom_);
        userNames_ = assemblerLabelNames(tables, names_);
        for (const auto& [address, name] : userNames_)
            if (address >= FIRST) mark(address, LABEL);
        addComments(tables.codeDescriptions);
        addComments(tables.dataDescriptions);
        decodeCode();
        for (std::int32_t a = 0; a < FIRST; ++a) {
            if (romUses_[static_cast<std::size_t>(a)] == 0) continue;
            auto user = userNames_.find(a);
            romNames_[a] = user != userNames_.end() ? user->second : names_.claim("ROM_" + hex4(a));
        }
        nameGeneratedLabels();
        for (const auto& comment : comments_) mark(comment.first, DESCRIBED);
    }

    // Writes the source into `out`, whose lines end in 10.
    void write(ReportText& out, const std::string& snapshotName, const std::optional<Z80Registers>& registers) {
        out_ = &out;
        writeHeader(snapshotName, registers);
        nextComment_ = comments_.begin();
        nextCommentAt_ = comments_.empty() ? LAST + 1 : nextComment_->first;
        for (std::int32_t a = FIRST; a <= LAST;) {
            if (has(a, CODE)) {
                const Entry e = entryAt(a);
                // A description that starts inside an instruction stands above it.
                if (nextCommentAt_ < a + e.bytes) writeComments(a, a + e.bytes);
                writeLabel(a);
                writeInstruction(e);
                a += e.bytes;
            } else {
                writeComments(a, a + 1);
                writeLabel(a);
                a = writeDataRow(a);
            }
        }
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

    // Decodes the code ranges into entries, splitting an instruction where a label falls
    // inside it, until every address that the whole instructions refer to has its label. A
    // label that lands inside an instruction already walked splits it and can change what
    // follows: the walk is taken again from that instruction until it meets one it had.
    void decodeCode() {
        for (std::int32_t a = FIRST; a <= LAST;) {
            if (!has(a, CODE)) {
                ++a;
                continue;
            }
            a = walk(a, false);
        }
        while (!pending_.empty()) {
            const std::int32_t x = *pending_.begin();
            pending_.erase(pending_.begin());
            if (has(x, START)) continue;
            std::int32_t holder = x - 1;  // the entry that x stands inside
            while (!has(holder, START)) --holder;
            walk(holder, true);
        }
    }

    // The instruction at `a`, decoded the first time it is asked for; the text of an
    // encodable one is made then, in digits, for the writing.
    const Shape& shapeAt(std::int32_t a) {
        Shape& shape = shapes_[static_cast<std::size_t>(a - FIRST)];
        if (has(a, DECODED)) return shape;
        mark(a, DECODED);
        const DecodedInstruction d = decodeInstruction(memory_, a, FULL);
        shape.target = static_cast<std::uint16_t>(d.address);
        shape.length = static_cast<std::uint8_t>(d.length());
        shape.kind = d.addressKind;
        shape.textAt = Shape::NO_TEXT;
        if (assemblerRefusal(d) == nullptr) {
            // Each address is decoded at most once, so the room made for the texts suffices.
            MarkedSpan operand;
            makeTextPages();
            char* at = texts_->get() + textsUsed_;
            const char* end = writeDigitsText(at + KeptText::HEAD, 0, d, ASSEMBLER_STYLE, operand);
            at[0] = static_cast<char>(end - (at + KeptText::HEAD));
            at[1] = static_cast<char>(operand.begin);
            at[2] = static_cast<char>(operand.end);
            shape.textAt = static_cast<std::uint32_t>(textsUsed_);
            textsUsed_ = static_cast<std::size_t>(end - texts_->get());
        }
        return shape;
    }

    // The entry at `a`: its instruction, cut before a label or the end of the code.
    Entry entryAt(std::int32_t a) {
        const Shape& shape = shapeAt(a);
        int n = 1;
        while (n < shape.length && (flags_[static_cast<std::size_t>(a + n)] & (CODE | LABEL)) == CODE) ++n;
        return {a, n, shape};
    }

    // Walks the code from `a`, an entry's start, to the end of its range, or with `again` to
    // the first entry that the last walk there had; labels the targets of whole entries.
    // Returns where it stopped.
    std::int32_t walk(std::int32_t a, bool again) {
        for (bool first = true; a <= LAST && has(a, CODE); first = false) {
            if (again && !first && has(a, START)) break;
            const Entry e = entryAt(a);
            mark(a, START);
            count(a, e);
            for (int i = 1; i < e.bytes; ++i) {
                unmark(a + i, START);
                uncount(a + i);
            }
            a += e.bytes;
            const std::int32_t t = e.shape.target;
            if (!e.whole() || !e.shape.refersToAddress() || t < FIRST || has(t, LABEL)) continue;
            mark(t, LABEL);
            // A label behind the walk splits the instruction it stands in; one ahead of the
            // first walk is met by it. A second walk may stop before it.
            if (has(t, CODE) && !has(t, START) && (t < a || again)) pending_.insert(t);
        }
        return a;
    }

    // The ROM addresses that the entries refer to, counted as entries are made and unmade.
    void count(std::int32_t a, const Entry& e) {
        uncount(a);
        if (!e.whole() || !e.shape.refersToAddress() || e.shape.target >= FIRST) return;
        ++romUses_[e.shape.target];
        mark(a, COUNTED);
    }
    void uncount(std::int32_t a) {
        if (!has(a, COUNTED)) return;
        --romUses_[shapes_[static_cast<std::size_t>(a - FIRST)].target];
        unmark(a, COUNTED);
    }

    // The labels the code's targets need, where the user gave none: "L" and the address,
    // or, where a name already claimed is spelt so, a name of its own.
    void nameGeneratedLabels() {
        std::set<std::int32_t> spelt;
        auto note = [&](const std::string& name) {
            if (name.size() == 5 && (name[0] == 'L' || name[0] == 'l') &&
                std::all_of(name.begin() + 1, name.end(), isHexDigit))
                spelt.insert(parseHex(std::string_view(name).substr(1)));
        };
        for (const auto& entry : userNames_) note(entry.second);
        for (const auto& entry : romNames_) note(entry.second);
        // No name is claimed after these, so the plain ones need not be.
        for (std::int32_t a : spelt)
            if (a >= FIRST && has(a, LABEL) && !userNames_.count(a)) ownNames_[a] = names_.claim("L" + hex4(a));
    }

    // The label hook: the name that stands for an address operand where it has one. An
    // address in the ROM that the code refers to has its EQU; one in 4000-FFFF its label.
    bool names(const AddressOperand& operand) const override {
        const std::int32_t t = operand.address;
        if (t >= FIRST) return has(t, LABEL);
        return operand.kind != AddressKind::Value && romNames_.count(t) != 0;
    }
    void appendName(std::string& out, const AddressOperand& operand) const override {
        const std::int32_t t = operand.address;
        if (t >= FIRST) {
            appendNameAt(out, t);
        } else {
            out += romNames_.at(t);
        }
    }

    void appendNameAt(std::string& out, std::int32_t a) const {
        if (!userNames_.empty()) {
            if (auto user = userNames_.find(a); user != userNames_.end()) {
                out += user->second;
                return;
            }
        }
        if (!ownNames_.empty()) {
            if (auto own = ownNames_.find(a); own != ownNames_.end()) {
                out += own->second;
                return;
            }
        }
        char name[5] = {'L'};
        putHex4(name + 1, a);
        out.append(name, sizeof name);
    }

    void writeLabel(std::int32_t a) {
        if (!has(a, LABEL)) return;
        appendNameAt(out_->text(), a);
        out_->text() += ':';
        out_->endLine();
    }

    void writeHeader(const std::string& snapshotName, const std::optional<Z80Registers>& r) {
        // A line break in the name would end the comment and make the rest of it source.
        out_->line("; " + escapeControls(snapshotName) + " as assembler source, written by qelt.");
        out_->line("; pasmo --bin assembles it back to the snapshot's 48 KiB, 4000h-FFFFh.");
        std::string regs;
        auto add = [&](const std::string& part) { regs += (regs.empty() ? "" : ", ") + part; };
        if (r) {
            // A .SNA's PC on a stack in the ROM is not in the image.
            if (!pcFromRomStack(*r)) add("PC " + hexNumber(r->pc, true));
            add("SP " + hexNumber(r->sp, true));
            add("IM " + std::to_string(r->interruptMode));
            add(r->iff1 ? "interrupts enabled" : "interrupts disabled");
        }
        if (!regs.empty()) out_->line("; Registers: " + regs);
        out_->emptyLine();
        for (const auto& [address, name] : romNames_) {
            std::string line = name + " EQU " + hexNumber(address, true);
            if (auto routine = romRoutineName(address)) withComment(line, cp437ToUtf8(*routine));
            out_->line(line);
        }
        if (!romNames_.empty()) out_->emptyLine();
        out_->line(INDENT + "ORG " + hexNumber(FIRST, true));
    }

    // The texts of the descriptions that start from `from` up to `to` (excluded). The
    // source is written in address order, so the descriptions are taken in theirs.
    void writeComments(std::int32_t from, std::int32_t to) {
        if (nextCommentAt_ >= to) return;
        for (; nextComment_ != comments_.end() && nextComment_->first < to; ++nextComment_) {
            if (nextComment_->first < from) continue;
            out_->emptyLine();
            for (const std::string& text : nextComment_->second) out_->line("; " + text);
        }
        nextCommentAt_ = nextComment_ == comments_.end() ? LAST + 1 : nextComment_->first;
    }

    // A comment after `line`: at COMMENT_COLUMN, or after a blank past it.
    static void withComment(std::string& line, const std::string& comment) {
        if (line.size() < COMMENT_COLUMN)
            line.resize(COMMENT_COLUMN, ' ');
        else
            line += ' ';
        line += "; " + comment;
    }

    // A DEFB row of the n bytes from `bytes` on.
    static void appendDefb(std::string& line, const std::uint8_t* bytes, int n) {
        line += INDENT;
        line += "DEFB ";
        for (int i = 0; i < n; ++i) {
            if (i > 0) line += ',';
            if (bytes[i] >= 0xA0) line += '0';
            appendHex2(line, bytes[i]);
            line += 'h';
        }
    }

    void writeInstruction(const Entry& e) {
        if (e.whole()) {
            // The text made when the instruction was decoded, a name in place of its digits
            // where the address has one.
            const Shape& shape = e.shape;
            const KeptText kept{texts_->get() + shape.textAt};
            const char* text = kept.text();
            if (kept.operandEnd() == 0 || !names({shape.target, shape.kind})) {
                static_assert(INDENT_WIDTH + INSTRUCTION_TEXT_ROOM + 1 <= ReportText::LINE_ROOM);
                char* at = out_->lineRoom();
                std::memset(at, ' ', INDENT_WIDTH);
                std::memcpy(at + INDENT_WIDTH, text, INSTRUCTION_TEXT_ROOM);
                out_->endLineAt(at + INDENT_WIDTH + kept.length());
                return;
            }
            std::string& line = out_->text();
            line += INDENT;
            line.append(text, kept.operandBegin());
            appendName(line, {shape.target, shape.kind});
            line.append(text + kept.operandEnd(), kept.length() - kept.operandEnd());
            out_->endLine();
            return;
        }
        const DecodedInstruction d = decodeInstruction(memory_, e.address, FULL);
        // As bytes, with the instruction in a comment: its mark kept and numbers for names.
        std::string& line = out_->text();
        const std::size_t lineStart = line.size();
        appendDefb(line, d.bytes.data(), e.bytes);
        line.resize(std::max(line.size() + 1, lineStart + COMMENT_COLUMN), ' ');
        line += "; ";
        if (d.endOfMemory || d.next - 1 > LAST) {
            // Operand bytes past the end of memory are not read; the table's text says more.
            line += d.text;
        } else {
            FormatStyle shown = ASSEMBLER_STYLE;
            shown.marks = true;
            appendInstructionText(line, d, NoNames(), shown);
        }
        const char* reason = assemblerRefusal(d);
        if (e.bytes < d.length())
            reason = e.address + e.bytes > LAST          ? "runs past the end of memory"
                     : !has(e.address + e.bytes, CODE) ? "runs past the end of the code"
                                                       : "a label stands inside it";
        line += " (";
        line += reason ? reason : "";
        line += ')';
        out_->endLine();
    }

    // One DEFM or DEFB row from `a`; returns the address after it.
    std::int32_t writeDataRow(std::int32_t a) {
        const DataRow row =
            dataRowAt(memory_, a, [this](std::int32_t x) { return x <= LAST && !has(x, CODE) && !has(x, ROW_END); });
        // Made in place: a DEFM row takes at most 47 characters, a DEFB row 53.
        static_assert(INDENT_WIDTH + 6 + DataRow::DEFM_ROW + 2 <= ReportText::LINE_ROOM);
        static_assert(INDENT_WIDTH + 5 + 5 * DataRow::DEFB_ROW + 1 <= ReportText::LINE_ROOM);
        char* at = out_->lineRoom();
        std::memset(at, ' ', INDENT_WIDTH);
        at += INDENT_WIDTH;
        if (row.text) {
            std::memcpy(at, "DEFM \"", 6);
            at += 6;
            for (int i = 0; i < row.length; ++i) *at++ = static_cast<char>(memory_.readByte(a + i));
            *at++ = '"';
        } else {
            std::memcpy(at, "DEFB ", 5);
            at += 5;
            for (int i = 0; i < row.length; ++i) {
                const int b = memory_.readByte(a + i);
                if (i > 0) *at++ = ',';
                if (b >= 0xA0) *at++ = '0';
                putHex2(at, b);
                at += 2;
                *at++ = 'h';
            }
        }
        out_->endLineAt(at);
        return a + row.length;
    }

    const MemoryImage& memory_;
    // What each address is, in one byte (the loops here test them some 200,000 times); past
    // FFFFh they are all clear, so that an instruction's bytes may be tested without a bound.
    enum Flag : std::uint8_t {
        CODE = 1,   // in a code range
        LABEL = 2,  // a label stands at it (4000-FFFF)
        START = 4,  // an entry starts at it
        DESCRIBED = 8,  // a description starts at it
        COUNTED = 16,  // the entry that starts at it refers to a ROM address, counted in romUses_
        DECODED = 32,  // its instruction's shape is made
    };
    static constexpr std::size_t FLAG_COUNT = 0x10000 + DecodedInstruction::MAX_BYTES;
    FreshArray<std::uint8_t> flags_{FLAG_COUNT};
    static constexpr int ROW_END = LABEL | DESCRIBED;  // a data row ends before it
    bool has(std::int32_t a, int f) const { return (flags_[static_cast<std::size_t>(a)] & f) != 0; }
    void mark(std::int32_t a, Flag f) { flags_[static_cast<std::size_t>(a)] |= f; }
    void unmark(std::int32_t a, Flag f) { flags_[static_cast<std::size_t>(a)] &= static_cast<std::uint8_t>(~f); }
    AssemblerNames names_;
    std::map<std::int32_t, std::string> userNames_;
    std::map<std::int32_t, std::string> ownNames_;  // generated labels that a claimed name spells
    std::vector<std::uint32_t> romUses_ = std::vector<std::uint32_t>(FIRST, 0);  // entries that refer to each
    // The texts of the encodable instructions, one after another. (The last is copied with
    // room to spare, which was made for texts that were not needed.)
    std::optional<FreshArray<char>> texts_;
    std::size_t textsRoom_ = 0;
    std::size_t textsUsed_ = 0;
    std::size_t textsMade_ = 0;  // the texts' pages are made as far as this
    // Makes the texts' pages ahead of the next text, in stretches that grow from a page to
    // 64 KB.
    void makeTextPages() {
        if (textsUsed_ + KeptText::HEAD + INSTRUCTION_TEXT_ROOM <= textsMade_ || textsMade_ >= textsRoom_)
            return;
        const std::size_t stretch = std::clamp<std::size_t>(textsMade_, 4096, 65536);
        const std::size_t to = std::min(textsRoom_, textsMade_ + stretch);
        texts_->makePages(textsMade_, to);
        textsMade_ = to;
    }
    std::map<std::int32_t, std::string> romNames_;
    std::map<std::int32_t, std::vector<std::string>> comments_;
    std::map<std::int32_t, std::vector<std::string>>::const_iterator nextComment_;
    std::int32_t nextCommentAt_ = 0;  // its address, past FFFFh at the end
    std::set<std::int32_t> pending_;  // labels inside the entries of a walk
    // Decoding depends on the bytes alone: each address is decoded once, whatever the rounds.
    FreshArray<Shape> shapes_{LAST - FIRST + 1};
    ReportText* out_ = nullptr;
};

}  // namespace

void writeAssemblerSource(const MemoryImage& memory, const AnnotationTables& tables,
                          const std::vector<CodeRange>& code, const std::string& snapshotName,
                          const std::optional<Z80Registers>& registers, const ReportSink& sink) {
    ReportText out(sink, LineEnd::Lf);
    SourceWriter(memory, tables, code).write(out, snapshotName, registers);
    out.flush();
}

std::string writeAssemblerSource(const MemoryImage& memory, const AnnotationTables& tables,
                                 const std::vector<CodeRange>& code, const std::string& snapshotName,
                                 const std::optional<Z80Registers>& registers, const std::string& path) {
    // Written again at will: renamed into place complete, not forced to the disk first.
    ReplacingWriter file(path, false);
    writeAssemblerSource(memory, tables, code, snapshotName, registers,
                         [&file](std::string_view piece) { file.write(piece); });
    return file.finish();
}

std::string buildAssemblerSource(const MemoryImage& memory, const AnnotationTables& tables,
                                 const std::vector<CodeRange>& code, const std::string& snapshotName,
                                 const std::optional<Z80Registers>& registers) {
    ReportText out(LineEnd::Lf);
    SourceWriter(memory, tables, code).write(out, snapshotName, registers);
    return out.take();
}

}  // namespace qelt
