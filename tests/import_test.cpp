// Import through libspectrum: the 48K view of every machine, --bank, the .Z80 version 3 file
// it writes (read back by libspectrum and by the program's own reader), the files it keeps
// and the ones it refuses.
#include "snapshot/import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "annotations/document.h"
#include "app/batch.h"
#include "app/import_command.h"
#include "fixtures/builders.h"
#include "fixtures/gzip_files.h"
#include "fixtures/libspectrum_files.h"
#include "report_support.h"
#include "snapshot/snapshot_io.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;

namespace {

// 4000h is 16,384 bytes, the size of one Spectrum RAM page; the 48K image is checked below as
// three slices of this length.
constexpr std::size_t PAGE = 0x4000;

// Fills each listed page with a pattern made from its own number, so a test can tell from the
// bytes at an address which page landed there. A 48K machine is described as pages 5, 2 and 0, the
// order in which they stand from 4000h up.
fx::LibspectrumSnapshot machineWithPages(libspectrum_machine machine, std::vector<int> pages) {
    fx::LibspectrumSnapshot s;
    s.machine = machine;
    for (int p : pages) s.pages[p] = fx::patternPage(p);
    s.sp = 0xFF40;
    s.pc = 0x8000;
    s.im = 1;
    s.iff1 = s.iff2 = 1;
    return s;
}

// The low three bits of port 7FFDh choose the page at C000h, bit 3 the screen and bit 4 the ROM.
// 0x13 is therefore page 3 with the other ROM, and 0x01 is page 1.
fx::LibspectrumSnapshot spectrum128(int port7ffd) {
    auto s = machineWithPages(LIBSPECTRUM_MACHINE_128, {0, 1, 2, 3, 4, 5, 6, 7});
    s.port7ffd = port7ffd;
    return s;
}

// The 16K of the image from `address` on.
fx::Bytes imagePage(const MemoryImage& image, std::int32_t address) {
    // The image's bytes begin at MEMORY_START, so the address is first turned into an offset.
    // Nothing here checks the range: a whole page must follow the address, which makes C000h the
    // highest one that can be asked for.
    auto start = image.bytes().begin() + (address - MEMORY_START);
    return {start, start + static_cast<long>(PAGE)};
}

// Writes the machine as a real SZX file and imports those bytes, so libspectrum's reader is
// exercised as well as the page choice. The last argument is the output name, which the notes
// quote when they list the pages left out.
ImportResult importSzx(const fx::LibspectrumSnapshot& s, std::optional<int> bank = std::nullopt) {
    fx::Bytes szx = fx::writeWithLibspectrum(s, LIBSPECTRUM_ID_SNAPSHOT_SZX);
    // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
    // function that returns a result.
    EXPECT_FALSE(szx.empty());
    return importSnapshot(szx, "game.szx", bank, "GAME.Z80");
}

using fx::gzipped;

// Ends each note with a newline, so that one comparison of the whole text also checks the number
// of notes and their order.
std::string joined(const std::vector<std::string>& notes) {
    std::string out;
    for (const auto& n : notes) out += n + "\n";
    return out;
}

}  // namespace

