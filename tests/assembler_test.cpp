#include "files/beside_snapshot.h"
#include "report/assembler.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "annotations/description_file.h"
#include "app/batch.h"
#include "fixtures/builders.h"
#include "fixtures/demo.h"
#include "fixtures/golden.h"
#include "fixtures/pasmo.h"
#include "report_support.h"
#include "tables/text.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;

namespace {

// The registers the header comment shows: PC, SP, IM 1 and interrupts enabled.
Z80Registers registersAt(int pc, int sp) {
    Z80Registers r;
    r.pc = static_cast<std::uint16_t>(pc);
    r.sp = static_cast<std::uint16_t>(sp);
    r.iff1 = true;
    r.interruptMode = 1;
    return r;
}

// The listed bytes must end by FFFFh. To get an instruction cut off by the end of memory, a caller
// passes just its first byte at FFFFh.
MemoryImage imageWith(std::int32_t address, const std::vector<std::uint8_t>& bytes) {
    MemoryImage m;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        m.writeByte(address + static_cast<std::int32_t>(i), bytes[i]);
    return m;
}

// Every case the source writer meets, in a code range at 8000h, a data range at 9000h and
// code at the very end of memory.
struct EveryCase {
    MemoryImage memory;
    AnnotationTables tables;
    EveryCase() {
        const std::vector<std::uint8_t> code = {
            0x21, 0x00, 0x90,        // 8000 LD HL,9000h: an immediate value with a label
            0xCD, 0x6B, 0x0D,        // 8003 CALL 0D6Bh: a ROM routine, ROM_0D6B
            0xCD, 0xAF, 0x0D,        // 8006 CALL 0DAFh: a ROM address with a label of its own
            0x3A, 0x10, 0x90,        // 8009 LD A,(9010h): a generated label inside a text
            0xFD, 0xCB, 0x02, 0xEE,  // 800C SET 5,(IY+02h)
            0x18, 0x02,              // 8010 JR 8014h: into the middle of the JP
            0xC3, 0x16, 0x80,        // 8012 JP 8016h, cut at 8014, where 80h is ADD A,B
            0x01, 0x34, 0x12,        // 8015 LD BC,1234h
            0xDD, 0x01, 0x00, 0x00,  // 8018 a DD prefix with no effect
            0xED, 0x4C,              // 801C *NEG
            0xED, 0x63, 0x00, 0x90,  // 801E LD (9000h),HL in its ED form
            0x10, 0xFE,              // 8022 DJNZ to itself, labelled "ld"
            0xFD, 0x7C,              // 8024 LD A,IYH
            0xDD, 0x36, 0xFE, 0x2A,  // 8026 LD (IX-02h),2Ah, a label at 8027 inside it
            0x3E,                    // 802A LD A,n with its operand past the range's end
        };
        for (std::size_t i = 0; i < code.size(); ++i) memory.writeByte(0x8000 + static_cast<int>(i), code[i]);
        const std::string text = "HELLO, WORLD";
        for (int i = 0; i < 8; ++i) memory.writeByte(0x9000 + i, i);
        for (std::size_t i = 0; i < text.size(); ++i)
            memory.writeByte(0x9008 + static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
        const std::vector<std::uint8_t> quoted = {'"', '\\', 'A', 'B', 'C', 'D', 0x80};
        for (std::size_t i = 0; i < quoted.size(); ++i)
            memory.writeByte(0x9020 + static_cast<int>(i), quoted[i]);
        memory.writeByte(0xFFFC, 0x18);  // JR round the end of memory
        memory.writeByte(0xFFFD, 0x7F);
        memory.writeByte(0xFFFF, 0x18);  // JR with its displacement past FFFFh
        tables.addressLabels = {{0x8000, "start"}, {0x8022, "ld"},       {0x8027, "inside"},
                                {0x0DAF, "cls"},   {0x0038, "unused"},   {0x9000, "DATA"},
                                {0x9020, "DATA"},  {0x9030, "my label"}, {0xFFFF, "last"}};
        tables.codeDescriptions = {{0x8000, 0x802A, "Main routine; calls the ROM"},
                                   {0x0000, 0x4001, "Starts in the ROM"},
                                   {0xFFFC, 0xFFFF, "The end of memory"}};
        tables.dataDescriptions = {{0x9000, 0x902F, "Table and texts"},
                                   {0x800D, 0x800D, "Starts inside SET 5,(IY+02h)"}};
    }
    std::string source() const {
        return buildAssemblerSource(memory, tables, codeDescriptionRanges(tables), "EVERY.SNA",
                                    registersAt(0x8000, 0xFF00));
    }
};

// pasmo gives back exactly the memory image from `source`.
void expectRoundTrip(const std::string& source, const MemoryImage& memory) {
    if (!pasmo::havePasmo()) GTEST_SKIP() << "pasmo not installed";
    std::string error;
    auto bytes = pasmo::assemble(source, &error);
    ASSERT_TRUE(bytes) << error;
    // The size is checked first because the loop below indexes the result without a bounds check.
    ASSERT_EQ(bytes->size(), 49152u);
    for (int i = 0; i < 49152; ++i)
        ASSERT_EQ((*bytes)[static_cast<std::size_t>(i)], memory.readByte(MEMORY_START + i))
            << "at " << hex4(MEMORY_START + i);
}

// What the golden files hold of a source: its header, up to ORG, then everything from the
// first description or label on, a run of equal lines as the first of them and a count of
// the rest. pasmo proves the whole source, every byte of the 48 KiB.
std::string goldenPart(const std::string& source) {
    std::istringstream lines(source);
    std::string out, line, last;
    bool header = true, annotated = false;
    int repeats = 0;
    auto endRun = [&] {
        if (repeats > 0) out += "; ... and " + std::to_string(repeats) + " more of that line\n";
        repeats = 0;
    };
    while (std::getline(lines, line)) {
        if (header) {
            out += line + "\n";
            header = line.find(" ORG ") == std::string::npos;
            continue;
        }
        annotated = annotated || line.starts_with(";") || line.ends_with(":");
        if (!annotated) continue;
        if (line == last) {
            ++repeats;
            continue;
        }
        endRun();
        out += line + "\n";
        last = line;
    }
    endRun();
    return out;
}

// The C++ standard fixes the output of mt19937, so a sequence number gives the same image with any
// library. The standard distributions carry no such promise; masking the low byte avoids them.
MemoryImage randomImage(unsigned sequence) {
    std::mt19937 random(sequence);
    MemoryImage m;
    for (int a = MEMORY_START; a <= MEMORY_END; ++a) m.writeByte(a, static_cast<int>(random() & 0xFF));
    return m;
}

const std::vector<CodeRange> ALL_CODE = {{MEMORY_START, MEMORY_END}};

}  // namespace

// Each instruction in the assembler's notation (as the comment of one written as bytes
// shows it, its mark kept), its length under full decoding, whether pasmo gives its bytes
// back, and the address it names.
TEST(AssemblerDecode, Instructions) {
    using K = AddressKind;
    struct Case {
        std::int32_t address;
        std::vector<std::uint8_t> bytes;
        const char* shown;
        int length;
        bool encodable;
        AddressKind kind;
        std::int32_t target;
    } cases[] = {
        {0x8000, {0xFD, 0xCB, 0x02, 0xEE}, "SET  5,(IY+02h)", 4, true, K::None, 0},
        {0x8000, {0xDD, 0xCB, 0xFF, 0x46}, "BIT  0,(IX-01h)", 4, true, K::None, 0},
        {0x8000, {0xFD, 0xCB, 0x05, 0x00}, "*LD   B,RLC (IY+05h)", 4, false, K::None, 0},
        {0x8000, {0xFD, 0x21, 0x00, 0x40}, "LD   IY,4000h", 4, true, K::Value, 0x4000},
        {0x8000, {0xFD, 0x7C}, "*LD   A,IYH", 2, true, K::None, 0},
        {0x8000, {0xDD, 0x6C}, "*LD   IXL,IXH", 2, true, K::None, 0},
        {0x8000, {0xDD, 0x36, 0xFE, 0x2A}, "LD   (IX-02h),2Ah", 4, true, K::None, 0},
        {0x8000, {0xDD, 0x36, 0x7F, 0xC0}, "LD   (IX+7Fh),0C0h", 4, true, K::None, 0},
        {0x8000, {0xFD, 0x86, 0x80}, "ADD  A,(IY-80h)", 3, true, K::None, 0},
        {0x8000, {0xFD, 0xE9}, "JP   (IY)", 2, true, K::None, 0},
        {0x8000, {0xFD, 0x22, 0x34, 0x12}, "LD   (1234h),IY", 4, true, K::MemoryWrite, 0x1234},
        {0x8000, {0xFD, 0x01, 0x34, 0x12}, "+LD   BC,1234h", 4, false, K::Value, 0x1234},
        // A DD or FD before another prefix has no effect: a byte of its own.
        {0x8000, {0xDD, 0xDD, 0x21}, "[IX  Prefix]", 1, false, K::None, 0},
        {0x8000, {0xFD, 0xED, 0x44}, "[IY  Prefix]", 1, false, K::None, 0},
        {0xFFFF, {0x18}, "JR   d", 1, false, K::None, 0},
        {0xFFFF, {0x3E}, "LD   A,n", 2, true, K::None, 0},
        {0x8000, {0xED, 0x63, 0x00, 0x80}, "LD   (8000h),HL", 4, false, K::MemoryWrite, 0x8000},
        {0x8000, {0xED, 0x6B, 0x00, 0x80}, "LD   HL,(8000h)", 4, false, K::MemoryRead, 0x8000},
        {0x8000, {0xED, 0x4C}, "*NEG", 2, false, K::None, 0},
        {0x8000, {0xED, 0x77}, "*NOP", 2, false, K::None, 0},
        {0x8000, {0xED, 0x43, 0x00, 0x90}, "LD   (9000h),BC", 4, true, K::MemoryWrite, 0x9000},
        {0x8000, {0xCB, 0x30}, "SLL  B", 2, true, K::None, 0},
        {0x8000, {0x18, 0xFE}, "JR   8000h", 2, true, K::RelativeJump, 0x8000},
        {0xFFF0, {0x18, 0x7F}, "JR   0071h", 2, false, K::RelativeJump, 0x0071},
        {0x4000, {0x10, 0x80}, "DJNZ 3F82h", 2, true, K::RelativeJump, 0x3F82},
        {0x8000, {0x3A, 0x00, 0x5C}, "LD   A,(5C00h)", 3, true, K::MemoryRead, 0x5C00},
        {0x8000, {0xCD, 0x6B, 0x0D}, "CALL 0D6Bh", 3, true, K::Call, 0x0D6B},
        {0x8000, {0xC2, 0x00, 0xC0}, "JP   NZ,0C000h", 3, true, K::Jump, 0xC000},
        {0x8000, {0xD3, 0xFE}, "OUT  (0FEh),A", 2, true, K::Port, 0xFE},
        {0x8000, {0xFF}, "RST  38H", 1, true, K::Rst, 0x38},
        {0x8000, {0x08}, "EX   AF,AF'", 1, true, K::None, 0},
    };
    FormatStyle shown = ASSEMBLER_STYLE;
    shown.marks = true;
    for (const Case& c : cases) {
        const MemoryImage memory = imageWith(c.address, c.bytes);
        const DecodedInstruction d = decodeInstruction(memory, c.address, {.fullIndex = true});
        SCOPED_TRACE(c.shown);
        std::string text;
        appendInstructionText(text, d, NoNames(), shown);
        EXPECT_EQ(text, c.shown);
        EXPECT_EQ(d.length(), c.length);
        EXPECT_EQ(assemblerRefusal(d) == nullptr, c.encodable) << assemblerRefusal(d);
        EXPECT_EQ(d.addressKind, c.kind);
        if (c.kind != K::None) {
            EXPECT_EQ(d.address, c.target);
        }
        // The source's own text leaves the mark out.
        text.clear();
        appendInstructionText(text, d, NoNames(), ASSEMBLER_STYLE);
        EXPECT_EQ(text, std::string_view(c.shown).substr(d.undocumented || d.prefixIgnored ? 1 : 0));
    }
}

TEST(AssemblerSource, EveryCase) {
    EveryCase f;
    const std::string source = f.source();
    EXPECT_TRUE(qelt::testing::matchesGolden("asm_every_case.asm", goldenPart(source)));
    expectRoundTrip(source, f.memory);
}

TEST(AssemblerSource, Demo) {
    MemoryImage memory = fx::toImage(fx::demoMachine());
    AnnotationTables tables = fx::demoAnnotations();
    const std::string source =
        buildAssemblerSource(memory, tables, codeDescriptionRanges(tables), "DEMO.SNA",
                             registersAt(0x10AC, 0xEFEE));
    EXPECT_TRUE(qelt::testing::matchesGolden("asm_demo.asm", goldenPart(source)));
    expectRoundTrip(source, memory);
    expectRoundTrip(buildAssemblerSource(memory, tables, ALL_CODE, "DEMO.SNA", {}), memory);
}

TEST(AssemblerSource, NoCodeIsAllData) {
    MemoryImage memory = randomImage(7);
    const std::string source = buildAssemblerSource(memory, {}, {}, "X.SNA", {});
    // The search covers the whole text, comments included. With no code ranges there must be no
    // load instruction, and with empty registers no mention of them.
    EXPECT_EQ(source.find("LD "), std::string::npos);
    EXPECT_EQ(source.find("Registers"), std::string::npos);
    expectRoundTrip(source, memory);
}

// Random bytes decoded as code throughout: every opcode and prefix combination, jumps into
// the ROM and everywhere in memory, instructions cut by labels.
TEST(AssemblerSource, RandomBytesAsCode) {
    for (unsigned sequence : {1u, 2u}) {
        MemoryImage memory = randomImage(sequence);
        expectRoundTrip(buildAssemblerSource(memory, {}, ALL_CODE, "RANDOM.SNA", {}), memory);
    }
}

// Labels of every kind of name at every 97th address, in code, in data and in the ROM.
TEST(AssemblerSource, RandomBytesWithManyLabels) {
    MemoryImage memory = randomImage(3);
    AnnotationTables tables;
    const char* names[] = {"loop", "LD", "9a", "two words", "loop", "HL", "L8000", "ROM_0DAF", "x-y", "Ok"};
    // The step is 97 * 5 = 485 bytes, so the second label is at 41E5h, and index 101 is the last
    // that stays below 10000h. The ten names repeat in turn, giving many duplicates besides names
    // that start with a digit, contain a minus sign or look like the generated ROM_ names.
    for (int i = 0; i < MAX_ANNOTATIONS; ++i)
        tables.addressLabels.push_back({0x4000 + i * 97 * 5, names[i % 10]});
    tables.addressLabels.push_back({0x0DAF, "cls"});
    // The gap from A000h to BFFFh is written as data, so labels and jump targets fall in both
    // kinds of range.
    std::vector<CodeRange> halves = {{0x4000, 0x9FFF}, {0xC000, 0xFFFF}};
    expectRoundTrip(buildAssemblerSource(memory, tables, halves, "RANDOM.SNA", {}), memory);
}

// Labels spelt like the words pasmo reads as operators, directives or registers, each the
// target of a JP and a LD: renamed, they assemble to the same bytes.
TEST(AssemblerSource, LabelsSpeltLikeAssemblerWords) {
    const char* words[] = {"EQ",      "ne",    "Lt",   "LE",    "GT",     "ge",  "MOD", "nul",
                           "DEFINED", "high",  "AF",   "ixh",   "org",    "equ", "db",  "DS",
                           "dw",      "ENDIF", "proc", "local", "PUBLIC", "shl", "irp", "exitm"};
    MemoryImage memory;
    AnnotationTables tables;
    std::int32_t code = 0x8000;
    for (std::size_t i = 0; i < std::size(words); ++i) {
        const std::int32_t target = 0x9000 + static_cast<std::int32_t>(i) * 16;
        tables.addressLabels.push_back({target, words[i]});
        // Six bytes a word: for "ge", index 5, the target is 9050h and the bytes are C3 50 90 21
        // 50 90, a JP and an LD HL. The low byte comes first.
        for (int b : {0xC3, target & 0xFF, target >> 8, 0x21, target & 0xFF, target >> 8})
            memory.writeByte(code++, b);
    }
    const std::string source = buildAssemblerSource(memory, tables, {{0x8000, code - 1}}, "WORDS.SNA", {});
    // A renamed label keeps its spelling and case and gains a suffix, and its uses must follow the
    // definition.
    EXPECT_NE(source.find("\nEQ_2:\n"), std::string::npos);
    EXPECT_NE(source.find("JP   ge_2\n"), std::string::npos);
    expectRoundTrip(source, memory);
}

TEST(AssemblerBatch, WritesBesideTheSnapshotOrWhereAsked) {
    ScratchDir dir;
    EveryCase f;
    fx::Memory48 mem = fx::fromImage(f.memory);
    const std::string snapshot = dir.file("Every.sna");
    fx::writeBytes(snapshot, fx::makeSna(mem));
    ASSERT_EQ(saveDescriptionFile(f.tables, descriptionFileName(snapshot)), "");
    StringOutput out, err;
    ASSERT_EQ(runBatch({"--asm", dir.file("EVERY")}, out, err), 0) << err.str();
    const std::string written = readAll(dir.file("Every.asm"));
    EXPECT_NE(written.find("; Every.sna as assembler source"), std::string::npos);
    EXPECT_NE(written.find("SET  5,(IY+02h)"), std::string::npos);
    // Only the ranges asked for are code; "desc" adds the code descriptions.
    ASSERT_EQ(runBatch({"--asm", snapshot, "--code", "8000-8002", "-o", "-"}, out, err), 0);
    EXPECT_NE(out.str().find("LD   HL,DATA"), std::string::npos);
    EXPECT_EQ(out.str().find("CALL ROM_0D6B"), std::string::npos);
    out.str("");
    ASSERT_EQ(runBatch({"--asm", snapshot, "--code", "8000-8002", "--code", "desc", "-o", "-"}, out, err), 0);
    EXPECT_NE(out.str().find("CALL ROM_0D6B"), std::string::npos);
    out.str("");
    ASSERT_EQ(runBatch({"--asm", snapshot, "--code", "4000-ffff", "-o", dir.file("all.asm")}, out, err), 0);
    expectRoundTrip(readAll(dir.file("all.asm")), f.memory);
}
