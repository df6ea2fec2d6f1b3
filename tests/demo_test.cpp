// The demo snapshots in examples/ are what tests/fixtures/demo.cpp builds, and outside
// readers see the program in them.
#include "annotations/document.h"
#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "fixtures/demo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "files/files.h"
#include "snapshot/snapshot_io.h"

using namespace qelt;

namespace {

const std::string EXAMPLES = std::string(QELT_SOURCE_DIR) + "/examples/";

// Returns what the command writes to its standard output. The pipe's deleter drops the exit
// status, so a failed command shows only in its text, and a pipe that cannot be opened gives the
// same empty string as a silent command.
std::string runCommand(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

}  // namespace

TEST(Demo, CommittedFilesMatchTheirSource) {
    // After changing demo.cpp: cmake --build build/debug --target qelt_demo_files
    EXPECT_TRUE(readFile(EXAMPLES + "DEMO.SNA") == fx::demoSna()) << "examples/DEMO.SNA is out of date";
    EXPECT_TRUE(readFile(EXAMPLES + "DEMO.Z80") == fx::demoZ80()) << "examples/DEMO.Z80 is out of date";
    // The description file is compared as loaded tables, not byte for byte like the two snapshots.
    qelt::AnnotationTables loaded;
    EXPECT_EQ(qelt::loadDescriptionFile(loaded, EXAMPLES + "DEMO.dsc"), "");
    qelt::AnnotationTables expected = fx::demoAnnotations();
    EXPECT_EQ(loaded.addressLabels.size(), expected.addressLabels.size()) << "examples/DEMO.dsc is out of date";
    EXPECT_EQ(qelt::buildAnnotationListing(loaded, 77), qelt::buildAnnotationListing(expected, 77))
        << "examples/DEMO.dsc is out of date";
}

TEST(Demo, BothFilesLoadTheSameMachine) {
    Document sna, z80;
    sna.snapshot.snapshotFileName = EXAMPLES + "DEMO.SNA";
    z80.snapshot.snapshotFileName = EXAMPLES + "DEMO.Z80";
    z80.snapshot.snapshotExtension = ".Z80";
    ASSERT_EQ(loadFromSnapshot(sna.memory, sna.snapshot).outcome, LoadOutcome::Loaded);
    ASSERT_EQ(loadFromSnapshot(z80.memory, z80.snapshot).outcome, LoadOutcome::Loaded);
    // The .Z80 keeps PC outside memory, so its SP is the program's own and serves as the reference
    // for both files.
    const int sp = z80.snapshot.stackPointer;
    EXPECT_EQ(sna.snapshot.stackPointer, sp - 2);  // the .SNA keeps PC on the stack
    EXPECT_EQ(sna.readWord(sp - 2), 0x10AC);
    // The two bytes under SP are left out because the .SNA holds PC there, while the .Z80 holds
    // whatever the program left.
    for (int a = MEMORY_START; a <= MEMORY_END; ++a)
        if (a != sp - 2 && a != sp - 1) {
            ASSERT_EQ(sna.readByte(a), z80.readByte(a)) << std::hex << a;
        }

    EXPECT_EQ(z80.readWord(0x5CB2), fx::DEMO_RAMTOP);
    EXPECT_EQ(z80.readByte(fx::DEMO_CODE), 0x3E);
    // The variables area holds one of each kind, in the order the program made them.
    const int kinds[] = {0xA0, 0xA0, 0x40, 0x60, 0x80, 0xC0, 0xE0, 0xE0};
    // Starts at the address in VARS and steps from variable to variable. The top three bits of the
    // first byte give the kind, and the kind decides how far to step, so one wrong size puts every
    // later check on the wrong byte.
    int a = z80.readWord(0x5C4B);
    for (int kind : kinds) {
        int v = z80.readByte(a);
        ASSERT_EQ(v & 0xE0, kind) << std::hex << a;
        switch (kind) {
            case 0x60:
                // One byte of name and five of value.
                a += 6;
                break;
            case 0xA0:
                // A long name ends at the letter with bit 7 set. The first byte has that bit too,
                // so the search begins at the second. For "score" it stops 4 bytes on, and 6 more
                // pass that letter and the five-byte value: 10 in all.
                while (!(z80.readByte(++a) & 0x80)) {
                }
                a += 6;
                break;
            case 0xE0:
                // A FOR variable: name, three five-byte numbers (value, limit, step), a two-byte
                // line number and a statement byte.
                a += 19;
                break;
            default:
                // Strings and arrays give their length in the two bytes after the name: n$ with
                // "Spectrum" takes 3 + 8 = 11.
                a += 3 + z80.readWord(a + 1);
                break;
        }
    }
    EXPECT_EQ(z80.readByte(a), 0x80);
    EXPECT_EQ(a + 1, z80.readWord(0x5C59));  // E LINE follows
}

// listbasic (fuse-emulator-utils) reads the program as it was written.
TEST(Demo, ListbasicReadsTheProgram) {
    if (runCommand("command -v listbasic").empty()) GTEST_SKIP() << "listbasic not installed";
    const char* expected =
        "    5 CLEAR 61439\n"
        "   10 REM QELT demo: BASIC, variables, UDGs, a picture, machine code\n"
        "   20 BORDER 1: PAPER 1: INK 7: CLS \n"
        "   30 PRINT AT 1,7; INK 6; BRIGHT 1;\"QELT DEMO\"\n"
        "   40 PRINT AT 4,6;\"red green cyan yellow\"\n"
        "   50 PRINT AT 6,4;\"UDGs \\a\\b\\c\\d and \"\"quotes\"\" too\"\n"
        "   60 LET score=1250: LET lives=3: LET n$=\"Spectrum\": LET x=3.75\n"
        "   70 DIM m(3,4): DIM c$(2,8): LET c$(1)=\"first\": LET c$(2)=\"second\"\n"
        "   80 FOR i=1 TO 10 STEP 2: LET m(1,1)=m(1,1)+i: NEXT i\n"
        "   90 FOR j=1 TO 5: PRINT AT 18,j*3; INK j+1;\"\\a\": NEXT j\n"
        "  100 IF score>1000 THEN PRINT AT 20,2; FLASH 1;\"High score!\"; FLASH 0;\" \"\n"
        "  110 RANDOMIZE USR 61440\n"
        "  120 STOP \n"
        "  200 DATA 1.5,-2,3E5,0.001,BIN 1010,65536\n"
        " 9999 REM machine code at 61440 (F000h), RAMTOP 61439\n";
    // Error output is joined in, so a warning from listbasic also fails the comparison.
    for (const char* name : {"DEMO.SNA", "DEMO.Z80"})
        EXPECT_EQ(runCommand("listbasic " + EXAMPLES + name + " 2>&1"), expected) << name;
}