// Which page lands at C000h, for the machines and paging states that decide it.
TEST(Import, FortyEightKViewOfEveryMachine) {
    struct Case {
        const char* what;
        fx::LibspectrumSnapshot snapshot;
        int expectedTop;  // page at C000h; -1: zeros (a 16K machine)
    };
    auto plus3Special = machineWithPages(LIBSPECTRUM_MACHINE_PLUS3, {0, 1, 2, 3, 4, 5, 6, 7});
    // Bit 0 of port 1FFDh turns the all-RAM mode on and bits 1 and 2 choose the set of pages: 0x03
    // gives set 1, with page 7 at C000h. Port 7FFDh is left alone, so the 7 expected below can
    // come only from this port.
    plus3Special.port1ffd = 0x03;  // all RAM, pages 4, 5, 6, 7
    auto plus2a = machineWithPages(LIBSPECTRUM_MACHINE_PLUS2A, {0, 1, 2, 3, 4, 5, 6, 7});
    plus2a.port7ffd = 0x04;
    auto pentagon = machineWithPages(LIBSPECTRUM_MACHINE_PENT, {0, 1, 2, 3, 4, 5, 6, 7});
    pentagon.port7ffd = 0x16;  // ROM 1, page 6
    // 0x08 sets only the screen bit, so the page bits are still 0 and page 0 is expected at C000h:
    // showing the screen in page 7 must not be taken for paging it in. The all-RAM case differs
    // from the others only at the top: page 2 is expected at 8000h for it too.
    const Case cases[] = {
        {"48K", machineWithPages(LIBSPECTRUM_MACHINE_48, {5, 2, 0}), 0},
        {"128K, page 3", spectrum128(0x13), 3},
        {"128K, screen 7 but page 0", spectrum128(0x08), 0},
        {"+2A, page 4", plus2a, 4},
        {"+3 all-RAM pages 4-7", plus3Special, 7},
        {"Pentagon, page 6", pentagon, 6},
        {"16K", machineWithPages(LIBSPECTRUM_MACHINE_16, {5}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportResult r = importSzx(c.snapshot);
        // Stops before a missing snapshot is dereferenced. ASSERT leaves the whole test, so the
        // cases after a failed one are not run.
        ASSERT_TRUE(r.snapshot) << r.error;
        const MemoryImage& m = r.snapshot->memory;
        // Page 5 belongs at 4000h for every machine in the table, the 16K one included, so this
        // check stands outside the branch.
        EXPECT_EQ(imagePage(m, 0x4000), fx::patternPage(5));
        if (c.expectedTop < 0) {
            EXPECT_EQ(imagePage(m, 0x8000), fx::Bytes(PAGE, 0));
            EXPECT_EQ(imagePage(m, 0xC000), fx::Bytes(PAGE, 0));
            // Zeros alone could be a program's own memory, so the import also has to say that this
            // machine had nothing from 8000h on.
            EXPECT_NE(joined(r.snapshot->notes).find("its 16K at 4000h-7FFFh, zeros from 8000h"),
                      std::string::npos);
        } else {
            EXPECT_EQ(imagePage(m, 0x8000), fx::patternPage(2));
            EXPECT_EQ(imagePage(m, 0xC000), fx::patternPage(c.expectedTop));
        }
    }
}

TEST(Import, NotesNameThePageTakenAndThoseLeftOut) {
    ImportResult r = importSzx(spectrum128(0x01));
    ASSERT_TRUE(r.snapshot) << r.error;
    EXPECT_EQ(r.snapshot->machine, "Spectrum 128K");
    EXPECT_EQ(r.snapshot->pageAtC000, 1);
    // Compares the full wording. Pages 5, 2 and 1 are taken, which leaves 0, 3, 4, 6 and 7 of the
    // eight for the second note.
    EXPECT_EQ(joined(r.snapshot->notes),
              "Spectrum 128K snapshot: page 5 at 4000h, page 2 at 8000h and page 1 at C000h (the page it had "
              "paged in).\n"
              "Pages 0, 3, 4, 6 and 7 are not in GAME.Z80 (--bank N puts page N at C000h).\n");
    // The 1024K Pentagon has 64 pages of 16K. With page 7 paged in, 2, 5 and 7 are taken; the long
    // run of pages left over has to be shortened to "8 to 63", while the single ones below it are
    // still listed one by one.
    std::vector<int> all(64);
    for (int p = 0; p < 64; ++p) all[static_cast<std::size_t>(p)] = p;
    auto pentagon = machineWithPages(LIBSPECTRUM_MACHINE_PENT1024, all);
    pentagon.port7ffd = 0x07;
    ImportResult big = importSzx(pentagon);
    ASSERT_TRUE(big.snapshot) << big.error;
    EXPECT_EQ(big.snapshot->notes.back(),
              "Pages 0, 1, 3, 4, 6 and 8 to 63 are not in GAME.Z80 (--bank N puts page N at C000h).");
    ImportResult plain = importSzx(machineWithPages(LIBSPECTRUM_MACHINE_48, {5, 2, 0}));
    ASSERT_TRUE(plain.snapshot);
    // A 48K snapshot fits the output whole, so there is no choice to report and no page left out.
    EXPECT_TRUE(plain.snapshot->notes.empty());
}

// Banks 5 and 2 are legal although those pages already have a fixed place: with bank 5 the same
// page is expected at 4000h and again at C000h.
TEST(Import, BankPutsEachPageAtC000) {
    for (int bank = 0; bank < 8; ++bank) {
        SCOPED_TRACE(bank);
        ImportResult r = importSzx(spectrum128(0x01), bank);
        ASSERT_TRUE(r.snapshot) << r.error;
        EXPECT_EQ(imagePage(r.snapshot->memory, 0x4000), fx::patternPage(5));
        EXPECT_EQ(imagePage(r.snapshot->memory, 0x8000), fx::patternPage(2));
        EXPECT_EQ(imagePage(r.snapshot->memory, 0xC000), fx::patternPage(bank));
        const std::string notes = joined(r.snapshot->notes);
        EXPECT_NE(notes.find("page " + std::to_string(bank) + " at C000h"), std::string::npos) << notes;
        // Page 1 is the one the machine had paged in (0x01), so only the other seven banks
        // override something and have to name the page they displaced.
        if (bank != 1) {
            EXPECT_NE(notes.find("(it had page 1 paged in)"), std::string::npos) << notes;
        }
    }
}

TEST(Import, BankRefusedWhereThereIsNoSuchPage) {
    // Bank 8 is one past the last page of a 128K machine. It is still a valid bank number, since
    // larger machines have it, so the refusal has to come from the snapshot's own pages.
    ImportResult high = importSzx(spectrum128(0), 8);
    EXPECT_FALSE(high.snapshot);
    EXPECT_EQ(high.error, "--bank 8: this Spectrum 128K snapshot holds pages 0 to 7");
    // Page 0 is what a 48K machine has at C000h, yet bank 0 is refused: the option is turned down
    // for the kind of machine and not for the number.
    ImportResult flat = importSzx(machineWithPages(LIBSPECTRUM_MACHINE_48, {5, 2, 0}), 0);
    EXPECT_FALSE(flat.snapshot);
    EXPECT_NE(flat.error.find("--bank is for snapshots of machines with paged memory"), std::string::npos);
}

// What the .Z80 file keeps, read back by libspectrum and by the program's own reader.
TEST(Import, Version3FileCarriesMemoryAndRegisters) {
    // The register values differ from one another, and the two halves of each pair differ too, so
    // exchanged registers or swapped bytes show up in the comparison. IFF1 and IFF2 are set unlike
    // each other for the same reason.
    auto s = spectrum128(0x06);
    s.a = 0x12, s.f = 0x34, s.bc = 0x5678, s.de = 0x9ABC, s.hl = 0xDEF0;
    s.a_ = 0x11, s.f_ = 0x22, s.bc_ = 0x3344, s.de_ = 0x5566, s.hl_ = 0x7788;
    // R is C5h, with its top bit set: the .z80 header keeps that bit apart from the other seven,
    // in the byte that also holds the border colour, so both have to be packed and unpacked
    // correctly.
    s.ix = 0x99AA, s.iy = 0x5C3A, s.sp = 0xFF42, s.pc = 0x1234, s.i = 0x3F, s.r = 0xC5;
    s.iff1 = 1, s.iff2 = 0, s.im = 2, s.border = 5, s.tstates = 40000;
    ImportResult r = importSzx(s);
    ASSERT_TRUE(r.snapshot) << r.error;
    const fx::Bytes file = encodeZ80Version3(r.snapshot->memory, r.snapshot->registers);

    fx::LibspectrumSnapshot back;
    ASSERT_TRUE(fx::readWithLibspectrum(file, "out.z80", back));
    // The file written is a 48K one although the source was a 128K machine.
    EXPECT_EQ(back.machine, LIBSPECTRUM_MACHINE_48);
    EXPECT_EQ(back.pages.at(5), fx::patternPage(5));
    EXPECT_EQ(back.pages.at(2), fx::patternPage(2));
    // Page 6 of the source was at C000h (port value 0x06). In a 48K file the memory at C000h is
    // called page 0, so that is where libspectrum finds it.
    EXPECT_EQ(back.pages.at(0), fx::patternPage(6));
    // The two arrays must list the registers in the same order and number, 20 each: std::equal
    // takes its length from the first and does not check the second. A register added to one has
    // to be added to the other at the same place.
    const int expected[] = {0x12,   0x34,   0x5678, 0x9ABC, 0xDEF0, 0x11, 0x22, 0x3344, 0x5566, 0x7788,
                            0x99AA, 0x5C3A, 0xFF42, 0x1234, 0x3F,   0xC5, 1,    0,      2,      5};
    const int got[] = {back.a,   back.f,   back.bc,   back.de,   back.hl, back.a_,    back.f_,
                       back.bc_, back.de_, back.hl_,  back.ix,   back.iy, back.sp,    back.pc,
                       back.i,   back.r,   back.iff1, back.iff2, back.im, back.border};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(got)));
    EXPECT_EQ(back.tstates, 40000u);

    // The same bytes now go through the program's own reader, which works from a file on disk and
    // not from a buffer. Two separate readers agreeing guards against an encoder error that one of
    // them happens to tolerate.
    ScratchDir dir;
    fx::writeBytes(dir.file("OUT.Z80"), file);
    Document app;
    app.snapshot.snapshotFileName = dir.file("OUT.Z80");
    app.snapshot.snapshotExtension = ".Z80";
    ASSERT_EQ(loadFromSnapshot(app.memory, app.snapshot).outcome, LoadOutcome::Loaded);
    EXPECT_EQ(app.memory.bytes(), r.snapshot->memory.bytes());
    EXPECT_EQ(app.snapshot.stackPointer, 0xFF42);
    // A version 3 file has a 54-byte additional header behind a two-byte length: 56 bytes
    // together.
    EXPECT_EQ(app.snapshot.z80ExtraHeader.size(), 56u);
}

