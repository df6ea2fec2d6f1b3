// The fixture builders themselves: the byte forms the other tests rely on, and an outside
// reader (listbasic) that agrees with the program and variables they lay out.
#include "fixtures/builders.h"
#include "fixtures/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using fx::Bytes;

namespace {

// Returns what the command writes to standard output. The exit status is dropped, and a pipe that
// can't be opened gives an empty string, the same as a command that prints nothing.
std::string runCommand(const std::string& command) {
    std::string out;
    // The pipe is closed by pclose on every return. unique_ptr does not call its deleter for a
    // null pointer, so a failed popen needs no special care.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

Bytes five(double v) {
    auto f = fx::spectrumNumber(v);
    return Bytes(f.begin(), f.end());
}

}  // namespace

// Whole numbers up to 65535 either way are stored as a zero, a sign byte, the low and high bytes
// and a zero; negatives are in two's complement, so -65535 holds 1. Others have an exponent plus
// 128 and a mantissa whose top bit gives way to the sign: 1.5 is 0.75 times 2, so the exponent is
// 0x81 and 0xC0 becomes 0x40.
TEST(Builders, SpectrumNumbers) {
    struct Case {
        double value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00, 0x00, 0x00, 0x00}},      {1, {0x00, 0x00, 0x01, 0x00, 0x00}},
        {65535, {0x00, 0x00, 0xFF, 0xFF, 0x00}},  {-1, {0x00, 0xFF, 0xFF, 0xFF, 0x00}},
        {-65535, {0x00, 0xFF, 0x01, 0x00, 0x00}}, {0.5, {0x80, 0x00, 0x00, 0x00, 0x00}},
        {-0.5, {0x80, 0x80, 0x00, 0x00, 0x00}},   {65536, {0x91, 0x00, 0x00, 0x00, 0x00}},
        {1.5, {0x81, 0x40, 0x00, 0x00, 0x00}},    {0.1, {0x7D, 0x4C, 0xCC, 0xCC, 0xCD}},
    };
    for (const auto& c : cases) EXPECT_EQ(five(c.value), c.bytes) << c.value;
}

