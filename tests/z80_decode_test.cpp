/*
 * Checks the table-driven Z80 decoder in three ways: the opcode table against rules that tie its
 * columns together, decoded bytes against hand-written expectations, and the decoder against
 * z80dasm and the libz80ex CPU. In the decoding tests, bytes go into a MemoryImage,
 * decodeInstruction turns them into a DecodedInstruction, and appendInstructionText renders that
 * as the text to compare. The DecodeTest fixture shares one memory image and one set of
 * annotations among its helpers, and decodeAt clears the memory before each use. The z80dasm
 * comparisons lay instructions out in fixed slots and match them by address; they are skipped when
 * the tool is not installed.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/z80dasm.h"
#include "tables/opcodes.h"
#include "tables/rom_labels.h"
#include "tables/text.h"
#include "z80/decode.h"
#include "z80/format.h"

#include <z80ex/z80ex.h>

using namespace qelt;

namespace {

// The formatted text with its marked operand made visible: {label}, <ROM address>.
std::string visible(const DecodedInstruction& d, const AnnotationTables& annotations,
                    FormatStyle options = {}) {
    std::string out;
    const MarkedSpan span = appendInstructionText(out, d, AddressLabels(annotations), options);
    // The closing sign goes in first, because inserting at begin would shift the end offset by
    // one. For "CALL 0E0D" the span is 5 to 9: '>' goes in at 9, then '<' at 5, which gives "CALL
    // <0E0D>".
    if (span.mark != TextMark::None) {
        out.insert(span.end, 1, span.mark == TextMark::Label ? '}' : '>');
        out.insert(span.begin, 1, span.mark == TextMark::Label ? '{' : '<');
    }
    return out;
}

// The instruction text without labels, as the comparisons with z80dasm need it. The temporary
// AnnotationTables lives until the full expression ends, so it is still there while the text is
// being appended.
std::string plainText(const DecodedInstruction& d, FormatStyle options = {}) {
    std::string out;
    appendInstructionText(out, d, AddressLabels(AnnotationTables{}), options);
    return out;
}

std::string bytesText(const DecodedInstruction& d) {
    std::string out;
    appendBytesText(out, d);
    return out;
}

// Takes the column first although the table is indexed by row first. Both are plain ints, so
// swapped arguments would compile.
std::string_view text(int column, int row) {
    return OpcodeTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// The two marks a table text can carry: "*" on undocumented forms, and "+" on DD rows where the
// prefix leaves the plain instruction unchanged.
bool marked(std::string_view t) { return t.starts_with("*") || t.starts_with("+"); }

// The operand list of a text (after its mark and mnemonic).
std::vector<std::string> operands(std::string_view t) {
    if (marked(t)) t.remove_prefix(1);
    std::vector<std::string> out;
    std::size_t blank = t.find(' ');
    // A text without a blank, such as "NOP", has no operands, and the empty list lets the caller
    // compare sizes directly.
    if (blank == std::string_view::npos) return out;
    // Skips all the padding after the mnemonic. A text that ended in blanks would give npos here
    // and make substr throw; the table test checks separately that none does.
    std::string rest(t.substr(t.find_first_not_of(' ', blank)));
    std::size_t start = 0;
    // Cuts at each comma and leaves the last operand for the push after the loop: "LD   (IX+n),n"
    // gives "(IX+n)" here and "n" below.
    for (std::size_t comma; (comma = rest.find(',', start)) != std::string::npos; start = comma + 1)
        out.push_back(rest.substr(start, comma - start));
    out.push_back(rest.substr(start));
    return out;
}

// Indexed by the low three bits of an opcode, so the order is fixed; index 6 is the memory operand
// (HL), not a register.
constexpr const char* REGISTERS[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
// Indexed by bits 3 to 5 of a CB opcode below 40h: row 36h gives 36h / 8 = 6, which is SLL.
constexpr const char* SHIFTS[] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};

// Derives as much of the table as it can from rules: the DD column from the plain one, the CB
// column from the opcode bits. The totals and the sample list then pin what the rules leave open.
TEST(OpcodeTableTest, RulesHoldForEveryRow) {
    int plusRows = 0;
    int documented[OPCODE_COLUMNS] = {};
    for (int r = 0; r < OPCODE_ROWS; ++r) {
        SCOPED_TRACE(hex2(r));
        for (int c = 0; c < OPCODE_COLUMNS; ++c) {
            std::string_view t = text(c, r);
            if (!marked(t)) ++documented[c];
            // Mnemonic in a field of five, no trailing blanks, "+" only in the DD column.
            EXPECT_FALSE(t.ends_with(" ")) << t;
            // Without the mark, so that the field positions count from the first letter of the
            // mnemonic in marked and unmarked texts alike.
            std::string_view body = marked(t) ? t.substr(1) : t;
            if (std::size_t blank = body.find(' ');
                blank != std::string_view::npos && !body.starts_with("[")) {
                // At most four letters, then blanks up to index 5: in "JP   nn" the first blank is
                // at 2 and the operand starts at 5. Only the first gap is checked, since texts
                // such as "*LD   B,RLC (IX+n)" hold a second one.
                EXPECT_LE(blank, 4u) << t;
                EXPECT_EQ(body.find_first_not_of(' ', blank), 5u) << t;
            }
            if (c != COL_DD) {
                EXPECT_FALSE(t.starts_with("+")) << t;
            }
            // Lower case only in placeholders, IXh/IXl and the bracketed prefix notes.
            if (!t.ends_with("]")) {
                std::string rest(t);
                // Removes IXh and IXl so that their lower-case letters do not count as
                // placeholders below. Each erase shortens the string, so the inner loop ends.
                for (const char* half : {"IXh", "IXl"})
                    for (std::size_t at; (at = rest.find(half)) != std::string::npos;) rest.erase(at, 3);
                for (char ch : rest) {
                    if (ch >= 'a' && ch <= 'z') {
                        EXPECT_TRUE(ch == 'n' || ch == 'd') << t;
                    }
                }
                // The letter d stands only for a relative jump distance; index displacements are
                // written n, as in (IX+n). The check runs both ways: such jumps must have a d and
                // other texts must not.
                bool relative = body.starts_with("JR") || body.starts_with("DJNZ");
                EXPECT_EQ(rest.find('d') != std::string::npos, relative) << t;
            }
        }

        // Column 2 from column 1.
        std::string_view plain = text(COL_PLAIN, r), ix = text(COL_DD, r);
        // DD CB leads on to the column of its own, so this row holds a note instead of an
        // instruction and is exempt from the rules below.
        if (r == 0xCB) {
            EXPECT_EQ(ix, "*[See DDCB info]");
        } else if (ix.starts_with("+")) {
            ++plusRows;
            EXPECT_EQ(ix.substr(1), plain);
            // The bracketed prefix notes are left out because "+[IX  Prefix]" names IX although
            // its DD has no effect.
            if (!ix.ends_with("]")) {
                EXPECT_EQ(ix.find("IX"), std::string_view::npos) << ix;
            }
        } else {
            // A row uses either the halves of IX or a displacement, never both. That decides what
            // H and L mean: "LD   H,L" becomes "*LD   IXh,IXl", while "LD   H,(HL)" becomes "LD
            // H,(IX+n)" and keeps its H.
            bool halves =
                ix.find("IXh") != std::string_view::npos || ix.find("IXl") != std::string_view::npos;
            bool indexed = ix.find("(IX+n)") != std::string_view::npos;
            EXPECT_EQ(ix.starts_with("*"), halves) << ix;
            EXPECT_FALSE(halves && indexed) << ix;
            auto from = operands(plain), to = operands(ix);
            // Has to stop the test on a mismatch, because the loop indexes both lists with the
            // same i.
            ASSERT_EQ(from.size(), to.size()) << ix;
            for (std::size_t i = 0; i < from.size(); ++i) {
                std::string want = from[i];
                if (want == "HL") want = "IX";
                // JP (HL) jumps to the register's value and reads no memory, so its DD form at E9h
                // has no displacement.
                if (want == "(HL)") want = r == 0xE9 ? "(IX)" : "(IX+n)";
                if (halves && want == "H") want = "IXh";
                if (halves && want == "L") want = "IXl";
                EXPECT_EQ(to[i], want) << plain << " -> " << ix;
            }
        }

        // Column 3.
        std::string reg = REGISTERS[r % 8], bit = std::to_string((r / 8) % 8);
        std::string cb = r < 0x40   ? padRight(SHIFTS[r / 8], 5) + reg
                         : r < 0x80 ? "BIT  " + bit + "," + reg
                         : r < 0xC0 ? "RES  " + bit + "," + reg
                                    : "SET  " + bit + "," + reg;
        EXPECT_EQ(text(COL_CB, r), cb);

        // Column 4: "*NOP" outside 40h-7Fh and A0h-BFh.
        if ((r < 0x40 || r > 0x7F) && (r < 0xA0 || r > 0xBF)) {
            EXPECT_EQ(text(COL_ED, r), "*NOP");
        }

        // Column 5: only the (IX+n) forms are documented.
        std::string_view ddcb = text(COL_DDCB, r);
        EXPECT_EQ(ddcb.starts_with("*"), r % 8 != 6) << ddcb;
        EXPECT_TRUE(ddcb.ends_with("(IX+n)")) << ddcb;
        // Forms outside the (IX+n) ones also copy the result into a register. Rows 40h to 7Fh are
        // BIT, which yields no result to copy, so they are left out.
        if (r % 8 != 6 && (r < 0x40 || r >= 0x80)) {
            EXPECT_TRUE(ddcb.starts_with("*LD   " + reg + ",")) << ddcb;
        }
    }
    // With 170 rows unchanged by the prefix and row CBh a note, 85 rows really use IX. The z80dasm
    // test of the FD forms relies on the same count.
    EXPECT_EQ(plusRows, 170);
    // Rows without a mark, per column. The last figure follows from the layout: one row in eight
    // has low bits 6, and 256 / 8 = 32.
    const int counts[OPCODE_COLUMNS] = {256, 39, 256, 58, 32};
    for (int c = 0; c < OPCODE_COLUMNS; ++c) EXPECT_EQ(documented[c], counts[c]) << "column " << c + 1;

    // Exact texts for rows the rules do not settle, such as the prefix notes, the RST targets and
    // the odd ED forms.
    struct Sample {
        int column, row;
        const char* text;
    } samples[] = {
        {COL_PLAIN, 0x08, "EX   AF,AF'"},
        {COL_PLAIN, 0xCB, "[Prefix]"},
        {COL_PLAIN, 0xDD, "[IX  Prefix]"},
        {COL_PLAIN, 0xED, "[Prefix]"},
        {COL_PLAIN, 0xFD, "[IY  Prefix]"},
        {COL_PLAIN, 0xC7, "RST  0"},
        {COL_PLAIN, 0xCF, "RST  8"},
        {COL_PLAIN, 0xFF, "RST  38H"},
        {COL_DD, 0xEB, "+EX   DE,HL"},
        {COL_DD, 0x76, "+HALT"},
        {COL_DD, 0xC3, "+JP   nn"},
        {COL_DD, 0xDD, "+[IX  Prefix]"},
        {COL_DD, 0xED, "+[Prefix]"},
        {COL_DD, 0xFD, "+[IY  Prefix]"},
        {COL_DD, 0x36, "LD   (IX+n),n"},
        {COL_DD, 0x66, "LD   H,(IX+n)"},
        {COL_DD, 0x75, "LD   (IX+n),L"},
        {COL_DD, 0x65, "*LD   IXh,IXl"},
        {COL_DD, 0xE9, "JP   (IX)"},
        {COL_DD, 0xE3, "EX   (SP),IX"},
        {COL_CB, 0x36, "SLL  (HL)"},
        {COL_ED, 0x4E, "*IM   * (0?)"},
        {COL_ED, 0x71, "*OUT  (C),X(0)"},
        {COL_ED, 0x77, "*NOP"},
        {COL_DDCB, 0x00, "*LD   B,RLC (IX+n)"},
        {COL_DDCB, 0x17, "*LD   A,RL  (IX+n)"},
        {COL_DDCB, 0x3E, "SRL  (IX+n)"},
        {COL_DDCB, 0x40, "*BIT  0,(IX+n)"},
        {COL_DDCB, 0x46, "BIT  0,(IX+n)"},
        {COL_DDCB, 0x80, "*LD   B,RES 0,(IX+n)"},
        {COL_DDCB, 0xFD, "*LD   L,SET 7,(IX+n)"},
        {COL_DDCB, 0xFE, "SET  7,(IX+n)"},
    };
    for (const auto& s : samples) EXPECT_EQ(text(s.column, s.row), s.text);
}

// z80dasm's lines for the bytes, by address; empty when it could not run.
std::map<int, dasm::DasmLine> dasmLinesByAddress(const std::vector<std::uint8_t>& bytes, int origin) {
    // Keyed by address so that callers can look up the start of each slot. If two lines share an
    // address, the later one wins.
    std::map<int, dasm::DasmLine> byAddress;
    if (auto lines = dasm::runZ80dasm(bytes, origin))
        for (const auto& line : *lines) byAddress[line.address] = line;
    return byAddress;
}

// GoogleTest builds a new fixture for each test, so annotations start empty and labels set by one
// test do not reach another.
struct DecodeTest : ::testing::Test {
    MemoryImage memory;
    AnnotationTables annotations;

    DecodedInstruction decodeAt(std::int32_t address, const std::vector<int>& bytes) {
        // Without this, bytes from a longer earlier case could be read as the operands of a
        // shorter one.
        memory.clear();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            memory.writeByte(address + static_cast<int>(i), bytes[i]);
        // Uses the default options, under which FD is decoded as a single byte. Tests of full
        // decoding call decodeInstruction themselves.
        return decodeInstruction(memory, address);
    }
};

// Default decoding, with the text, the bytes and the next address checked together. The ROM mark
// depends on the target: 3FFFh is marked, 4000h is not. Relative targets count from the byte after
// the jump and wrap at 16 bits: 18 7F at FFF0h gives FFF2h + 7Fh = 10071h, shown as 0071.
TEST_F(DecodeTest, Instructions) {
    struct Case {
        std::int32_t address;
        std::vector<int> bytes;
        const char* text;
        const char* bytesText;
        // Not wrapped at 16 bits: the three-byte CALL at FFFEh gives 10001h. Operand bytes past
        // the end of memory still count towards it.
        std::int32_t next;
    } cases[] = {
        {0x5000, {0x21, 0x00, 0x40}, "LD   HL,4000", "210040", 0x5003},
        {0x8000, {0xCD, 0x0D, 0x0E}, "CALL <0E0D>", "CD0D0E", 0x8003},
        {0x8000, {0xC3, 0x00, 0x00}, "JP   <0000>", "C30000", 0x8003},
        {0x8000, {0xCA, 0xFF, 0x3F}, "JP   Z,<3FFF>", "CAFF3F", 0x8003},
        {0x8000, {0xCD, 0x00, 0x40}, "CALL 4000", "CD0040", 0x8003},
        {0x8000, {0x21, 0x0D, 0x0E}, "LD   HL,0E0D", "210D0E", 0x8003},
        // The marked DD forms are never ROM calls.
        {0x8000, {0xDD, 0xCD, 0x10, 0x00}, "+CALL 0010", "DDCD1000", 0x8004},
        {0x8000, {0xDD, 0xC3, 0x00, 0x10}, "+JP   1000", "DDC30010", 0x8004},
        {0x8000, {0xED, 0x43, 0x34, 0x12}, "LD   (1234),BC", "ED433412", 0x8004},
        {0x8000, {0xDD, 0x21, 0x34, 0x12}, "LD   IX,1234", "DD213412", 0x8004},
        {0x8000, {0xDD, 0xCB, 0x05, 0x46}, "BIT  0,(IX+05)", "DDCB0546", 0x8004},
        {0x8000, {0xDD, 0xCB, 0x05, 0x00}, "*LD   B,RLC (IX+05)", "DDCB0500", 0x8004},
        {0x8000, {0xCB, 0xCB}, "SET  1,E", "CBCB", 0x8002},
        {0x8000, {0xED, 0xDD}, "*NOP", "EDDD", 0x8002},
        {0x8000, {0xED, 0xCB}, "*NOP", "EDCB", 0x8002},
        {0x8000, {0xDD, 0xDD, 0x21}, "??", "DDDD21", 0x8003},
        {0x8000, {0xDD, 0xED, 0x44}, "??", "DDED44", 0x8003},
        {0x8000, {0xDD, 0xDD, 0xCB, 0x05}, "??", "DDDDCB05", 0x8004},
        // At most four prefix bytes; the fifth byte is the opcode, whatever it is.
        {0x8000, {0xDD, 0xDD, 0xDD, 0xDD, 0xDD}, "??", "DDDDDDDDDD", 0x8005},
        {0x8000, {0xDD, 0xE9}, "JP   (IX)", "DDE9", 0x8002},
        {0x8000, {0xDD, 0x24}, "*INC  IXh", "DD24", 0x8002},
        {0x8000, {0xFD, 0x21, 0x00, 0x40}, "[IY  Prefix]", "FD", 0x8001},
        {0x8001, {0x21, 0x00, 0x40}, "LD   HL,4000", "210040", 0x8004},
        {0x8000, {0xDD, 0x36, 0x05, 0x2A}, "LD   (IX+05),2A", "DD36052A", 0x8004},
        {0x8000, {0xDD, 0x7E, 0xFB}, "LD   A,(IX+FB)", "DD7EFB", 0x8003},
        {0x8000, {0xD3, 0xFE}, "OUT  (FE),A", "D3FE", 0x8002},
        {0x8000, {0xD7}, "RST  10H", "D7", 0x8001},
        {0x8000, {0x18, 0xFE}, "JR   8000", "18FE", 0x8002},
        {0x8000, {0x18, 0x80}, "JR   7F82", "1880", 0x8002},
        {0x4000, {0x20, 0x80}, "JR   NZ,3F82", "2080", 0x4002},  // relative jumps are never ROM addresses
        {0xFFF0, {0x18, 0x7F}, "JR   0071", "187F", 0xFFF2},
        // Operand bytes past FFFFh read as 0 ...
        {0xFFFE, {0xCD, 0x34}, "CALL <0034>", "CD3400", 0x10001},
        {0xFFFE, {0xDD, 0xCB}, "*LD   B,RLC (IX+00)", "DDCB0000", 0x10002},
        // ... except that an "n" past FFFFh is left in the text.
        {0xFFFF, {0x3E}, "LD   A,n", "3E", 0x10001},
        {0xFFFD, {0xDD, 0x36, 0x05}, "LD   (IX+05),n", "DD3605", 0x10001},
        {0xFFFF, {0xCB}, "RLC  B", "CB00", 0x10001},
    };
    for (const auto& c : cases) {
        DecodedInstruction d = decodeAt(c.address, c.bytes);
        // The expected text labels a failure, since all the cases run in one loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d.start, c.address);
        EXPECT_EQ(visible(d, annotations), c.text);
        EXPECT_EQ(bytesText(d), c.bytesText);
        EXPECT_EQ(d.next, c.next);
        EXPECT_FALSE(d.endOfMemory);
    }

    // A displacement byte that would lie past FFFFh ends the page.
    for (int opcode : {0x10, 0x18, 0x38}) EXPECT_TRUE(decodeAt(0xFFFF, {opcode}).endOfMemory);
    // The opcode after a DD in the last byte lies past FFFFh and appears as 00, unlike an
    // immediate "n", which is left out of the bytes.
    EXPECT_EQ(bytesText(decodeAt(0xFFFF, {0xDD})), "DD00");
}

// The operands as values and the address an instruction names, with its kind.
TEST_F(DecodeTest, OperandsAndAddresses) {
    // Flattens the operand list into one string, so that a case can state the order, kind and
    // value of its operands together. Addresses get "@", and operands are separated by single
    // blanks.
    auto describe = [](const DecodedInstruction& d) {
        std::string out;
        for (const Operand& o : operandsOf(d)) {
            if (!out.empty()) out += ' ';
            switch (o.kind) {
                case OperandKind::Register:
                    out += o.text;
                    break;
                case OperandKind::Immediate8:
                    // An immediate past FFFFh has no value: 3E at FFFFh gives "A n=?".
                    out += o.known ? "n=" + hex2(o.value) : "n=?";
                    break;
                case OperandKind::Immediate16:
                    out += "nn=" + hex4(o.value);
                    break;
                case OperandKind::Displacement:
                    // Displacements are signed here even though the default text shows the raw
                    // byte: FBh is "(IX+n)=-5" here and "(IX+FB)" in the text.
                    out += std::string(o.text) + "=" + std::to_string(o.value);
                    break;
                case OperandKind::Address:
                    // Ports and RST targets are Address operands too and get four digits, so OUT
                    // (FE),A gives "@00FE A".
                    out += "@" + (o.known ? hex4(o.value) : "?");
                    break;
            }
        }
        return out;
    };
    struct Case {
        std::int32_t address;
        std::vector<int> bytes;
        AddressKind kind;
        // Compared only when kind is not None; the 0 in the other cases is just a filler.
        std::int32_t target;
        const char* mnemonic;
        const char* operands;
    } cases[] = {
        {0x8000, {0x21, 0x00, 0x40}, AddressKind::Value, 0x4000, "LD", "HL nn=4000"},
        {0x8000, {0xCD, 0x0D, 0x0E}, AddressKind::Call, 0x0E0D, "CALL", "@0E0D"},
        {0x8000, {0xC4, 0x34, 0x12}, AddressKind::Call, 0x1234, "CALL", "NZ @1234"},
        {0x8000, {0xC2, 0x34, 0x12}, AddressKind::Jump, 0x1234, "JP", "NZ @1234"},
        {0x8000, {0xDD, 0xC3, 0x00, 0x10}, AddressKind::Jump, 0x1000, "JP", "@1000"},
        {0x8000, {0x18, 0xFE}, AddressKind::RelativeJump, 0x8000, "JR", "@8000"},
        {0x8000, {0x10, 0x02}, AddressKind::RelativeJump, 0x8004, "DJNZ", "@8004"},
        {0x8000, {0x38, 0x80}, AddressKind::RelativeJump, 0x7F82, "JR", "C @7F82"},
        {0x8000, {0x3A, 0x3C, 0x5C}, AddressKind::MemoryRead, 0x5C3C, "LD", "A @5C3C"},
        {0x8000, {0x2A, 0x4B, 0x5C}, AddressKind::MemoryRead, 0x5C4B, "LD", "HL @5C4B"},
        {0x8000, {0x22, 0x4B, 0x5C}, AddressKind::MemoryWrite, 0x5C4B, "LD", "@5C4B HL"},
        {0x8000, {0x32, 0x00, 0x60}, AddressKind::MemoryWrite, 0x6000, "LD", "@6000 A"},
        {0x8000, {0xED, 0x43, 0x34, 0x12}, AddressKind::MemoryWrite, 0x1234, "LD", "@1234 BC"},
        {0x8000, {0xED, 0x7B, 0x34, 0x12}, AddressKind::MemoryRead, 0x1234, "LD", "SP @1234"},
        {0x8000, {0xDD, 0x2A, 0x34, 0x12}, AddressKind::MemoryRead, 0x1234, "LD", "IX @1234"},
        {0x8000, {0xD3, 0xFE}, AddressKind::Port, 0xFE, "OUT", "@00FE A"},
        {0x8000, {0xDB, 0x1F}, AddressKind::Port, 0x1F, "IN", "A @001F"},
        {0x8000, {0xD7}, AddressKind::Rst, 0x10, "RST", "@0010"},
        {0x8000, {0xFF}, AddressKind::Rst, 0x38, "RST", "@0038"},
        {0x8000, {0xE9}, AddressKind::None, 0, "JP", "(HL)"},
        {0x8000, {0x3E, 0x2A}, AddressKind::None, 0, "LD", "A n=2A"},
        {0xFFFF, {0x3E}, AddressKind::None, 0, "LD", "A n=?"},
        {0x8000, {0xDD, 0x7E, 0xFB}, AddressKind::None, 0, "LD", "A (IX+n)=-5"},
        {0x8000, {0xDD, 0x36, 0x05, 0x2A}, AddressKind::None, 0, "LD", "(IX+n)=5 n=2A"},
        {0x8000, {0xDD, 0xCB, 0x80, 0x46}, AddressKind::None, 0, "BIT", "0 (IX+n)=-128"},
        {0x8000, {0xDD, 0xCB, 0x05, 0x80}, AddressKind::None, 0, "LD", "B RES 0 (IX+n)=5"},
        {0x8000, {0xCB, 0x7E}, AddressKind::None, 0, "BIT", "7 (HL)"},
        {0x8000, {0x08}, AddressKind::None, 0, "EX", "AF AF'"},
        {0x8000, {0x00}, AddressKind::None, 0, "NOP", ""},
        {0x8000, {0xFD}, AddressKind::None, 0, "[IY  Prefix]", ""},
        {0x8000, {0xDD, 0xDD, 0x21}, AddressKind::None, 0, "??", ""},
    };
    for (const auto& c : cases) {
        const DecodedInstruction d = decodeAt(c.address, c.bytes);
        SCOPED_TRACE(plainText(d));
        EXPECT_EQ(d.addressKind, c.kind);
        // An instruction that names no address makes no promise about the address field.
        if (c.kind != AddressKind::None) {
            EXPECT_EQ(d.address, c.target);
        }
        EXPECT_EQ(d.mnemonic, c.mnemonic);
        EXPECT_EQ(describe(d), c.operands);
    }
    // The two flags are independent: INC IXh is undocumented, yet its prefix does change the
    // instruction.
    const DecodedInstruction undocumented = decodeAt(0x8000, {0xDD, 0x24});
    EXPECT_TRUE(undocumented.undocumented);
    EXPECT_FALSE(undocumented.prefixIgnored);
    EXPECT_EQ(undocumented.length(), 2);
    // DD before LD BC,nn changes nothing but still belongs to the instruction: one prefix byte
    // plus three gives a length of 4.
    const DecodedInstruction ignored = decodeAt(0x8000, {0xDD, 0x01, 0x34, 0x12});
    EXPECT_TRUE(ignored.prefixIgnored);
    EXPECT_EQ(ignored.length(), 4);
}

TEST_F(DecodeTest, LabelsReplaceAddressOperands) {
    // The entries set traps: 5B00h twice to show which one wins, 0E0Dh in the ROM to separate
    // calls from other operands, and 002Ah to show up any lookup of the single byte 2A.
    annotations.addressLabels = {{0x5B00, "SCREEN"}, {0x5B00, "OTHER"}, {0x0E0D, "ROMLBL"},
                                 {0x8000, "LOOP"},   {0x002A, "BYTE"}};
    struct Case {
        std::int32_t address;
        std::vector<int> bytes;
        const char* text;
    } cases[] = {
        {0x8000, {0xCD, 0x00, 0x5B}, "CALL {SCREEN}"},  // the first of two entries
        {0x8000, {0x22, 0x00, 0x5B}, "LD   ({SCREEN}),HL"},
        {0x8000, {0xCD, 0x0D, 0x0E}, "CALL <0E0D>"},       // a ROM call stays a ROM address
        {0x8000, {0x21, 0x0D, 0x0E}, "LD   HL,{ROMLBL}"},  // other operands in the ROM take the label
        {0x8000, {0xDD, 0xCD, 0x0D, 0x0E}, "+CALL {ROMLBL}"},
        {0x8000, {0x18, 0xFE}, "JR   {LOOP}"},
        {0x8000, {0x10, 0xFE}, "DJNZ {LOOP}"},
        {0x8000, {0x3E, 0x2A}, "LD   A,2A"},  // bytes are never looked up
        {0x8000, {0xDD, 0x36, 0x2A, 0x00}, "LD   (IX+2A),00"},
        {0x8000, {0xCD, 0x01, 0x5B}, "CALL 5B01"},  // no label there
    };
    for (const auto& c : cases) EXPECT_EQ(visible(decodeAt(c.address, c.bytes), annotations), c.text);
    // plainText brings its own empty tables, so the fixture's label at 5B00h must not appear.
    EXPECT_EQ(plainText(decodeAt(0x8000, {0xCD, 0x00, 0x5B})), "CALL 5B00");
}

// Jump and call targets in the ROM take the routine's name where the table has one (the
// expanded view and the report); other operands never do.
TEST_F(DecodeTest, RomRoutineNames) {
    // This address also has a routine name, so the cases show which one applies: CALL takes the
    // routine name, while +CALL and LD HL take the label.
    annotations.addressLabels = {{0x0010, "PRINT"}};
    struct Case {
        std::vector<int> bytes;
        const char* text;
    } cases[] = {
        {{0xCD, 0x10, 0x00}, "CALL <Print a character>"},
        {{0xC3, 0x08, 0x00}, "JP   <Error restart>"},
        {{0xC2, 0x6E, 0x0D}, "JP   NZ,<0D6E>"},
        {{0xCD, 0x95, 0x17}, "CALL <Handle LIST, LLIST commands>"},
        {{0xDD, 0xCD, 0x10, 0x00}, "+CALL {PRINT}"},
        {{0x21, 0x10, 0x00}, "LD   HL,{PRINT}"},
        {{0xD7}, "RST  10H"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(visible(decodeAt(0x8000, c.bytes), annotations, {.romNames = true}), c.text);
    // Tries every ROM address as a JP target, so that both named and unnamed addresses are
    // covered.
    for (int a = 0; a < MEMORY_START; ++a) {
        const std::string digits = hex4(a);
        // An address without a routine name falls back to its four digits.
        const std::string expected = "JP   " + std::string(romRoutineName(a).value_or(digits));
        // The operand is stored low byte first: 0D6Eh goes in as 6E 0D. ASSERT stops at the first
        // wrong address instead of repeating the failure for thousands of them.
        ASSERT_EQ(plainText(decodeAt(0x8000, {0xC3, a & 0xFF, a >> 8}), {.romNames = true}), expected)
            << digits;
    }
}

// Every table text of every prefix, its placeholders filled in from the decoded values (the
// first "nn" or "d" by the word, each "n" by its byte), displacements signed or not, after
// text already in the buffer.
TEST_F(DecodeTest, EveryTableTextIsFilledInFromItsValues) {
    const std::vector<std::vector<int>> prefixes = {{},     {0xDD},       {0xFD},      {0xCB},
                                                    {0xED}, {0xDD, 0xCB}, {0xFD, 0xCB}};
    // With full decoding off, the FD prefixes give just the one-byte note. The check still holds,
    // because the expected text starts from the decoded table text and not from the input bytes.
    for (bool full : {false, true}) {
        for (const auto& prefix : prefixes) {
            for (int row = 0; row < 256; ++row) {
                std::vector<int> bytes = prefix;
                if (prefix.size() == 2) bytes.push_back(0xA7);  // the displacement comes first
                // Both possible displacement bytes, A7h and 9Ch, are above 127, so the signed form
                // differs from the unsigned one wherever an index displacement occurs.
                bytes.insert(bytes.end(), {row, 0x9C, 0x25});
                memory.clear();
                for (std::size_t i = 0; i < bytes.size(); ++i)
                    memory.writeByte(0x8000 + static_cast<int>(i), bytes[i]);
                const DecodedInstruction d = decodeInstruction(memory, 0x8000, {.fullIndex = full});
                // The text as the table gives it, filled in character by character.
                auto filled = [&d](bool signedDisplacements) {
                    const std::string_view t = d.text;
                    // Has to come before the loop over single n's, which would otherwise fill each
                    // half of "nn" with a byte of its own.
                    if (auto at = t.find("nn"); at != std::string_view::npos)
                        return std::string(t.substr(0, at)) + hex4(d.word) + std::string(t.substr(at + 2));
                    // The word already holds the jump target, not the distance: 18 9C at 8000h is
                    // shown as 8002h - 64h = 7F9E.
                    if (d.placeholder == Placeholder::Relative) {
                        const auto at = t.find('d');
                        return std::string(t.substr(0, at)) + hex4(d.word) + std::string(t.substr(at + 1));
                    }
                    std::string out;
                    // Counts the n's from left to right, in the order in which the decoder stores
                    // their values.
                    std::size_t i = 0;
                    for (char c : t) {
                        if (c != 'n') {
                            out += c;
                            continue;
                        }
                        const int v = d.values[i];
                        // The sign is already in the output, so a negative displacement overwrites
                        // it: 9Ch is 156, 256 - 156 = 100 = 64h, and "(IX+" turns into "(IX-64".
                        // An immediate with the same value stays unsigned because its index is not
                        // displacementIndex.
                        if (signedDisplacements && i == d.displacementIndex && v > 127 && out.back() == '+') {
                            out.back() = '-';
                            out += hex2(256 - v);
                        } else {
                            out += hex2(v);
                        }
                        ++i;
                    }
                    return out;
                };
                for (bool signedDisplacements : {false, true}) {
                    // Earlier content shows that the formatter appends and neither clears the
                    // buffer nor counts its columns from the start of it.
                    std::string out = "12345";
                    appendInstructionText(out, d, AddressLabels(annotations),
                                          {.signedDisplacements = signedDisplacements});
                    EXPECT_EQ(out, "12345" + filled(signedDisplacements))
                        << full << " " << row << " " << d.text;
                }
            }
        }
    }
    // A jump into the ROM: the span counts from the start of the buffer.
    std::string out = "12345";
    // The five characters before the instruction shift the span: "JP" starts at 5 and the digits
    // run from 10 to 14.
    const MarkedSpan span =
        appendInstructionText(out, decodeAt(0x8000, {0xC3, 0x34, 0x12}), AddressLabels(annotations));
    EXPECT_EQ(out, "12345JP   1234");
    EXPECT_EQ(span.mark, TextMark::Rom);
    EXPECT_EQ(out.substr(span.begin, span.end - span.begin), "1234");
}

// The decoder against z80dasm for every documented instruction of the unprefixed, CB, ED
// and DD CB sets and the IX instructions of the DD set.
TEST(DecodeOracleTest, AgreesWithZ80dasm) {
    if (!dasm::haveZ80dasm()) GTEST_SKIP() << "z80dasm is not installed";

    // Where this decoder and z80dasm differ on purpose; compared by length only when set.
    struct Difference {
        // When false, the row is not compared at all, because the two tools take a different
        // number of bytes. When true, the lengths must match and only the wording may differ.
        bool sameLength;
        const char* reason;
    };
    std::map<std::pair<int, int>, Difference> differences = {
        // CB, DD and ED are always taken as prefixes: these rows are never decoded.
        {{COL_PLAIN, 0xCB}, {false, "always a prefix"}},
        {{COL_PLAIN, 0xDD}, {false, "always a prefix"}},
        {{COL_PLAIN, 0xED}, {false, "always a prefix"}},
        {{COL_PLAIN, 0xFD}, {false, "FD is decoded alone; there is no IY set"}},
        // The ED forms of LD (nn),HL and LD HL,(nn) are listed; z80dasm takes ED alone as data.
        {{COL_ED, 0x63}, {false, "ED form of LD (nn),HL"}},
        {{COL_ED, 0x6B}, {false, "ED form of LD HL,(nn)"}},
        {{COL_DDCB, 0x36}, {true, "SLL is listed as documented; z80dasm calls it undocumented"}},
    };
    // Eight more rows on top of the seven listed, so 15 differences in all. Each must belong to a
    // row that gets an entry, or the count at the end of the test will not match.
    for (int r = 0x30; r <= 0x37; ++r)
        differences[{COL_CB, r}] = {true, "SLL is listed as documented; z80dasm calls it undocumented"};

    constexpr int ORIGIN = 0x8000;
    constexpr int SLOT = 8;  // each instruction padded with NOPs so that both stay in step
    struct Entry {
        int column, row, address, length;
    };
    std::vector<Entry> entries;
    std::vector<std::uint8_t> bytes;
    // The prefix bytes of each column in table order; -1 means no byte.
    static constexpr int PREFIX[OPCODE_COLUMNS][2] = {
        {-1, -1}, {0xDD, -1}, {0xCB, -1}, {0xED, -1}, {0xDD, 0xCB}};
    for (int c = 0; c < OPCODE_COLUMNS; ++c) {
        for (int r = 0; r < OPCODE_ROWS; ++r) {
            std::string_view t = text(c, r);
            if (marked(t) || (c == COL_DD && t.find("IX") == std::string_view::npos)) continue;
            std::vector<std::uint8_t> code;
            for (int p : PREFIX[c])
                if (p >= 0) code.push_back(static_cast<std::uint8_t>(p));
            // In DD CB instructions the displacement stands before the final opcode byte, so it
            // has to be pushed before the row.
            if (c == COL_DDCB) code.push_back(0x2A);  // the displacement
            code.push_back(static_cast<std::uint8_t>(r));
            // Low byte first, so the word is 5B34h. As in the formatter's test, "nn" must be tried
            // before the single n.
            if (t.find("nn") != std::string_view::npos) {
                code.push_back(0x34);
                code.push_back(0x5B);
            } else if (c != COL_DDCB) {
                // One byte for each placeholder in text order. DD CB rows are kept out because
                // their only n was pushed ahead of the opcode and would be added twice.
                for (char ch : t) {
                    if (ch == 'n') code.push_back(0x2A);
                    if (ch == 'd') code.push_back(0x05);
                }
            }
            // Taken before the entry is added, so the index matches the place of its slot in the
            // byte stream.
            int address = ORIGIN + SLOT * static_cast<int>(entries.size());
            entries.push_back({c, r, address, static_cast<int>(code.size())});
            // Pads to the full slot after the true length has been recorded. Code longer than SLOT
            // would be cut here; the longest instruction has four bytes.
            code.resize(SLOT, 0x00);
            bytes.insert(bytes.end(), code.begin(), code.end());
        }
    }
    ASSERT_EQ(entries.size(), 256u + 39u + 256u + 58u + 32u);

    const std::map<int, dasm::DasmLine> byAddress = dasmLinesByAddress(bytes, ORIGIN);
    // An empty map means that z80dasm gave no lines, which would otherwise show up as a failed
    // lookup of the first entry.
    ASSERT_FALSE(byAddress.empty());
    MemoryImage memory;
    // copyIn takes an offset from MEMORY_START, whereas decodeInstruction takes absolute
    // addresses.
    memory.copyIn(ORIGIN - MEMORY_START, bytes);
    int compared = 0;
    for (const Entry& e : entries) {
        DecodedInstruction d = decodeInstruction(memory, e.address);
        SCOPED_TRACE("column " + std::to_string(e.column + 1) + " row " + hex2(e.row) + ": " + plainText(d));
        auto found = byAddress.find(e.address);
        // A missing line means that z80dasm was out of step and did not start an instruction at
        // this slot.
        ASSERT_NE(found, byAddress.end());
        auto diff = differences.find({e.column, e.row});
        if (diff != differences.end() && !diff->second.sameLength) continue;
        ASSERT_EQ(d.next - d.start, e.length);
        if (diff != differences.end()) {
            EXPECT_EQ(found->second.length, e.length) << diff->second.reason;
            continue;
        }
        EXPECT_EQ(found->second.length, e.length);
        // Both texts go through the same normalisation, so that differences in notation do not
        // count as differences in decoding.
        EXPECT_EQ(dasm::normaliseInstruction(found->second.text, e.address),
                  dasm::normaliseInstruction(plainText(d), e.address));
        ++compared;
    }
    // Guards against comparisons being skipped unnoticed: 641 entries less 15 differences leaves
    // 626 full comparisons.
    EXPECT_EQ(compared, static_cast<int>(entries.size() - differences.size()));
}

// Full decoding: FD as DD with IY, index displacements signed; without it nothing changes.
TEST_F(DecodeTest, FullDecoding) {
    struct Case {
        std::vector<int> bytes;
        const char* plain;
        const char* full;
        int fullLength;
    } cases[] = {
        {{0xFD, 0xCB, 0x02, 0xEE}, "[IY  Prefix]", "SET  5,(IY+02)", 4},
        {{0xFD, 0x21, 0x00, 0x40}, "[IY  Prefix]", "LD   IY,4000", 4},
        {{0xFD, 0x7E, 0xFE}, "[IY  Prefix]", "LD   A,(IY-02)", 3},
        {{0xFD, 0x36, 0xFE, 0x80}, "[IY  Prefix]", "LD   (IY-02),80", 4},  // the value stays unsigned
        {{0xFD, 0xCB, 0x80, 0x46}, "[IY  Prefix]", "BIT  0,(IY-80)", 4},
        {{0xFD, 0xCB, 0x7F, 0x00}, "[IY  Prefix]", "*LD   B,RLC (IY+7F)", 4},
        {{0xFD, 0x24}, "[IY  Prefix]", "*INC  IYh", 2},
        {{0xFD, 0x65}, "[IY  Prefix]", "*LD   IYh,IYl", 2},
        {{0xFD, 0xE9}, "[IY  Prefix]", "JP   (IY)", 2},
        {{0xFD, 0xE3}, "[IY  Prefix]", "EX   (SP),IY", 2},
        {{0xFD, 0x01, 0x34, 0x12}, "[IY  Prefix]", "+LD   BC,1234", 4},
        // A DD or FD before another DD, FD or ED has no effect: a byte of its own.
        {{0xFD, 0xFD, 0x21}, "[IY  Prefix]", "[IY  Prefix]", 1},
        {{0xFD, 0xDD, 0x21}, "[IY  Prefix]", "[IY  Prefix]", 1},
        {{0xFD, 0xED, 0x44}, "[IY  Prefix]", "[IY  Prefix]", 1},
        {{0xDD, 0xFD, 0x21}, "+[IY  Prefix]", "[IX  Prefix]", 1},
        {{0xDD, 0xDD, 0xCB, 0x05, 0x46}, "??", "[IX  Prefix]", 1},
        {{0xDD, 0xED, 0x44}, "??", "[IX  Prefix]", 1},
        {{0xDD, 0x7E, 0xFE}, "LD   A,(IX+FE)", "LD   A,(IX-02)", 3},
        {{0xDD, 0xCB, 0xFF, 0x16}, "RL   (IX+FF)", "RL   (IX-01)", 4},
        {{0xDD, 0x34, 0x00}, "INC  (IX+00)", "INC  (IX+00)", 3},
        {{0x3E, 0xFE}, "LD   A,FE", "LD   A,FE", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        memory.clear();
        for (std::size_t i = 0; i < c.bytes.size(); ++i) memory.writeByte(0x8000 + static_cast<int>(i), c.bytes[i]);
        EXPECT_EQ(plainText(decodeInstruction(memory, 0x8000)), c.plain);
        const DecodedInstruction d = decodeInstruction(memory, 0x8000, {.fullIndex = true});
        EXPECT_EQ(plainText(d, {.signedDisplacements = true}), c.full);
        EXPECT_EQ(d.length(), c.fullLength);
    }
    // The jump after SET 5,(IY+02) stays in step.
    memory.clear();
    // SET takes four bytes, so the jump starts at 8004h and its target is 8006h + 07h = 800Dh.
    // Taking FD alone would put the next instruction at 8001h, in the middle of the SET.
    for (int i = 0; int b : {0xFD, 0xCB, 0x02, 0xEE, 0x18, 0x07}) memory.writeByte(0x8000 + i++, b);
    const DecodedInstruction set = decodeInstruction(memory, 0x8000, {.fullIndex = true});
    const DecodedInstruction jump = decodeInstruction(memory, set.next, {.fullIndex = true});
    EXPECT_EQ(plainText(jump), "JR   800D");
    EXPECT_EQ(jump.addressKind, AddressKind::RelativeJump);
}

// How a Z80 (libz80ex) steps through `bytes` at 8000h: the start and length of each
// instruction it runs until it has run past them. A DD or FD that another prefix follows
// is one of its own: the CPU forgets it. Conditions are false (Z set, B = 1), so no
// jump is taken and the program counter tells each length.
std::vector<std::pair<int, int>> cpuSteps(const std::vector<int>& bytes) {
    // Holds the full 64K, so any 16-bit address the CPU produces is a valid index. The callbacks
    // have no captures, as a C function pointer requires, and reach it through the user pointer.
    struct Bus {
        std::array<std::uint8_t, 0x10000> memory{};
    } bus;
    for (std::size_t i = 0; i < bytes.size(); ++i) bus.memory[0x8000 + i] = static_cast<std::uint8_t>(bytes[i]);
    auto read = [](Z80EX_CONTEXT*, Z80EX_WORD a, int, void* user) { return static_cast<Bus*>(user)->memory[a]; };
    auto write = [](Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* user) { static_cast<Bus*>(user)->memory[a] = v; };
    auto in = [](Z80EX_CONTEXT*, Z80EX_WORD, void*) -> Z80EX_BYTE { return 0xFF; };
    auto out = [](Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {};
    auto vector = [](Z80EX_CONTEXT*, void*) -> Z80EX_BYTE { return 0xFF; };
    Z80EX_CONTEXT* cpu = z80ex_create(read, &bus, write, &bus, in, nullptr, out, nullptr, vector, nullptr);
    z80ex_set_reg(cpu, regPC, 0x8000);
    // F = 40h sets the Z flag, so that the NZ jumps, calls and returns fall through.
    z80ex_set_reg(cpu, regAF, 0x0040);
    // B = 1 makes DJNZ count down to 0 and fall through as well.
    z80ex_set_reg(cpu, regBC, 0x0101);
    z80ex_set_reg(cpu, regSP, 0xF000);
    const int end = 0x8000 + static_cast<int>(bytes.size());
    std::vector<std::pair<int, int>> steps;
    int start = 0x8000;
    Z80EX_BYTE pending = 0;  // the prefix the last step took, if any
    // A pending prefix keeps the loop going even when the bytes have run out, so the instruction
    // it opened is completed. The guard bounds the loop if the program counter does not get past
    // the end.
    for (int guard = 0; guard < 32 && (pending != 0 || start < end); ++guard) {
        // Read before the step, so this is the address of the byte the step fetches and the end of
        // any prefix waiting before it.
        const int pc = z80ex_get_reg(cpu, regPC);
        z80ex_step(cpu);
        const Z80EX_BYTE prefix = z80ex_last_op_type(cpu);
        // Two prefixes in a row close the first as a one-byte step. For DD FD 21 34 12 the second
        // step records (8000h, 1) and moves start to 8001h; the third completes LD IY,nn as
        // (8001h, 4).
        if (pending != 0 && prefix != 0) {
            steps.emplace_back(start, pc - start);  // the prefix before it had no effect
            start = pc;
        }
        pending = prefix;
        // Only a step that leaves no prefix open has completed an instruction; its length runs
        // from start, so it includes the prefix that took effect.
        if (prefix == 0) {
            const int next = z80ex_get_reg(cpu, regPC);
            steps.emplace_back(start, next - start);
            start = next;
        }
    }
    z80ex_destroy(cpu);
    return steps;
}

// Full decoding against the CPU: chains of two to five prefixes (DD, FD, ED) before each
// kind of instruction.
TEST(DecodeOracleTest, FullDecodingRunsPrefixChainsAsTheCpu) {
    // The last prefix of a chain decides how these bytes are split. After DD, 46 05 is one
    // instruction with a displacement; after ED, 46 completes the instruction and 05 is one of its
    // own. All resulting steps are compared, not just the first.
    const std::vector<std::vector<int>> kinds = {
        {0x00},              // NOP
        {0x41},              // LD B,C
        {0x24},              // INC H, INC IXh
        {0x06, 0x12},        // LD B,n
        {0x21, 0x34, 0x12},  // LD HL,nn
        {0x2A, 0x34, 0x12},  // LD HL,(nn)
        {0x46, 0x05},        // LD B,(HL), LD B,(IX+d)
        {0x36, 0x05, 0x2A},  // LD (HL),n, LD (IX+d),n
        {0x20, 0x00},        // JR NZ
        {0x10, 0x00},        // DJNZ
        {0xC2, 0x00, 0x90},  // JP NZ
        {0xC4, 0x00, 0x90},  // CALL NZ
        {0xC0},              // RET NZ
        {0xEB},              // EX DE,HL
        {0xCB, 0x05, 0x06},  // CB: RLC (HL), or DD CB d RLC (IX+d)
        {0xED, 0x44},        // NEG
        {0xED, 0x43, 0x34, 0x12},  // LD (nn),BC
        {0xED, 0xA0},        // LDI
    };
    int chains = 0;
    for (int length = 2; length <= 5; ++length) {
        std::vector<int> chain(static_cast<std::size_t>(length), 0);
        // Each n encodes a chain with two bits per prefix, lowest bits first. For length 2, n = 6
        // is binary 0110: pick 2 gives ED, then pick 1 gives FD.
        for (int n = 0; n < (1 << (2 * length)); ++n) {
            bool valid = true;
            for (int i = 0; i < length; ++i) {
                const int pick = (n >> (2 * i)) & 3;
                // Two bits can hold four values but there are only three prefixes, so numbers with
                // a 3 in them are dropped. That leaves 3 to the power of length chains.
                if (pick == 3) valid = false;
                chain[static_cast<std::size_t>(i)] = pick == 0 ? 0xDD : pick == 1 ? 0xFD : 0xED;
            }
            if (!valid) continue;
            ++chains;
            for (const auto& kind : kinds) {
                std::vector<int> bytes = chain;
                bytes.insert(bytes.end(), kind.begin(), kind.end());
                const auto cpu = cpuSteps(bytes);
                MemoryImage memory;
                for (std::size_t i = 0; i < bytes.size(); ++i) memory.writeByte(0x8000 + static_cast<int>(i), bytes[i]);
                std::vector<std::pair<int, int>> ours;
                // Decodes as many instructions as the CPU ran, each from the end of the one
                // before, so a single wrong length also shifts the starts that follow.
                for (std::int32_t a = 0x8000; ours.size() < cpu.size();) {
                    const DecodedInstruction d = decodeInstruction(memory, a, {.fullIndex = true});
                    ours.emplace_back(a, d.length());
                    a = d.next;
                }
                std::string shown;
                for (int b : bytes) shown += hex2(b) + " ";
                ASSERT_EQ(ours, cpu) << shown;
            }
        }
    }
    // Three prefixes in two to five places make 360 chains, each run with all 18 kinds.
    EXPECT_EQ(chains, 9 + 27 + 81 + 243);
}

// Every FD form that full decoding gives, documented and undocumented, against z80dasm:
// the same length, and the same instruction where z80dasm writes one (for undocumented
// forms it writes the bytes as data and names the instruction in a comment).
TEST(DecodeOracleTest, FullDecodingAgreesWithZ80dasmOnEveryFdForm) {
    if (!dasm::haveZ80dasm()) GTEST_SKIP() << "z80dasm is not installed";
    constexpr int ORIGIN = 0x8000;
    constexpr int SLOT = 8;
    struct Entry {
        bool bit;  // FD CB
        int row, address, length;
    };
    std::vector<Entry> entries;
    std::vector<std::uint8_t> bytes;
    // The first pass builds the plain FD forms, the second the FD CB forms; both share one byte
    // stream and one list of slots.
    for (int bit = 0; bit <= 1; ++bit) {
        for (int r = 0; r < OPCODE_ROWS; ++r) {
            std::string_view t = indexYText(bit ? COL_DDCB : COL_DD, r);
            // Rows on which the prefix has no effect are not IY instructions: z80dasm shows
            // them as an "illegal sequence" of another length. Row CB is the FD CB prefix.
            if (t.starts_with("+") || (!bit && r == 0xCB)) continue;
            std::vector<std::uint8_t> code{0xFD};
            // D6h is 214, and 256 - 214 = 42 = 2Ah. As in the DD CB forms, the displacement comes
            // before the opcode.
            if (bit) code.insert(code.end(), {0xCB, 0xD6});  // displacement -2A
            code.push_back(static_cast<std::uint8_t>(r));
            if (t.find("nn") != std::string_view::npos) {
                code.insert(code.end(), {0x34, 0x5B});
            } else if (!bit) {
                // Size 2 means that only FD and the opcode are there, so the first n becomes D6h
                // and a second one 2Ah: "LD   (IY+n),n" gives FD 36 D6 2A. In a form such as LD
                // IYh,n the first n is the immediate value.
                for (char ch : t)
                    if (ch == 'n') code.push_back(code.size() == 2 ? 0xD6 : 0x2A);
            }
            entries.push_back({bit == 1, r, ORIGIN + SLOT * static_cast<int>(entries.size()),
                               static_cast<int>(code.size())});
            code.resize(SLOT, 0x00);
            bytes.insert(bytes.end(), code.begin(), code.end());
        }
    }
    // 85 FD rows, after leaving out the 170 without effect and the CB prefix row, plus all 256 FD
    // CB rows make 341 entries.
    ASSERT_EQ(entries.size(), (256u - 170u - 1u) + 256u);

    const std::map<int, dasm::DasmLine> byAddress = dasmLinesByAddress(bytes, ORIGIN);
    ASSERT_FALSE(byAddress.empty());
    MemoryImage memory;
    memory.copyIn(ORIGIN - MEMORY_START, bytes);
    int sameText = 0;
    for (const Entry& e : entries) {
        const DecodedInstruction d = decodeInstruction(memory, e.address, {.fullIndex = true});
        // Signed, so that D6h reads as -2A, which is how z80dasm writes it.
        std::string ours = plainText(d, {.signedDisplacements = true});
        SCOPED_TRACE((e.bit ? "FD CB " : "FD ") + hex2(e.row) + ": " + ours);
        ASSERT_EQ(d.length(), e.length);
        auto found = byAddress.find(e.address);
        ASSERT_NE(found, byAddress.end());
        const dasm::DasmLine& theirs = found->second;
        EXPECT_EQ(theirs.length, e.length);
        // The mark exists only in this table's texts and would make every undocumented form
        // differ.
        if (ours.starts_with("*")) ours.erase(0, 1);
        std::string text = theirs.text;
        // The bytes were written as data, so the instruction to compare, if there is one, is in
        // the note.
        if (text.starts_with("defb")) {
            // One instruction named in the comment; the DD CB forms that also load a register
            // are named as two ("rlc (iy-2a) & ld b,(iy-2a)") and compared by length only.
            if (theirs.note.empty() || theirs.note.find('&') != std::string::npos) continue;
            text = theirs.note;
        }
        // Rotates and shifts that also load a register are compared by length only, whether or not
        // their note contains a '&'.
        if (d.undocumented && e.bit && e.row < 0x40 && (e.row & 7) != 6) continue;
        text = dasm::normaliseInstruction(text, e.address);
        // Replaces the three letters only and leaves the blank and the operand as they are.
        if (text.starts_with("SLI ")) text.replace(0, 3, "SLL");  // z80dasm's name of SLL
        EXPECT_EQ(text, dasm::normaliseInstruction(ours, e.address));
        ++sameText;
    }
    // Keeps the skips above from hiding lost comparisons. The other 224 FD CB forms, 256 less the
    // 32 documented ones, have had only their lengths checked.
    EXPECT_EQ(sameText, 85 + 32);  // the FD set and the documented FD CB forms
}

}  // namespace