TEST(Import, UnreadableAndTruncatedFilesRefused) {
    const fx::Bytes szx = fx::writeWithLibspectrum(spectrum128(0), LIBSPECTRUM_ID_SNAPSHOT_SZX);
    // The cuts run from an empty file, through one byte less than the 8-byte SZX header and two
    // places further in, to a file that lacks only its last byte. Each must give an error text and
    // no snapshot, never a partly filled one.
    for (std::size_t n : {std::size_t{0}, std::size_t{7}, std::size_t{40}, szx.size() / 2, szx.size() - 1}) {
        SCOPED_TRACE(n);
        ImportResult r = importSnapshot(std::span(szx).first(n), "game.szx");
        EXPECT_FALSE(r.snapshot);
        EXPECT_FALSE(r.error.empty());
    }
    const std::string text = "just some text\n";
    ImportResult notSnapshot = importSnapshot(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "notes.txt");
    // The prefix marks the text as libspectrum's own message, passed on to the user.
    EXPECT_EQ(notSnapshot.error, "libspectrum: couldn't identify file");
    // A TZX header, version 1.20. libspectrum recognises this file, so it needs another answer
    // than the unidentified text above: the format is known but is no snapshot.
    const fx::Bytes tape = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
    EXPECT_EQ(importSnapshot(tape, "game.tzx").error, "not a snapshot: libspectrum reads it as a tape");
}

