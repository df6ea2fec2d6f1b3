// qelt --import of a tape: the machine written as a 48K .Z80 version 3 beside the tape (or
// at -o), read back by libspectrum and by listbasic; what it says; the tools that --import
// stands in for; tapes and options it refuses, with nothing written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/batch.h"
#include "app/import_command.h"
#include "fixtures/gzip_files.h"
#include "fixtures/libspectrum_files.h"
#include "fixtures/pasmo.h"
#include "fixtures/tapes.h"
#include "machine/rom.h"
#include "report_support.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;

namespace {

bool haveTools() {
    // The path is looked at after the ROM is known to have loaded. The name has to match because
    // the reports expected below, with their addresses and frame numbers, belong to that ROM.
    const RomLoading rom = loadRomImage(std::nullopt);
    return rom.rom && rom.rom->path.find("48.rom") != std::string::npos && fx::haveZmakebas() &&
           pasmo::havePasmo();
}

// A macro, because GTEST_SKIP returns from the function it stands in. It goes before any call of
// gameTape(), which uses the assembler's and zmakebas's results without checking them.
#define REQUIRE_TOOLS() \
    if (!haveTools()) GTEST_SKIP() << "needs the 48K ROM, zmakebas and pasmo"

// BASIC that loads code to 8000h, which sets the border red and waits at 8004h.
fx::Bytes gameTape() {
    std::string error;
    const auto code = pasmo::assemble("org 8000h\n ld a,2\n out (254),a\ndone: jr done\n", &error);
    std::vector<fx::Bytes> blocks = *fx::basicLoaderBlocks();
    // The code is three instructions of two bytes each, so the header says 6 bytes, and the
    // closing loop lies at 8004h.
    blocks.push_back(fx::romHeader(3, "code", static_cast<int>(code->size()), 0x8000, 0x8000));
    blocks.push_back(fx::romBlock(0xFF, *code));
    return fx::tapFile(blocks);
}

void write(const std::string& path, const fx::Bytes& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before an import opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fx::Bytes bytesOf(const std::string& path) {
    const std::string s = readAll(path);
    return fx::Bytes(s.begin(), s.end());
}

struct ImportRun {
    ImportCommandResult result;
    std::string out, err;
};

ImportRun importing(const std::vector<std::string>& args) {
    StringOutput out, err;
    ImportRun r;
    // Bad options come through here too: they show up as status 2 with a message in `err`, not as
    // a failure of parsing.
    r.result = runImportCommand(parseCommandLine(args), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace

TEST(TapeImport, TheMachineIsWrittenBesideTheTapeAndSaysWhatItLoaded) {
    REQUIRE_TOOLS();
    ScratchDir dir;
    write(dir.file("game.tap"), gameTape());
    const ImportRun r = importing({"--import", dir.file("game.tap")});
    ASSERT_EQ(r.result.status, 0) << r.err;
    EXPECT_EQ(r.result.output, dir.file("game.z80"));
    EXPECT_EQ(r.err, "");
    // The whole report is compared, so a change in loading time shows as another frame number. On
    // tape a block has a flag and a parity byte more than its data: 17 becomes 19, 44 becomes 46
    // and 6 becomes 8. The second header lands at 5D0Eh, 2Ch above the first, which is the 44
    // bytes of BASIC loaded in between.
    EXPECT_EQ(r.out, "qelt: " + dir.file("game.tap") + ": tape loaded and the machine written as " +
                         dir.file("game.z80") +
                         "\n"
                         "qelt: block 1 of 4: standard, 19 bytes, header: program \"loader\" LINE 10, 44 "
                         "bytes: the ROM put "
                         "17 bytes at 5CE2h at once\n"
                         "qelt: block 2 of 4: standard, 46 bytes: the ROM put 44 bytes at 5CCBh at once\n"
                         "qelt: block 3 of 4: standard, 19 bytes, header: bytes \"code\" at 8000h, 6 bytes: "
                         "the ROM put 17 "
                         "bytes at 5D0Eh at once\n"
                         "qelt: block 4 of 4: standard, 8 bytes: the ROM put 6 bytes at 8000h at once\n"
                         "qelt: loading ended a second after the tape played out, at frame 236; the program "
                         "was at 8004h\n");
    ASSERT_EQ(r.result.browserNote.size(), 2u);
    EXPECT_EQ(r.result.browserNote[0].text, "Loaded tape game.tap");
    EXPECT_EQ(r.result.browserNote[1].text, "PC 8004h at frame 236");

    // libspectrum reads it as a 48K snapshot with the program where it waits and its border
    // red; listbasic lists the BASIC that loaded it.
    fx::LibspectrumSnapshot s;
    // Reading the file with another library checks the format itself, not just that qelt can read
    // back what it wrote.
    ASSERT_TRUE(fx::readWithLibspectrum(bytesOf(dir.file("game.z80")), "game.z80", s));
    EXPECT_EQ(s.machine, LIBSPECTRUM_MACHINE_48);
    EXPECT_EQ(s.pc, 0x8004);
    EXPECT_EQ(s.border, 2);
    EXPECT_EQ(s.pages[2][0], 0x3E);  // 8000h: LD A,2
    // popen starts a shell, so a missing listbasic does not give null here. With its errors joined
    // to the output, such a failure shows up in the comparison of the listing.
    FILE* listing = ::popen(("listbasic " + dir.file("game.z80") + " 2>&1").c_str(), "r");
    ASSERT_NE(listing, nullptr);
    std::string listed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, listing)) listed += buffer;
    ::pclose(listing);
    // CLEAR 32767 keeps BASIC below 8000h, where the code goes, and USR 32768 is a call to 8000h.
    EXPECT_EQ(listed, "   10 CLEAR 32767\n   20 LOAD \"\"CODE \n   30 RANDOMIZE USR 32768\n");

    // Again: the .z80 holds what the tape gives, and is opened as it is; one that holds
    // something else is kept and refused. -o names another, packed in gzip it is the same tape.
    const auto before = bytesOf(dir.file("game.z80"));
    // This passes only while loading is repeatable to the byte: a machine that came out different
    // would meet the existing game.z80 as a file holding something else and be refused.
    const ImportRun again = importing({"--import", dir.file("game.tap")});
    EXPECT_EQ(again.result.status, 0) << again.err;
    EXPECT_EQ(bytesOf(dir.file("game.z80")), before);
    // The output name comes from the tape's, so this file stands just where importing other.tap
    // would write.
    write(dir.file("other.z80"), std::vector<std::uint8_t>{1, 2, 3});
    write(dir.file("other.tap"), gameTape());
    const ImportRun other = importing({"--import", dir.file("other.tap")});
    EXPECT_EQ(other.result.status, 1);
    EXPECT_NE(other.err.find("other.z80: exists and is not replaced"), std::string::npos) << other.err;
    write(dir.file("game.tap.gz"), fx::gzipped(gameTape()));
    const ImportRun packed = importing({"--import", dir.file("game.tap.gz"), "-o", dir.file("packed.z80")});
    ASSERT_EQ(packed.result.status, 0) << packed.err;
    EXPECT_EQ(bytesOf(dir.file("packed.z80")), bytesOf(dir.file("game.z80")));
}

TEST(TapeImport, TheOptionsOfLoadingAndTheToolsItStandsInFor) {
    REQUIRE_TOOLS();
    ScratchDir dir;
    write(dir.file("game.tap"), gameTape());
    // Each run names its own output, since a different machine already at the default name would
    // be refused. It also keeps game.z80 from appearing, which the directory check at the end
    // relies on.
    const ImportRun until =
        importing({"--import", dir.file("game.tap"), "--until", "8000", "-o", dir.file("u.z80")});
    ASSERT_EQ(until.result.status, 0) << until.err;
    EXPECT_NE(until.out.find("loading ended when the program got to 8000h"), std::string::npos);
    // A hundred frames are about two seconds, too short to reach the first block. Running into the
    // bound still counts as success, and the machine is written as it stands.
    const ImportRun bounded =
        importing({"--import", dir.file("game.tap"), "--frames", "100", "-o", dir.file("f.z80")});
    ASSERT_EQ(bounded.result.status, 0) << bounded.err;
    EXPECT_NE(
        bounded.out.find("block 1 of 4: standard, 19 bytes, header: program \"loader\" LINE 10, 44 bytes: "
                         "not played"),
        std::string::npos)
        << bounded.out;
    EXPECT_NE(bounded.out.find("loading ended after 100 frames; the program was at "), std::string::npos);

    // BASIC that loads code the tape does not hold: the loader waits when the tape ends.
    write(dir.file("basic.tap"), fx::tapFile(*fx::basicLoaderBlocks()));
    const ImportRun waits = importing({"--import", dir.file("basic.tap")});
    ASSERT_EQ(waits.result.status, 0) << waits.err;
    // The leading newline in the searched text makes sure that the message starts a line of its
    // own.
    EXPECT_NE(waits.out.find("\nqelt: the tape ended while the loader still waited for data\n"),
              std::string::npos);
    ASSERT_EQ(waits.result.browserNote.size(), 3u);
    EXPECT_EQ(waits.result.browserNote[2].text, "Tape ended, the loader waiting");
    // The status is 0 all the same: the waiting loader is reported as a failure in the note's
    // colour, not in the result.
    EXPECT_EQ(waits.result.browserNote[2].colour, NOTE_FAILED);

    StringOutput o, e;
    // With --list the listing has standard output to itself and the tape report goes to the error
    // output, where a plain --import puts the report on standard output.
    EXPECT_EQ(runBatch(parseCommandLine({"--list", "basic", "--import", dir.file("game.tap")}), o, e), 0)
        << e.str();
    EXPECT_EQ(o.str(), "  10 CLEAR 32767\n  20 LOAD \"\" CODE\n  30 RANDOMIZE USR 32768\n");
    EXPECT_NE(e.str().find("qelt: block 4 of 4: standard, 8 bytes: the ROM put 6 bytes at 8000h at once"),
              std::string::npos);
    // The tools write nothing beside the tape.
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"basic.tap", "basic.z80", "f.z80", "game.tap", "u.z80"}));
}