TEST(Builders, Tokeniser) {
    // A number in a program keeps its typed digits, followed by the marker 0x0E and its five-byte
    // value.
    auto num = [](std::initializer_list<std::uint8_t> digits, double v) {
        Bytes out(digits);
        out.push_back(0x0E);
        Bytes f = five(v);
        out.insert(out.end(), f.begin(), f.end());
        return out;
    };
    // Spaces around keywords are dropped, but text inside quotes or after REM stays as letters, so
    // PRINT is not a token there. Braces hold a byte in hex. The 1 in the name a1 gets no hidden
    // number.
    struct Case {
        const char* source;
        Bytes bytes;
    } cases[] = {
        {"PRINT \"Hi PRINT\"", {0xF5, '"', 'H', 'i', ' ', 'P', 'R', 'I', 'N', 'T', '"'}},
        {"GO TO 10",
         [&] {
             Bytes b{0xEC};
             Bytes n = num({'1', '0'}, 10);
             b.insert(b.end(), n.begin(), n.end());
             return b;
         }()},
        {"LET total=a1", {0xF1, 't', 'o', 't', 'a', 'l', '=', 'a', '1'}},
        {"REM PRINT 10", {0xEA, 'P', 'R', 'I', 'N', 'T', ' ', '1', '0'}},
        {"IF a<>b THEN STOP", {0xFA, 'a', 0xC9, 'b', 0xCB, 0xE2}},
        {"PRINT INKEY$", {0xF5, 0xA6}},
        {"PRINT \"{10}{02}x{90}\"", {0xF5, '"', 0x10, 0x02, 'x', 0x90, '"'}},
        {"LET TOTAL=1",
         [&] {
             // TOTAL begins with TO but stays five letters, as a keyword inside a longer name is
             // not made a token.
             Bytes b{0xF1, 'T', 'O', 'T', 'A', 'L', '='};
             Bytes n = num({'1'}, 1);
             b.insert(b.end(), n.begin(), n.end());
             return b;
         }()},
        {"PRINT BIN 101",
         [&] {
             Bytes b{0xF5, 0xC4};
             // The digits stay as typed while the hidden value is their binary one, 5.
             Bytes n = num({'1', '0', '1'}, 5);
             b.insert(b.end(), n.begin(), n.end());
             return b;
         }()},
        {"PRINT 1.5E2",
         [&] {
             Bytes b{0xF5};
             Bytes n = num({'1', '.', '5', 'E', '2'}, 150);
             b.insert(b.end(), n.begin(), n.end());
             return b;
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::tokenise(c.source), c.bytes) << c.source;
}

// The first byte holds the kind of variable in its top bits and the letter in the low five, so
// "Abc" starts with 0xA1. In a long name the last letter has its top bit set to mark the end.
TEST(Builders, VariableForms) {
    EXPECT_EQ(fx::numberVar("a", 1).bytes, (Bytes{0x61, 0x00, 0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(fx::numberVar("Abc", 1).bytes, (Bytes{0xA1, 'b', 'c' | 0x80, 0x00, 0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(fx::stringVar('b', "hi").bytes, (Bytes{0x42, 0x02, 0x00, 'h', 'i'}));
    // The length 5 counts one byte for the number of dimensions, two for the size and two
    // characters. The short text is filled up with a space.
    EXPECT_EQ(fx::charArray('c', {2}, "x").bytes, (Bytes{0xC3, 0x05, 0x00, 0x01, 0x02, 0x00, 'x', ' '}));
    EXPECT_EQ(fx::numberArray('d', {1}, {7}).bytes,
              (Bytes{0x84, 0x08, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00}));
    // Value, limit and step take five bytes each, then come the line to loop back to, low byte
    // first, and the statement within it.
    EXPECT_EQ(fx::forLoop('i', 1, 10, 1, 20, 2).bytes,
              (Bytes{0xE9, 0, 0, 1, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0, 0, 20, 0, 2}));
}

TEST(Builders, MachineLayout) {
    auto line = fx::basicLine(10, "PRINT 1");
    auto mem = fx::spectrumWithBasic({line}, {fx::numberVar("a", 2)}, {.editLine = "RUN"});
    int prog = fx::peekWord(mem, fx::sv::PROG);
    EXPECT_EQ(prog, 0x5CCB);
    EXPECT_EQ(fx::peek(mem, prog), 0x00);  // line 10, high byte first
    EXPECT_EQ(fx::peek(mem, prog + 1), 10);
    // Unlike the line number, the length is stored low byte first. It counts the body and the
    // closing 0x0D but not the four header bytes, which is why VARS adds 4 below.
    EXPECT_EQ(fx::peekWord(mem, prog + 2), static_cast<int>(line.body.size()) + 1);
    int vars = fx::peekWord(mem, fx::sv::VARS);
    EXPECT_EQ(vars, prog + 4 + static_cast<int>(line.body.size()) + 1);
    EXPECT_EQ(fx::peek(mem, vars - 1), 0x0D);
    EXPECT_EQ(fx::peek(mem, vars), 0x61);
    // Variable a takes six bytes, so the end marker is at offset 6 and the edit line starts at 7.
    EXPECT_EQ(fx::peek(mem, vars + 6), 0x80);
    int eline = fx::peekWord(mem, fx::sv::E_LINE);
    EXPECT_EQ(eline, vars + 7);
    EXPECT_EQ(fx::peek(mem, eline), 0xF7);  // RUN
    EXPECT_EQ(fx::peek(mem, eline + 1), 0x0D);
    EXPECT_EQ(fx::peek(mem, eline + 2), 0x80);
    // The edit line is one token, 0x0D and 0x80, so the workspace starts three bytes on.
    EXPECT_EQ(fx::peekWord(mem, fx::sv::WORKSP), eline + 3);
    EXPECT_EQ(fx::peekWord(mem, fx::sv::STKEND), eline + 3);
    EXPECT_EQ(fx::peekWord(mem, fx::sv::RAMTOP), 0xFF57);
    EXPECT_EQ(fx::peek(mem, 0xFF57), 0x3E);
    EXPECT_EQ(fx::peekWord(mem, fx::sv::ERR_SP), 0xFF50);
    EXPECT_EQ(fx::peekWord(mem, fx::sv::UDG), 0xFF58);
    EXPECT_EQ(fx::peek(mem, 0xFF59), 0x3C);  // UDG A, second row
    EXPECT_EQ(fx::peek(mem, 0x5800), 0x38);
    EXPECT_EQ(fx::peek(mem, 0x5CCA), 0x80);
}

TEST(Builders, Z80Layout) {
    auto mem = fx::spectrumWithBasic({}, {});
    struct Case {
        fx::Z80Options options;
        // Offset of the first memory block: 32 bytes up to the end of the length word, plus 23, 54
        // or 55 more.
        std::size_t blocksAt;
    } cases[] = {{{.version = 2}, 55}, {{.version = 3}, 86}, {{.version = 3, .extraLength = 55}, 87}};
    for (const auto& c : cases) {
        Bytes z = fx::makeZ80(mem, c.options);
        // A zero in the PC field marks version 2 or later; the version 1 file below has to hold a
        // nonzero PC there.
        EXPECT_EQ(z[6] | z[7] << 8, 0);
        EXPECT_EQ(z[8] | z[9] << 8, fx::DEFAULT_SP);
        EXPECT_EQ(32u + (z[30] | z[31] << 8), c.blocksAt);
        // A block opens with a two-byte length, so the page number is its third byte.
        EXPECT_EQ(z[c.blocksAt + 2], 8);  // the first block is page 8
    }
    Bytes raw = fx::makeZ80(mem, {.version = 3, .compress = false});
    // Three pages of 16384 bytes, each with a three-byte header. Uncompressed blocks give 0xFFFF
    // as their length.
    EXPECT_EQ(raw.size(), 86u + 3 * (3 + 16384));
    EXPECT_EQ(raw[86] | raw[87] << 8, 0xFFFF);
    Bytes v1 = fx::makeZ80(mem, {.version = 1});
    EXPECT_NE(v1[6] | v1[7] << 8, 0);
    EXPECT_EQ(Bytes(v1.end() - 4, v1.end()), (Bytes{0x00, 0xED, 0xED, 0x00}));
}

TEST(Builders, CompressorExpandsBack) {
    Bytes data{0xED, 0xED, 0x00, 0x41, 0x41, 0x41, 0x41, 0x41,
               0xED, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07};
    // A pair of 0xED is coded as a run although it is so short. The byte after a single 0xED is
    // copied as it is, or the decoder would join that 0xED to the next run marker; so the six
    // zeros become one plain zero and a run of five.
    EXPECT_EQ(fx::compressZ80(data.data(), data.size()),
              (Bytes{0xED, 0xED, 0x02, 0xED, 0x00, 0xED, 0xED, 0x05, 0x41, 0xED, 0x00, 0xED, 0xED, 0x05, 0x00,
                     0x07}));
}

// listbasic (fuse-emulator-utils) reads the program back from a .SNA made here.
TEST(Builders, ListbasicReadsTheProgram) {
    // The shell prints nothing for a command it can't find, so an empty result skips the test.
    if (runCommand("command -v listbasic").empty()) GTEST_SKIP() << "listbasic not installed";
    auto mem = fx::spectrumWithBasic(
        {fx::basicLine(10, "PRINT \"Hello\": GO TO 10"), fx::basicLine(20, "STOP")}, {});
    const fx::ScratchDir scratch;
    const std::string path = scratch.file("LISTBASIC.SNA");
    fx::writeBytes(path, fx::makeSna(mem));
    // Error output is joined in so that a failing check prints the reason with the listing.
    std::string listing = runCommand("listbasic " + path + " 2>&1");
    EXPECT_NE(listing.find("10 PRINT \"Hello\": GO TO 10"), std::string::npos) << listing;
    EXPECT_NE(listing.find("20 STOP"), std::string::npos) << listing;
}

TEST(Builders, ScreenAndSnaWithPc) {
    struct Case {
        // One pixel row down adds 0x100, one character row 0x20 and one third of the screen 0x800.
        // For (7, 63) that is 0x4000 + 0x700 + 0xE0 = 0x47E0.
        int x, y, address;
    } cases[] = {{0, 0, 0x4000},  {8, 0, 0x4001},  {0, 1, 0x4100},    {0, 8, 0x4020},
                 {0, 64, 0x4800}, {7, 63, 0x47E0}, {255, 191, 0x57FF}};
    for (const auto& c : cases) EXPECT_EQ(fx::pixelAddress(c.x, c.y), c.address) << c.x << "," << c.y;

    auto mem = fx::spectrumWithBasic({}, {});
    fx::plot(mem, 9, 1);
    // x = 9 is the second pixel of the second byte, so the bit is 0x80 shifted right once.
    EXPECT_EQ(fx::peek(mem, 0x4101), 0x40);
    fx::Registers regs;
    Bytes sna = fx::makeSnaWithPc(mem, regs);
    // The .SNA header has no field for PC, so it is pushed on the stack and the stored SP is 2
    // lower.
    EXPECT_EQ(sna[23] | sna[24] << 8, fx::DEFAULT_SP - 2);
    // Memory from 0x4000 follows the 27-byte header, so an address is found at 27 + address -
    // 0x4000.
    EXPECT_EQ(sna[27 + fx::DEFAULT_SP - 2 - 0x4000] | sna[27 + fx::DEFAULT_SP - 1 - 0x4000] << 8, regs.pc);
}