// libspectrum reads a .z80 file shorter than its header on past the file's end; what it
// finds there is zeros, whatever memory lies behind the file's bytes, so a short file always
// gets the same answer.
TEST(Import, FilesShorterThanAHeaderAreReadAsIfZerosFollowed) {
    // All three lengths are under the 30 bytes of the basic .z80 header. PC, at bytes 6 and 7,
    // lies past the end in the first case and inside the file in the other two; either way it has
    // to read as 0, which means a longer header follows.
    for (std::size_t n : {std::size_t{4}, std::size_t{14}, std::size_t{29}}) {
        SCOPED_TRACE(n);
        // The bytes in the buffer after the file would be read as its header otherwise.
        std::vector<std::uint8_t> buffer(200, 0x37);
        std::copy_n("X&?Z", 4, buffer.begin());
        std::fill(buffer.begin() + 4, buffer.begin() + static_cast<long>(n), 0);
        // The span ends at n, but the buffer goes on with 37h bytes. With zeros read past the end,
        // the additional header's length at bytes 30 and 31 is 0, as the error says; had the
        // buffer been read on, it would be 3737h, or 14135.
        ImportResult r = importSnapshot(std::span(buffer).first(n), "GAME.Z80");
        EXPECT_FALSE(r.snapshot);
        EXPECT_EQ(r.error, "libspectrum: unknown header length 0");
    }
}

// A .sp file's memory stands at the addresses its header gives, whether it holds the whole
// 48K or a part of it; one whose memory is not inside 4000h-FFFFh is refused.
TEST(Import, SpFilesHoldTheirMemoryWhereTheHeaderSays) {
    // Builds a .sp file: the two letters, then length and start address, low byte first, in a
    // header of 38 bytes, then the memory.
    auto sp = [](int start, int length) {
        std::vector<std::uint8_t> file = {'S',
                                          'P',
                                          static_cast<std::uint8_t>(length & 0xFF),
                                          static_cast<std::uint8_t>(length >> 8),
                                          static_cast<std::uint8_t>(start & 0xFF),
                                          static_cast<std::uint8_t>(start >> 8)};
        // The rest of the header, registers included, is zeros.
        file.resize(38, 0);
        // Each byte is worked out from its address and not from its place in the file, so memory
        // put at a wrong address no longer matches. 8000h gives 32768 * 7 / 256 = 896, stored as
        // 80h.
        for (int i = 0; i < length; ++i) file.push_back(static_cast<std::uint8_t>((start + i) * 7 >> 8));
        return file;
    };
    // The whole 48K, the upper 32K, a start on no page boundary, exactly the first 16K, a few
    // bytes at 8000h, and a block that crosses 8000h.
    for (auto [start, length] :
         {std::pair{0x4000, 0xC000}, std::pair{0x8000, 0x8000}, std::pair{0xB9B9, 0x1F00},
          std::pair{0x4000, 0x4000}, std::pair{0x8000, 0x0010}, std::pair{0x7FF8, 0x0010}}) {
        SCOPED_TRACE(hex4(start));
        ImportResult r = importSnapshot(sp(start, length), "game.sp");
        ASSERT_TRUE(r.snapshot) << r.error;
        // The end decides, not the length: 4000h + 4000h is 8000h and still counts as 16K, while
        // the 16 bytes from 7FF8h end at 8008h and do not.
        EXPECT_EQ(r.snapshot->sixteenK, start + length <= 0x8000);
        // Walks all of the image, not just the part the file holds, because addresses outside that
        // part must be zero. ASSERT stops at the first wrong byte; EXPECT could report thousands.
        for (int a = MEMORY_START; a <= MEMORY_END; ++a) {
            const int expected = a >= start && a < start + length ? ((a * 7) >> 8) & 0xFF : 0;
            ASSERT_EQ(r.snapshot->memory.readByte(a), expected) << "at " << hex4(a);
        }
    }
    // The first file begins below 4000h, although it ends inside. The second begins inside, but
    // 8000h + 8001h is 10001h, one byte past the top of memory.
    EXPECT_EQ(importSnapshot(sp(0x3000, 0x2000), "game.sp").error,
              "its memory (8192 bytes from 3000h) is not inside 4000h-FFFFh");
    EXPECT_EQ(importSnapshot(sp(0x8000, 0x8001), "game.sp").error,
              "its memory (32769 bytes from 8000h) is not inside 4000h-FFFFh");
}