TEST(TapeImport, RefusedTapesAndOptionsWriteNothing) {
    REQUIRE_TOOLS();
    ScratchDir dir;
    write(dir.file("game.tap"), gameTape());
    write(dir.file("empty.tzx"), {});
    // A tape file without blocks is not empty as a file, so it gets a message of its own.
    write(dir.file("none.tzx"), fx::Tzx().bytes());
    write(dir.file("cut.tzx"), [] {
        fx::Bytes b = fx::Tzx().standard(fx::romBlock(0xFF, {1, 2, 3})).bytes();
        // Without its last byte the block is shorter than the length it declares, which
        // libspectrum finds while reading.
        b.pop_back();
        return b;
    }());
    write(dir.file("rom.bin"), fx::Bytes(100, 0));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 is for a file that cannot be used, status 2 for an option given wrongly. The option
    // values each break one rule: '10:Q+X+' ends in a plus with no key after it, 12345 has five
    // digits where four are allowed, and 0 is below the smallest number of frames.
    const std::vector<Case> cases = {
        {{"--import", dir.file("empty.tzx")},
         1,
         dir.file("empty.tzx") + ": cannot be imported: the file is empty\n"},
        {{"--import", dir.file("none.tzx")},
         1,
         dir.file("none.tzx") + ": cannot be imported: the tape holds no blocks\n"},
        {{"--import", dir.file("cut.tzx")},
         1,
         dir.file("cut.tzx") + ": cannot be imported: libspectrum: not enough data in buffer\n"},
        {{"--import", dir.file("game.tap"), "--bank", "1"},
         2,
         dir.file("game.tap") + ": --bank is for snapshots of machines with paged memory; this is a tape\n"},
        {{"--import", dir.file("game.tap"), "--rom", dir.file("rom.bin")},
         1,
         dir.file("rom.bin") + ": a 48K ROM image holds 16384 bytes, this file 100\n"},
        {{"--import", dir.file("game.tap"), "--press", "10:Q+X+"},
         2,
         "--press takes FRAME:KEY or FRAME:KEY+KEY... (a frame number from 0, keys A-Z, 0-9, SPACE, ENTER, "
         "CS, "
         "SS), not '10:Q+X+' (qelt --help shows the usage)\n"},
        {{"--import", dir.file("game.tap"), "--until", "12345"},
         2,
         "--until takes an address of 1 to 4 hexadecimal digits (such as 8000), not '12345' (qelt --help "
         "shows the "
         "usage)\n"},
        {{"--import", dir.file("game.tap"), "--frames", "0"},
         2,
         "--frames takes a number of frames from 1 on, not '0' (qelt --help shows the usage)\n"},
    };
    for (const Case& c : cases) {
        // The last argument is the one at fault in each case, so it is enough to name the case.
        SCOPED_TRACE(c.args.back());
        const ImportRun r = importing(c.args);
        EXPECT_EQ(r.result.status, c.status);
        EXPECT_EQ(r.err, "qelt: " + c.err);
        EXPECT_EQ(r.out, "");
    }
    // A snapshot takes none of the tape's options.
    write(dir.file("game.sna"), fx::Bytes(49179, 0));
    // 49179 bytes are 49152 of memory and 27 of registers, the size of a 48K .sna, so the file is
    // taken as a snapshot and --frames is what gets refused.
    const ImportRun snapshot = importing({"--import", dir.file("game.sna"), "--frames", "10"});
    EXPECT_EQ(snapshot.result.status, 2);
    // These are just the files the test wrote itself; a .z80 among them would mean that a refused
    // import had left something behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"cut.tzx", "empty.tzx", "game.sna", "game.tap",
                                                     "none.tzx", "rom.bin"}));
}