// libspectrum keeps a .z80 block that expands to fewer than 16,384 bytes as a page that short,
// which it or the import would copy 16K out of: such a file is refused, and so is a packed
// .z80 file, whose blocks cannot be looked into. Blocks that expand to 16K are read.
TEST(Import, Z80BlocksShorterThanAPageAreRefused) {
    Z80Registers registers;
    registers.sp = 0xFF40;
    // Page 8 may be stored as it is (length FFFFh), the others as blocks of literal bytes.
    auto z80 = [&](int shortPage, std::size_t length, bool rawFirst = false) {
        // Appends the blocks to a header made by the program itself. Passing a page that is none
        // of 8, 4 and 5 as shortPage leaves all three at full length.
        std::vector<std::uint8_t> file = z80Version3Header(registers);
        // These are the .z80 format's own page numbers for a 48K machine: 8 is the memory at
        // 4000h, 4 at 8000h and 5 at C000h.
        for (int page : {8, 4, 5}) {
            const std::size_t n = page == shortPage ? length : PAGE;
            // The length word FFFFh does not mean 65,535 bytes: it marks a block of 16,384 bytes
            // stored without compression. Other blocks give their true length in the file.
            const std::size_t word = page == 8 && rawFirst ? 0xFFFF : n;
            file.insert(file.end(), {static_cast<std::uint8_t>(word & 0xFF),
                                     static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(page)});
            // The fill values 8, 4 and 5 are never EDh, the byte that begins a run in compressed
            // data, so a block expands to exactly as many bytes as it stores.
            file.insert(file.end(), n, static_cast<std::uint8_t>(page));
        }
        return file;
    };
    // Page 0 matches no block, so this is the undamaged file. It shows that blocks of plain
    // literal bytes are accepted, and serves as the reference for the packed file below.
    const ImportResult whole = importSnapshot(z80(0, 0), "game.z80");
    ASSERT_TRUE(whole.snapshot) << whole.error;
    EXPECT_EQ(imagePage(whole.snapshot->memory, 0x4000), fx::Bytes(PAGE, 8));
    EXPECT_EQ(imagePage(whole.snapshot->memory, 0xC000), fx::Bytes(PAGE, 5));
    struct Case {
        int page;
        std::size_t length;
        const char* error;
    } cases[] = {
        {8, 1, "its block of page 8 expands to 1 byte, not 16,384: the file is damaged"},
        {4, 16383, "its block of page 4 expands to 16383 bytes, not 16,384: the file is damaged"},
        {5, 0, "its block of page 5 expands to 0 bytes, not 16,384: the file is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // With raw set, page 8 comes first with the length FFFFh, so the check must step over
        // 16,384 bytes to reach the short block behind it. When page 8 is itself the short one the
        // flag is held back, since FFFFh would claim a full page; that case runs the same file
        // twice.
        for (bool raw : {false, true}) {
            const ImportResult r = importSnapshot(z80(c.page, c.length, raw && c.page != 8), "game.z80");
            EXPECT_FALSE(r.snapshot);
            EXPECT_EQ(r.error, c.error);
        }
    }
    // A packed file is unpacked first, and its blocks are looked at as those of any other.
    const ImportResult packed = importSnapshot(gzipped(z80(0, 0)), "game.z80.gz");
    ASSERT_TRUE(packed.snapshot) << packed.error;
    EXPECT_EQ(packed.snapshot->memory.bytes(), whole.snapshot->memory.bytes());
    // The error must be the same text as for the unpacked file, which shows that the blocks were
    // reached through the compression. The upper-case name must make no difference.
    EXPECT_EQ(importSnapshot(gzipped(z80(4, 16383)), "game.z80.gz").error, cases[1].error);
    EXPECT_EQ(importSnapshot(gzipped(z80(4, 16383)), "GAME.Z80.GZ").error, cases[1].error);
}

// libspectrum waits for ever for the rest of a bzip2 file that is cut short: such files are
// unpacked and refused first. A whole stream goes on to libspectrum (this one holds text).
TEST(Import, Bzip2FilesCutShortAreRefused) {
    const std::vector<std::uint8_t> whole = {
        0x42, 0x5A, 0x68, 0x39, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0xC4, 0x8E, 0x47, 0x9D, 0x00,
        0x00, 0x18, 0x91, 0x80, 0x40, 0x00, 0x06, 0x44, 0x90, 0x80, 0x20, 0x00, 0x20, 0xA5, 0x51,
        0x99, 0x41, 0x0C, 0x08, 0xF1, 0x31, 0x31, 0x31, 0x3A, 0x9A, 0x9A, 0x9D, 0x27, 0xC9, 0xA9,
        0x89, 0xF8, 0xBB, 0x92, 0x29, 0xC2, 0x84, 0x86, 0x24, 0x72, 0x3C, 0xE8};  // "hello world " x 10
    // From a cut within the first few bytes to one that lacks only the last byte.
    for (std::size_t n : {std::size_t{3}, std::size_t{4}, std::size_t{20}, whole.size() - 1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(importSnapshot(std::span(whole).first(n), "game.szx.bz2").error,
                  "the bzip2 data is cut short");
    }
    std::vector<std::uint8_t> damaged = whole;
    // Changes one byte and keeps the length, so that damage is told apart from missing data and
    // gets its own message.
    damaged[20] ^= 0xFF;
    EXPECT_NE(importSnapshot(damaged, "game.szx.bz2").error.find("the bzip2 data is damaged"),
              std::string::npos);
    const ImportResult text = importSnapshot(whole, "game.szx.bz2");
    // The stream unpacks, but what it holds is not a snapshot. An error that does not mention
    // bzip2 shows that the file got past the unpacking check.
    EXPECT_FALSE(text.snapshot);
    EXPECT_EQ(text.error.find("bzip2"), std::string::npos) << text.error;  // libspectrum's own answer
}

// libspectrum dereferences a null pointer on some gzip headers it cannot read: gzip files
// are unpacked and checked first; a whole stream goes on to libspectrum.
TEST(Import, DamagedGzipFilesAreRefused) {
    // The packed file is a real 48K snapshot, so that the whole stream can be followed to the end:
    // unpacked, handed on and imported.
    const fx::Bytes sna = fx::writeWithLibspectrum(machineWithPages(LIBSPECTRUM_MACHINE_48, {5, 2, 0}),
                                                   LIBSPECTRUM_ID_SNAPSHOT_SNA);
    const fx::Bytes gz = gzipped(sna);

    const ImportResult whole = importSnapshot(gz, "game.sna.gz");
    ASSERT_TRUE(whole.snapshot) << whole.error;
    EXPECT_EQ(imagePage(whole.snapshot->memory, 0x4000), fx::patternPage(5));
    EXPECT_EQ(importSnapshot(std::span(gz).first(gz.size() / 2), "game.sna.gz").error,
              "the gzip data is cut short");
    // Reserved header flags, the file that made libspectrum fail.
    const fx::Bytes reserved = {0x1F, 0x8B, 0x08, 0xB9, 0x00, 0x00, 0xE3, 0xB9, 0x00, 0x00,
                                0x80, 0xCB, 0x73, 0x70, 0xD4, 0x00, 0x00, 0x03, 0xCC};
    // The name does not end in .gz, so the file has to be known as gzip by its contents. -3 is
    // zlib's Z_DATA_ERROR.
    EXPECT_EQ(importSnapshot(reserved, "GAME.Z80").error, "the gzip data is damaged (zlib error -3)");
    // A complete stream that unpacks to zero bytes. It is neither cut short nor damaged, so it
    // needs a message of its own.
    const fx::Bytes empty = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(importSnapshot(empty, "game.z80.gz").error, "the gzip data holds nothing");
}

// Only the form and the range 0 to 63 are judged here, 63 being the last page of the largest
// machine tested above. Whether a given snapshot has the page is for the import to say. A leading
// zero is accepted; anything after the digits is not.
TEST(Import, BankNumber) {
    EXPECT_EQ(parseBankNumber("0"), 0);
    EXPECT_EQ(parseBankNumber("07"), 7);
    EXPECT_EQ(parseBankNumber("63"), 63);
    for (const char* bad : {"", "64", "-1", "x", "1x", "100"}) EXPECT_FALSE(parseBankNumber(bad)) << bad;
}

namespace {

// Gives each test its own folder holding game.szx, a 128K snapshot with page 3 paged in. The bytes
// are also kept in memory, so a test can show afterwards that the source file was not touched.
struct ImportCommandTest : ::testing::Test {
    ScratchDir dir;
    StringOutput out, err;
    std::string source;
    fx::Bytes sourceBytes;

    void SetUp() override {
        source = dir.file("game.szx");
        sourceBytes = fx::writeWithLibspectrum(spectrum128(0x03), LIBSPECTRUM_ID_SNAPSHOT_SZX);
        fx::writeBytes(source, sourceBytes);
    }
    // Clears both outputs first, so they hold the text of the latest run only; a test that needs
    // an earlier text must copy it before running again. The name, if given, is added last, as an
    // argument that belongs to no option.
    ImportCommandResult run(std::vector<std::string> options, const std::string& name = "") {
        out.str("");
        err.str("");
        if (!name.empty()) options.push_back(name);
        CommandLine line = parseCommandLine(options);
        // Holds for faulty command lines too, which some tests pass: they must still be taken for
        // an import, so that the import command is the one to refuse them.
        EXPECT_EQ(line.mode, Mode::Import);
        return runImportCommand(line, out, err);
    }
};

}  // namespace

TEST_F(ImportCommandTest, ASummaryThatCannotBeWrittenSaysSo) {
    testing_support::FullOutput fullOut;
    // Calls the command directly because run() always writes to the string output. The failed
    // summary makes the status 1 even though the import worked.
    ImportCommandResult r = runImportCommand(parseCommandLine({"--import", source}), fullOut, err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(err.str(), "qelt: standard output: write failed\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("game.z80")));  // the import itself is done
}

TEST_F(ImportCommandTest, WritesTheZ80BesideAndKeepsTheOriginal) {
    ImportCommandResult r = run({"--import", source});
    EXPECT_EQ(r.status, 0) << err.str();
    EXPECT_EQ(r.output, dir.file("game.z80"));
    EXPECT_EQ(readAll(source), std::string(sourceBytes.begin(), sourceBytes.end()));
    EXPECT_EQ(out.str(),
              "qelt: " + source + ": Spectrum 128K snapshot written as " + dir.file("game.z80") +
                  "\n"
                  "qelt: Spectrum 128K snapshot: page 5 at 4000h, page 2 at 8000h and page 3 at C000h "
                  "(the page it had paged in).\n"
                  "qelt: Pages 0, 1, 4, 6 and 7 are not in game.z80 (--bank N puts page N at C000h).\n");
    // ASSERT, because the three lines are then read by index. They say the same as the summary
    // above in a shorter form.
    ASSERT_EQ(r.browserNote.size(), 3u);
    EXPECT_EQ(r.browserNote[0].text, "Imported game.szx");
    EXPECT_EQ(r.browserNote[1].text, "Page 3 at C000h (paged in)");
    EXPECT_EQ(r.browserNote[2].text, "Pages 0,1,4,6,7 left out");
    fx::LibspectrumSnapshot back;
    const std::string written = readAll(r.output);
    ASSERT_TRUE(fx::readWithLibspectrum(fx::Bytes(written.begin(), written.end()), "game.z80", back));
    // Page 3 was at C000h, and a 48K file calls that memory page 0.
    EXPECT_EQ(back.pages.at(0), fx::patternPage(3));
}

TEST_F(ImportCommandTest, AnExistingOutputIsKeptUnlessNamed) {
    // Any content will do: it only has to be found unchanged afterwards.
    testing_support::writeAll(dir.file("game.z80"), "mine");
    ImportCommandResult kept = run({"--import", source, "--bank", "4"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(readAll(dir.file("game.z80")), "mine");
    EXPECT_EQ(err.str(), "qelt: " + dir.file("game.z80") + ": exists and is not replaced (-o " +
                             dir.file("game.z80") + " replaces it)\n");

    // Naming the file with -o is the permission to replace it: the same file and the same bank
    // were refused a moment ago without it.
    ImportCommandResult named = run({"--import", source, "-o", dir.file("game.z80"), "--bank", "4"});
    EXPECT_EQ(named.status, 0) << err.str();
    fx::LibspectrumSnapshot back;
    const std::string written = readAll(dir.file("game.z80"));
    ASSERT_TRUE(fx::readWithLibspectrum(fx::Bytes(written.begin(), written.end()), "game.z80", back));
    EXPECT_EQ(back.pages.at(0), fx::patternPage(4));
}

// A second import of the same file opens the first one's output when it holds the same
// bytes; one that differs (another --bank) is kept and refused as before.
TEST_F(ImportCommandTest, ASecondImportOfTheSameBytesOpensTheFirst) {
    ASSERT_EQ(run({"--import", source}).status, 0) << err.str();
    const std::string first = readAll(dir.file("game.z80"));
    // Equal contents could also come from writing the same bytes again. The unchanged modification
    // time is what shows that the file was left alone.
    const auto writtenAt = std::filesystem::last_write_time(dir.file("game.z80"));
    ImportCommandResult again = run({"--import", source});
    EXPECT_EQ(again.status, 0) << err.str();
    EXPECT_EQ(again.output, dir.file("game.z80"));
    EXPECT_EQ(err.str(), "");
    // Only the first line is compared; the text is cut at the first newline.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')),
              "qelt: " + source + ": " + dir.file("game.z80") + " holds this import already; it is opened");
    ASSERT_FALSE(again.browserNote.empty());
    EXPECT_EQ(again.browserNote[0].text, "Imported game.szx");
    EXPECT_EQ(readAll(dir.file("game.z80")), first);
    EXPECT_EQ(std::filesystem::last_write_time(dir.file("game.z80")), writtenAt);  // not written again
    // Page 4 instead of page 3 at C000h gives other bytes, so the existing file is no longer the
    // same import and the usual refusal applies.
    EXPECT_EQ(run({"--import", source, "--bank", "4"}).status, 1);
    EXPECT_NE(err.str().find("exists and is not replaced"), std::string::npos) << err.str();
    EXPECT_EQ(readAll(dir.file("game.z80")), first);
}

TEST_F(ImportCommandTest, TheImportedFileIsNeverTheOutput) {
    // The link has a proper .z80 name and a path unlike the source's, so only a comparison of the
    // files themselves can find that writing to it would overwrite the source.
    ASSERT_EQ(::symlink(source.c_str(), dir.file("link.z80").c_str()), 0);
    fx::writeBytes(dir.file("old.z80"), sourceBytes);  // a .z80 name: its default output is itself
    struct Case {
        std::vector<std::string> options;
        int status;
    };
    // -o naming the input is a bad argument; a .z80 input's own name is an output kept.
    for (const Case& c : {Case{{"--import", source, "-o", source}, 2},
                          Case{{"--import", source, "-o", dir.file("link.z80")}, 2},
                          Case{{"--import", dir.file("old.z80")}, 1}}) {
        EXPECT_EQ(run(c.options).status, c.status) << c.options.back();
        // Status 2 is also given for an output name with a wrong extension, such as game.szx has,
        // so the message is needed to show which check refused it.
        EXPECT_NE(err.str().find("is the file being imported"), std::string::npos) << err.str();
    }
    EXPECT_EQ(readAll(source), std::string(sourceBytes.begin(), sourceBytes.end()));
    EXPECT_EQ(readAll(dir.file("old.z80")), std::string(sourceBytes.begin(), sourceBytes.end()));
}

TEST_F(ImportCommandTest, AFolderOrAMissingFileSaysWhich) {
    // The folder has a snapshot's extension, so its name does not give it away.
    ASSERT_EQ(::mkdir(dir.file("folder.szx").c_str(), 0755), 0);
    EXPECT_EQ(run({"--import", dir.file("folder.szx")}).status, 1);
    EXPECT_EQ(err.str(), "qelt: " + dir.file("folder.szx") + ": not a regular file\n");
    EXPECT_EQ(run({"--import", dir.file("none.szx")}).status, 1);
    EXPECT_EQ(err.str(), "qelt: " + dir.file("none.szx") + ": not found\n");
}

TEST_F(ImportCommandTest, FailuresWriteNothing) {
    // The first 100 bytes of a good file: it begins as a snapshot and fails later, unlike
    // text.sna, which is none at all.
    testing_support::writeAll(dir.file("bad.szx"),
                              std::string(sourceBytes.begin(), sourceBytes.begin() + 100));
    testing_support::writeAll(dir.file("text.sna"), "hello");
    // Taken after the input files are made. Every case is compared with this list, so an output or
    // a temporary file left behind by any of them is noticed.
    const std::vector<std::string> before = dir.names();
    struct Case {
        std::vector<std::string> options;
        std::string name;
        int status;
    };
    // Status 1 is for files or data that fail, 2 for a command line that cannot be carried out.
    // Bank 9 is a valid number that this snapshot lacks, so it gives 1; bank x is no number and
    // gives 2.
    const Case cases[] = {
        {{"--import", dir.file("bad.szx")}, "", 1},
        {{"--import", dir.file("text.sna")}, "", 1},
        {{"--import", dir.file("none.szx")}, "", 1},
        {{"--import", source, "--bank", "9"}, "", 1},
        {{"--import", source, "--bank", "x"}, "", 2},
        {{"--import", source, "-o", "-"}, "", 2},
        {{"--import", source}, "OTHER.SNA", 2},
        {{"--import"}, "", 2},
        {{"--import", source, "--frobnicate"}, "", 2},
        {{"--import", source, "-o", dir.file("x.sna")}, "", 2},
        {{"--import", source, "-o", dir.file("x")}, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        EXPECT_EQ(run(c.options, c.name).status, c.status);
        const std::string message = err.str();
        // Exactly one line: a failure must not be silent, nor be reported twice.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(dir.names(), before);
    }
}

// The command-line tools read an imported snapshot in place of a named one and write no .Z80.
TEST(ImportBatch, ListingsAndReportOfTheImportedMemory) {
    ScratchDir dir;
    fx::Memory48 mem = fx::spectrumWithBasic({fx::basicLine(10, "PRINT \"Hi\""), fx::basicLine(20, "STOP")},
                                             {fx::numberVar("n", 3)}, {});
    fx::writeBytes(dir.file("game.sna"), fx::makeSna(mem));
    auto s = machineWithPages(LIBSPECTRUM_MACHINE_128, {0, 1, 2, 3, 4, 5, 6, 7});
    const MemoryImage image = fx::toImage(mem);
    // Puts the memory of game.sna into pages 5, 2 and 4, so both files describe the same 48K. Page
    // 4 is used for the top because page 0 still holds its pattern: an import that ignored the
    // paging would give other listings.
    s.pages[5] = imagePage(image, 0x4000);
    s.pages[2] = imagePage(image, 0x8000);
    s.pages[4] = imagePage(image, 0xC000);
    s.port7ffd = 0x04;
    s.sp = fx::DEFAULT_SP;
    fx::writeBytes(dir.file("game.szx"), fx::writeWithLibspectrum(s, LIBSPECTRUM_ID_SNAPSHOT_SZX));
    const std::vector<std::string> before = dir.names();

    // Runs one command that must succeed and returns its standard output. The error text is handed
    // back separately, because the import's notes go there and would otherwise make the listings
    // differ.
    auto batch = [](std::vector<std::string> args, std::string* errText = nullptr) {
        StringOutput o, e;
        EXPECT_EQ(runBatch(args, o, e), 0) << e.str();
        if (errText) *errText = e.str();
        return o.str();
    };
    for (const char* kind : {"basic", "variables", "sysvars", "memmap"}) {
        SCOPED_TRACE(kind);
        std::string notes;
        EXPECT_EQ(batch({"--list", kind, "--import", dir.file("game.szx")}, &notes),
                  batch({"--list", kind, dir.file("game.sna")}));
        EXPECT_NE(notes.find("page 4 at C000h"), std::string::npos) << notes;
    }
    // Drops the first line, the title, before the two reports are compared. It relies on the
    // report having a newline: without one, substr would throw.
    auto withoutTitle = [](std::string report) { return report.substr(report.find('\n')); };
    EXPECT_EQ(withoutTitle(batch({"--report", "--import", dir.file("game.szx"), "-o", "-"})),
              withoutTitle(batch({"--report", dir.file("game.sna"), "-o", "-"})));
    // The folder is as it was, so the imports were used from memory and no game.z80 was left
    // beside the source.
    EXPECT_EQ(dir.names(), before);

    StringOutput o, e;
    // The same split of statuses as in the import command: a page the snapshot lacks is 1, while a
    // named file together with an import, or --bank without an import, is a wrong command line and
    // gives 2.
    EXPECT_EQ(runBatch({"--list", "basic", "--import", dir.file("game.szx"), "--bank", "8"}, o, e), 1);
    EXPECT_EQ(runBatch({"--list", "basic", dir.file("game.sna"), "--import", dir.file("game.szx")}, o, e), 2);
    EXPECT_EQ(runBatch({"--list", "basic", dir.file("game.sna"), "--bank", "1"}, o, e), 2);
}
