// The memory image, the .SNA and .Z80 loaders, the .Z80 compressor and the savers, all on
// snapshots built in code.
#include <gtest/gtest.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "fixtures/builders.h"
#include "fixtures/libspectrum_files.h"
#include "files/files.h"
#include "fixtures/scratch_dir.h"
#include "snapshot/snapshot_io.h"
#include "annotations/document.h"

using namespace qelt;
using fx::Bytes;
namespace fs = std::filesystem;

namespace {

// A machine whose memory has something different in every page, so that a page loaded in
// the wrong place shows.
fx::Memory48 sampleMachine() {
    // The BASIC line and the two variables give the image real program structure; the pokes after
    // them add the byte patterns that the block compressor treats specially.
    auto mem = fx::spectrumWithBasic({fx::basicLine(10, "PRINT \"Hello\": GO TO 10")},
                                     {fx::numberVar("a", 3.25), fx::stringVar('b', "text")});
    for (int i = 0; i < 6144; i += 7) fx::poke(mem, 0x4000 + i, static_cast<std::uint8_t>(i));  // a picture
    // 13 is odd, so the low byte of i * 13 takes 256 different values before it repeats.
    // Neighbouring bytes always differ, and this stretch of page 4 (9000h-9BB7h) holds no runs to
    // shorten.
    for (int i = 0; i < 3000; ++i) fx::poke(mem, 0x9000 + i, static_cast<std::uint8_t>(i * 13));
    // At the very start of page 5: a pair of EDh, then a lone EDh in front of six zeros. Both
    // would be misread after expansion if the compressor grouped them carelessly.
    fx::pokeBytes(mem, 0xC000, {0xED, 0xED, 0x00, 0xED, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41});
    // A pair of EDh on the last two bytes of memory checks the compressor's handling of the end of
    // a page and the expander's handling of the end of the image.
    fx::pokeBytes(mem, 0xFFFE, {0xED, 0xED});
    return mem;
}

// googletest builds a new fixture object for each test, so every TEST_F starts with its own
// scratch folder and a newly made Document. Files and loaded state never carry over from one test
// to the next, though they do carry over between the cases looped inside one test.
class SnapshotFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const Bytes& data) {
        std::string path = (fs::path(dir) / name).string();
        fx::writeBytes(path, data);
        return path;
    }
    // A file that cannot be read comes back as an empty vector, so callers notice it through a
    // size or content comparison and not through an error text.
    Bytes read(const std::string& path) { return readFile(path).value_or(Bytes{}); }

    // Loads `data` as a file of the given extension into `app`.
    LoadResult load(Document& target, const Bytes& data, const std::string& extension) {
        // Extension and file name are separate fields of the snapshot state, so both are set
        // before loading. The name depends on the extension alone: a second load with the same
        // extension overwrites the first file.
        target.snapshot.snapshotExtension = extension;
        target.snapshot.snapshotFileName = write("FILE" + extension, data);
        return loadFromSnapshot(target.memory, target.snapshot);
    }

    // Changes memory only: the headers, file name and other snapshot state from an earlier load
    // stay, which lets the save tests change the image under a loaded file. The counter is an int
    // because a 16-bit one could not pass FFFFh to end the loop.
    void fill(Document& target, std::uint8_t value) {
        for (int a = MEMORY_START; a <= MEMORY_END; ++a) target.writeByte(a, value);
    }

    // Must stay declared before dir, which is initialised from its path; members are constructed
    // in the order of declaration.
    fx::ScratchDir scratch;
    std::string dir = scratch.path();
    Document app;
};

// The expected image for memory that nothing has written to since fill() was called with the same
// value.
fx::Memory48 filled(std::uint8_t value) {
    fx::Memory48 mem;
    mem.fill(value);
    return mem;
}

}  // namespace

// ---------------------------------------------------------------- memory image

TEST(MemoryImage, ReadsAndWritesOnlyInsideTheImage) {
    MemoryImage m;
    m.writeByte(0x4000, 1);
    m.writeByte(0xFFFF, 2);
    // These two addresses lie one below and one above the image. The writes are dropped without an
    // error, and reading such addresses gives 0.
    m.writeByte(0x3FFF, 5);
    m.writeByte(0x10000, 5);
    struct Case {
        std::int32_t address;
        int value;
    } cases[] = {{0x3FFF, 0}, {0x4000, 1}, {0xFFFF, 2}, {0x10000, 0}, {0, 0}, {0x7FFFFFFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(m.readByte(c.address), c.value) << std::hex << c.address;
    // Counting zeros over the whole image shows that the two outside writes did not land somewhere
    // else: just the bytes at 4000h and FFFFh may differ from 0.
    EXPECT_EQ(std::count(m.bytes().begin(), m.bytes().end(), 0), static_cast<long>(MEMORY_SIZE - 2));
}

// An address below zero is treated differently from one that is too high: it throws FatalStop
// instead of being ignored.
TEST(MemoryImage, NegativeAddressesStop) {
    MemoryImage m;
    try {
        m.readByte(-1);
        // Reached only if the call above did not throw. Without it the test would pass when no
        // exception came at all.
        FAIL();
    } catch (const FatalStop& stop) {
        EXPECT_EQ(stop.message, "mem<0");
    }
    try {
        m.writeByte(-1, 0);
        FAIL();
    } catch (const FatalStop& stop) {
        // Reading and writing have different messages, so the text tells which of the two was
        // given the negative address.
        EXPECT_EQ(stop.message, "pokemem<0");
    }
}

// ---------------------------------------------------------------- .SNA

TEST_F(SnapshotFiles, SnaBranches) {
    const auto mem = sampleMachine();
    const Bytes full = fx::makeSna(mem, 0x1234);
    // A 48K file is 27 header bytes plus 49152 image bytes, 49179 in all. Padding it to 131103
    // adds 81924 bytes of 55h, which must not reach the image.
    Bytes longer = full;  // a 128K .SNA: more banks and registers after the 48K view
    longer.insert(longer.end(), 131103 - full.size(), 0x55);

    struct Case {
        const char* name;
        Bytes file;
        std::size_t loaded;  // image bytes that come from the file; the rest keep 0xAA
    } cases[] = {
        {"exact", full, MEMORY_SIZE},
        {"short", Bytes(full.begin(), full.begin() + 27 + 10000), 10000},
        {"one byte", Bytes(full.begin(), full.begin() + 28), 1},
        {"header only", Bytes(full.begin(), full.begin() + 27), 0},
        {"128K", longer, MEMORY_SIZE},
    };
    // Image and flag are set again before each load, so that a case cannot pass on what the
    // previous one left behind.
    for (const auto& c : cases) {
        fill(app, 0xAA);
        app.snapshot.unsavedChanges = true;
        ASSERT_EQ(load(app, c.file, ".SNA").outcome, LoadOutcome::Loaded) << c.name;
        // The expected image is AAh overlaid with the first c.loaded bytes of the sample. For
        // "short" that means 4000h-670Fh from the file and AAh from 6710h on.
        fx::Memory48 expected = filled(0xAA);
        std::copy(mem.begin(), mem.begin() + static_cast<long>(c.loaded), expected.begin());
        EXPECT_TRUE(fx::fromImage(app.memory) == expected) << c.name;
        // This is the value as the header has it. The register record differs: its SP is two
        // higher, because the PC has been popped from the stack.
        EXPECT_EQ(app.snapshot.stackPointer, 0x1234) << c.name;
        EXPECT_FALSE(app.snapshot.unsavedChanges) << c.name;
    }
}

TEST_F(SnapshotFiles, ShortSnaAfterFullKeepsTheTail) {
    const auto first = sampleMachine();
    ASSERT_EQ(load(app, fx::makeSna(first), ".SNA").outcome, LoadOutcome::Loaded);
    Bytes second = fx::makeSna(filled(0x11), 0x4444);
    // Leaves the header and 100 image bytes, which cover 4000h-4063h. What lies above must still
    // be the first snapshot, since a load does not clear memory beforehand.
    second.resize(27 + 100);
    ASSERT_EQ(load(app, second, ".SNA").outcome, LoadOutcome::Loaded);
    EXPECT_EQ(app.readByte(0x4000), 0x11);
    EXPECT_EQ(app.readByte(0x4063), 0x11);
    // ASSERT stops at the first wrong byte; EXPECT could report up to 49052 failures from this
    // loop.
    for (int a = 0x4064; a <= 0xFFFF; ++a) ASSERT_EQ(app.readByte(a), fx::peek(first, a)) << std::hex << a;
    EXPECT_EQ(app.snapshot.stackPointer, 0x4444);
}

TEST_F(SnapshotFiles, UnreadableSnaFails) {
    fill(app, 0xAA);
    app.snapshot.unsavedChanges = true;
    // A marker value that neither of the failing files could supply, to show that a failed load
    // leaves the stack pointer as it was.
    app.snapshot.stackPointer = 7;
    // One byte less than the 27-byte header. A file of exactly 27 bytes loads, with no image
    // bytes, as the header-only case of SnaBranches shows.
    auto tooShort = load(app, Bytes(26, 0), ".SNA");
    EXPECT_EQ(tooShort.outcome, LoadOutcome::Failed);
    EXPECT_FALSE(tooShort.error.empty());

    app.snapshot.snapshotFileName = dir + "/MISSING.SNA";
    auto missing = loadFromSnapshot(app.memory, app.snapshot);
    EXPECT_EQ(missing.outcome, LoadOutcome::Failed);
    // The error is the system's own text for the failed open, passed on unchanged.
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_TRUE(fx::fromImage(app.memory) == filled(0xAA));
    EXPECT_TRUE(app.snapshot.unsavedChanges);
    EXPECT_EQ(app.snapshot.stackPointer, 7);

    // A file far larger than any snapshot is not read into memory at all.
    app.snapshot.snapshotFileName = dir + "/HUGE.SNA";
    // truncate() does not create files, so this call has to fail; the file is then made with one
    // byte before it can be stretched.
    ASSERT_EQ(::truncate(app.snapshot.snapshotFileName.c_str(), 0), -1);  // not there yet
    { std::ofstream(app.snapshot.snapshotFileName).put('x'); }
    // Extends the file to 64 MiB without writing the data, so the test stays quick and, on file
    // systems with sparse files, takes next to no disk space.
    ASSERT_EQ(::truncate(app.snapshot.snapshotFileName.c_str(), 64 << 20), 0);
    auto huge = loadFromSnapshot(app.memory, app.snapshot);
    EXPECT_EQ(huge.outcome, LoadOutcome::Failed);
    EXPECT_NE(huge.error.find("larger than"), std::string::npos) << huge.error;
    EXPECT_TRUE(fx::fromImage(app.memory) == filled(0xAA));
}

// A file is read whole up to the limit and refused beyond it, from a regular file (whose
// size is known before reading) and from a pipe (read until it ends).
TEST_F(SnapshotFiles, ReadFileUpToItsLimit) {
    constexpr std::size_t LIMIT = 1000;
    for (const bool pipe : {false, true}) {
        // The sizes sit on both sides of the limit: 999 and 1000 bytes are accepted, 1001 is
        // refused. Size 0 checks that an empty file is a successful read.
        for (const std::size_t size : {std::size_t{0}, LIMIT - 1, LIMIT, LIMIT + 1}) {
            SCOPED_TRACE((pipe ? "pipe of " : "file of ") + std::to_string(size));
            Bytes bytes(size);
            // Neighbouring bytes differ, so a lost, doubled or shifted piece of the file changes
            // the comparison.
            for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
            std::string path = dir + "/READ.BIN";
            int fds[2] = {-1, -1};
            if (pipe) {
                ASSERT_EQ(::pipe(fds), 0);
                // Within the pipe's buffer: written before anything reads it.
                ASSERT_EQ(::write(fds[1], bytes.data(), size), static_cast<ssize_t>(size));
                ::close(fds[1]);
                // readFile takes a path, so the pipe is handed over through its descriptor's name.
                // The write end has to be closed by now: while it was open, a reader would wait
                // for more data and never see the end.
                path = "/dev/fd/" + std::to_string(fds[0]);
            } else {
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(size));
            }
            std::string error;
            const auto read = readFile(path, &error, LIMIT);
            // The read end must stay open until readFile returns, because the /dev/fd path refers
            // to it.
            if (pipe) ::close(fds[0]);
            if (size <= LIMIT) {
                // Tests the optional before its content: for size 0 the result must be present and
                // empty, which is not the same as a failed read.
                EXPECT_TRUE(read && *read == bytes) << error;
            } else {
                EXPECT_FALSE(read);
                EXPECT_EQ(error, "the file is larger than 1000 bytes");
            }
        }
    }
}

// ---------------------------------------------------------------- .Z80

TEST_F(SnapshotFiles, Z80AcceptedVersionsAndModes) {
    const auto mem = sampleMachine();
    struct Case {
        const char* name;
        fx::Z80Options options;
        // Counts the two length bytes as well as the header they announce: 2 + 23 = 25 for version
        // 2, 2 + 54 = 56 for version 3, and 2 + 55 = 57 for its longer form.
        std::size_t extraHeader;
    } cases[] = {
        {"v2 compressed", {.version = 2}, 25},
        {"v2 IF1", {.version = 2, .hardwareMode = 1}, 25},
        {"v2 stored", {.version = 2, .compress = false}, 25},
        {"v3 compressed", {.version = 3}, 56},
        {"v3 stored", {.version = 3, .compress = false}, 56},
        {"v3 55", {.version = 3, .extraLength = 55}, 57},
        {"v3 IF1", {.version = 3, .hardwareMode = 1}, 56},
        {"v3 MGT", {.version = 3, .hardwareMode = 3}, 56},
        {"block order", {.version = 2, .pages = {5, 4, 8}}, 25},
        {"other pages ignored",
         {.version = 3,
          .extraBlocks = {{.page = 0, .data = Bytes(16384, 0x77), .length = 0xFFFF},
                          {.page = 3, .data = {0xED, 0xED, 0xFF, 0x77}},
                          {.page = 11, .data = Bytes(100, 0x77)}}},
         56},
    };
    for (const auto& c : cases) {
        fill(app, 0xAA);
        app.snapshot.unsavedChanges = true;
        Bytes file = fx::makeZ80(mem, c.options);
        ASSERT_EQ(load(app, file, ".Z80").outcome, LoadOutcome::Loaded) << c.name;
        // Comparing the whole image also covers the case with blocks for pages 0, 3 and 11: had
        // one of them been written to memory, its 77h bytes would show here.
        EXPECT_TRUE(fx::fromImage(app.memory) == mem) << c.name;
        EXPECT_EQ(app.snapshot.stackPointer, fx::DEFAULT_SP) << c.name;
        // Both headers are kept byte for byte, because saving writes them back in front of new
        // blocks.
        EXPECT_EQ(app.snapshot.z80Header, Bytes(file.begin(), file.begin() + 30)) << c.name;
        EXPECT_EQ(app.snapshot.z80ExtraHeader,
                  Bytes(file.begin() + 30, file.begin() + 30 + static_cast<long>(c.extraHeader)))
            << c.name;
        EXPECT_FALSE(app.snapshot.unsavedChanges) << c.name;
    }
}

TEST_F(SnapshotFiles, Z80OtherMachinesRefused) {
    const auto mem = sampleMachine();
    // The meaning of hardwareMode depends on the version: mode 3 is refused here for version 2,
    // where it is a 128K machine, while the test above loads it for version 3.
    struct Case {
        const char* name;
        fx::Z80Options options;
    } cases[] = {
        {"version 1", {.version = 1}},
        {"version 1 stored", {.version = 1, .compress = false}},
        {"v2 SamRam", {.version = 2, .hardwareMode = 2}},
        {"v2 128K", {.version = 2, .hardwareMode = 3}},
        {"v2 16K", {.version = 2, .modifyHardware = true}},
        {"v3 SamRam", {.version = 3, .hardwareMode = 2}},
        {"v3 128K", {.version = 3, .hardwareMode = 4}},
        {"v3 +3", {.version = 3, .hardwareMode = 7}},
        {"v3 16K", {.version = 3, .modifyHardware = true}},
        {"v3 16K IF1", {.version = 3, .hardwareMode = 1, .modifyHardware = true}},
        {"unknown extra header", {.version = 3, .extraLength = 40}},
    };
    // A good file is loaded first, so that there are headers, a stack pointer and an image for a
    // refused file to damage.
    ASSERT_EQ(load(app, fx::makeZ80(filled(0x22), {.version = 2}), ".Z80").outcome, LoadOutcome::Loaded);
    // Fields are compared one by one further down and not as a whole, since load() itself sets the
    // file name and the extension.
    const SnapshotState before = app.snapshot;
    for (const auto& c : cases) {
        // A successful load clears this flag. Setting it before each case shows that a refusal
        // leaves it alone.
        app.snapshot.unsavedChanges = true;
        EXPECT_EQ(load(app, fx::makeZ80(mem, c.options), ".Z80").outcome, LoadOutcome::Refused) << c.name;
        EXPECT_TRUE(fx::fromImage(app.memory) == filled(0x22)) << c.name;
        EXPECT_EQ(app.snapshot.z80Header, before.z80Header) << c.name;
        EXPECT_EQ(app.snapshot.z80ExtraHeader, before.z80ExtraHeader) << c.name;
        EXPECT_EQ(app.snapshot.stackPointer, before.stackPointer) << c.name;
        EXPECT_TRUE(app.snapshot.unsavedChanges) << c.name;
    }
}

TEST_F(SnapshotFiles, Z80CutShort) {
    const auto mem = sampleMachine();
    // The pages are in the order of their addresses: 8 is 4000h, 4 is 8000h and 5 is C000h. The
    // image therefore fills from the bottom up, and a cut file yields one unbroken stretch from
    // 4000h.
    const Bytes stored = fx::makeZ80(mem, {.version = 3, .compress = false, .pages = {8, 4, 5}});
    // 30 + 56 header bytes make 86, then come the first block's 3-byte header and 16384 bytes,
    // then the second block's header: 16476.
    const std::size_t page4Data = 86 + 3 + 16384 + 3;  // where the data of the second block begins
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t loaded;  // image bytes from 4000h on that come from the file
    } cases[] = {
        {"in a stored block", page4Data + 1000, 16384 + 1000},
        {"in a block header", page4Data - 1, 16384},
        {"after the extra header", 86, 0},
    };
    // A file that ends among its blocks still counts as loaded, with memory beyond the cut
    // unchanged. "In a block header" leaves two of the three header bytes, so the second block
    // writes nothing.
    for (const auto& c : cases) {
        fill(app, 0xAA);
        ASSERT_EQ(
            load(app, Bytes(stored.begin(), stored.begin() + static_cast<long>(c.size)), ".Z80").outcome,
            LoadOutcome::Loaded)
            << c.name;
        fx::Memory48 expected = filled(0xAA);
        std::copy(mem.begin(), mem.begin() + static_cast<long>(c.loaded), expected.begin());
        EXPECT_TRUE(fx::fromImage(app.memory) == expected) << c.name;
    }
    // A compressed block cut in the middle of an ED ED group: what comes before it is written.
    fill(app, 0xAA);
    Bytes cut = fx::makeZ80(filled(0x00),
                            {.version = 2,
                             .pages = {},
                             .extraBlocks = {{.page = 5, .data = {0x01, 0x02, 0xED, 0xED, 0x05, 0x00}}}});
    // Removes the value byte of the group ED ED 05 00. The count of five is still there but not
    // what to repeat, so the group must write nothing and C002h stays AAh.
    cut.pop_back();
    ASSERT_EQ(load(app, cut, ".Z80").outcome, LoadOutcome::Loaded);
    EXPECT_EQ(app.readByte(0xC000), 0x01);
    EXPECT_EQ(app.readByte(0xC001), 0x02);
    EXPECT_EQ(app.readByte(0xC002), 0xAA);

    // Unlike a cut among the blocks, a cut in the headers is a failure: 0 and 29 bytes end inside
    // the main header, 31 inside the two length bytes, and 40 inside the extra header, which would
    // run to byte 55.
    for (std::size_t size : {0, 29, 31, 40}) {
        Bytes header = fx::makeZ80(mem, {.version = 2});
        header.resize(size);
        EXPECT_EQ(load(app, header, ".Z80").outcome, LoadOutcome::Failed) << size;
    }
}

TEST(Z80Blocks, Decompress) {
    // A group is ED ED, a count, a value. A lone EDh is an ordinary byte, a count of 0 writes
    // nothing, and a group cut short is dropped while the bytes before it stay.
    struct Case {
        const char* name;
        Bytes data;
        Bytes written;  // from C000h on; the bytes after it keep 0xAA
    } cases[] = {
        {"group of five", {0xED, 0xED, 0x05, 0x00}, {0, 0, 0, 0, 0}},
        {"group of none", {0xED, 0xED, 0x00, 0x41}, {}},
        {"single ED", {0xED, 0x41}, {0xED, 0x41}},
        {"ED last", {0x41, 0xED}, {0x41, 0xED}},
        {"group missing its value", {0x41, 0xED, 0xED, 0x05}, {0x41}},
        {"group missing its count", {0x41, 0xED, 0xED}, {0x41}},
        {"ED ED 02 ED then 00", {0xED, 0xED, 0x02, 0xED, 0x00}, {0xED, 0xED, 0x00}},
    };
    for (const auto& c : cases) {
        MemoryImage m;
        // Marks sixteen bytes, more than any case writes, so that output running too far shows up
        // as a missing AAh.
        for (int a = 0xC000; a < 0xC010; ++a) m.writeByte(a, 0xAA);
        decompressZ80Block(m, c.data, 0xC000);
        Bytes expected = c.written;
        // Pads the expected output with the marker value to the sixteen bytes read back below.
        expected.resize(16, 0xAA);
        Bytes got;
        for (int a = 0xC000; a < 0xC010; ++a) got.push_back(static_cast<std::uint8_t>(m.readByte(a)));
        EXPECT_EQ(got, expected) << c.name;
    }
    // A block that expands past FFFFh drops the rest.
    MemoryImage m;
    // A run of five starting at FFFEh has room for two. The other three are dropped: they neither
    // wrap round to low addresses nor stop the program.
    decompressZ80Block(m, Bytes{0xED, 0xED, 0x05, 0x07}, 0xFFFE);
    EXPECT_EQ(m.readByte(0xFFFE), 7);
    EXPECT_EQ(m.readByte(0xFFFF), 7);
}

// ---------------------------------------------------------------- compression

TEST(Z80Blocks, Compress) {
    // The rest of the page holds bytes that never repeat and are never EDh, so they follow
    // the case's bytes one for one.
    auto filler = [](int i) { return static_cast<std::uint8_t>(1 + i % 200); };
    // EDh is grouped from two in a row, other values from five. The byte after a lone EDh is
    // written plainly: ED and six zeros become ED 00, then a group of five. Grouping all six would
    // give ED ED ED 06 00, which expands as 237 times 06h. A run over 255 is split: 300 zeros are
    // FFh (255) and 2Dh (45).
    struct Case {
        const char* name;
        Bytes start;       // the first bytes of the page
        Bytes compressed;  // what they become
    } cases[] = {
        {"ED ED 00", {0xED, 0xED, 0x00}, {0xED, 0xED, 0x02, 0xED, 0x00}},
        {"ED and six zeros", {0xED, 0, 0, 0, 0, 0, 0}, {0xED, 0x00, 0xED, 0xED, 0x05, 0x00}},
        {"four 41h", {0x41, 0x41, 0x41, 0x41}, {0x41, 0x41, 0x41, 0x41}},
        {"five 41h", {0x41, 0x41, 0x41, 0x41, 0x41}, {0xED, 0xED, 0x05, 0x41}},
        {"ED 41", {0xED, 0x41}, {0xED, 0x41}},
        {"ED ED ED", {0xED, 0xED, 0xED}, {0xED, 0xED, 0x03, 0xED}},
        {"300 zeros", Bytes(300, 0), {0xED, 0xED, 0xFF, 0x00, 0xED, 0xED, 0x2D, 0x00}},
    };
    for (const auto& c : cases) {
        MemoryImage m;
        // The filler takes the values 1 to 200, so it contains neither 00h nor EDh (237), and no
        // two neighbours are equal.
        for (int i = 0; i < 16384; ++i) m.writeByte(0x8000 + i, filler(i));
        for (std::size_t i = 0; i < c.start.size(); ++i)
            m.writeByte(0x8000 + static_cast<int>(i), c.start[i]);
        Bytes expected = c.compressed;
        // Goes on at the index where the case's bytes end, counted in the page and not in the
        // compressed output, which may be shorter or longer.
        for (int i = static_cast<int>(c.start.size()); i < 16384; ++i) expected.push_back(filler(i));
        // An exact comparison, so it also shows that the compressor adds no end marker after the
        // page.
        EXPECT_EQ(compressZ80Page(m, 0x8000), expected) << c.name;
    }

    MemoryImage zeros;
    Bytes z = compressZ80Page(zeros, 0x4000);
    // 64 groups of 255 cover 16320 of the 16384 zeros. Of the 64 left, 63 (3Fh) form one more
    // group and the last byte stands alone: 64 * 4 + 4 + 1 = 261. It is an ASSERT because the
    // iterators below rely on this size.
    ASSERT_EQ(z.size(), 261u);
    for (int g = 0; g < 64; ++g)
        EXPECT_EQ(Bytes(z.begin() + 4 * g, z.begin() + 4 * g + 4), (Bytes{0xED, 0xED, 0xFF, 0x00}));
    EXPECT_EQ(Bytes(z.begin() + 256, z.end()), (Bytes{0xED, 0xED, 0x3F, 0x00, 0x00}));
}

TEST(Z80Blocks, CompressedPagesExpandBack) {
    // Pages of random runs of 00, EDh and 41h, ending in every pair of those bytes.
    std::mt19937 random(12345);
    // 00h and 41h are grouped from five in a row and EDh from two, so mixing them exercises both
    // thresholds and the lone EDh in front of a run.
    const std::uint8_t symbols[] = {0x00, 0xED, 0x41};
    for (int round = 0; round < 30; ++round) {
        MemoryImage m;
        int a = 0xC000;
        while (a <= 0xFFFF) {
            std::uint8_t v = symbols[random() % 3];
            // About one run in four may be up to 300 long, beyond the 255 a single group can hold;
            // the others are 1 to 4 long, around the limits where grouping begins.
            int run = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 300 : 4));
            for (int k = 0; k < run && a <= 0xFFFF; ++k) m.writeByte(a++, v);
        }
        // The two indices count like the digits of a number in base three, so nine rounds go
        // through the nine possible endings and thirty rounds repeat them.
        m.writeByte(0xFFFE, symbols[round % 3]);
        m.writeByte(0xFFFF, symbols[(round / 3) % 3]);
        Bytes data = compressZ80Page(m, 0xC000);
        MemoryImage back;
        decompressZ80Block(back, data, 0xC000);
        // Both images started as zeros outside this page, so comparing them whole also shows that
        // expanding wrote nothing below C000h.
        ASSERT_TRUE(back.bytes() == m.bytes()) << round;
    }
}

// ---------------------------------------------------------------- saving

TEST_F(SnapshotFiles, Z80SavedLoadsBackTheSame) {
    const auto mem = sampleMachine();
    // The three sources differ in what saving must keep (the length of the extra header) and in
    // what it need not keep (stored blocks, the order of the pages).
    for (auto options : {fx::Z80Options{.version = 2}, fx::Z80Options{.version = 3, .compress = false},
                         fx::Z80Options{.version = 3, .extraLength = 55, .pages = {4, 8, 5}}}) {
        const Bytes original = fx::makeZ80(mem, options);
        ASSERT_EQ(load(app, original, ".Z80").outcome, LoadOutcome::Loaded);
        // Changes memory after loading, so that a save which merely copied the old file's blocks
        // would be caught.
        app.writeByte(0x8000, 0x99);
        app.writeByte(0xFFFF, 0xED);
        app.snapshot.unsavedChanges = true;
        // An empty string means success; otherwise the returned text is the reason. The save goes
        // to the name the snapshot was loaded from.
        ASSERT_EQ(saveSnapshot(app.memory, app.snapshot), "");
        EXPECT_FALSE(app.snapshot.unsavedChanges);

        Bytes saved = read(app.snapshot.snapshotFileName);
        // 30 main header bytes, two length bytes and the extra header. The low byte of the length
        // is enough, as the lengths used are 23, 54 and 55.
        std::size_t headers = 32 + static_cast<std::size_t>(original[30]);
        EXPECT_EQ(Bytes(saved.begin(), saved.begin() + static_cast<long>(headers)),
                  Bytes(original.begin(), original.begin() + static_cast<long>(headers)));
        // Blocks of pages 4, 5 and 8 in that order, and nothing after them.
        std::size_t pos = headers;
        for (int page : {4, 5, 8}) {
            ASSERT_LT(pos + 3, saved.size());
            EXPECT_EQ(saved[pos + 2], page);
            // Steps over the 3-byte block header and the data, whose length is stored low byte
            // first. This holds for compressed blocks, and the sample's pages do compress; a raw
            // block would have FFFFh here in place of its real length.
            pos += 3 + static_cast<std::size_t>(saved[pos] | saved[pos + 1] << 8);
        }
        EXPECT_EQ(pos, saved.size());

        // A second Document has none of the first one's state, so the image it ends up with can
        // come from the saved file alone.
        Document other;
        other.snapshot.snapshotExtension = ".Z80";
        other.snapshot.snapshotFileName = app.snapshot.snapshotFileName;
        ASSERT_EQ(loadFromSnapshot(other.memory, other.snapshot).outcome, LoadOutcome::Loaded);
        EXPECT_TRUE(other.memory.bytes() == app.memory.bytes());
    }
}

TEST_F(SnapshotFiles, SnaSaveWritesOnlyTheImagePart) {
    const auto mem = sampleMachine();
    const Bytes full = fx::makeSna(mem, 0x2345);
    Bytes longer = full;
    longer.insert(longer.end(), 131103 - full.size(), 0x55);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {{"full", full}, {"short", Bytes(full.begin(), full.begin() + 27 + 5000)}, {"128K", longer}};
    for (const auto& c : cases) {
        ASSERT_EQ(load(app, c.file, ".SNA").outcome, LoadOutcome::Loaded) << c.name;
        // Changes the whole image, including addresses that the short file does not reach; saving
        // must not make that file longer.
        fill(app, 0x66);
        ASSERT_EQ(saveSnapshot(app.memory, app.snapshot), "") << c.name;
        Bytes saved = read(app.snapshot.snapshotFileName);
        ASSERT_EQ(saved.size(), c.file.size()) << c.name;
        EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 27), Bytes(full.begin(), full.begin() + 27)) << c.name;
        // Where the image part of the file ends: 5027 for the short file, 49179 for the other two.
        // Beyond it the 128K file has its 81924 bytes of 55h, which must come through the save
        // unchanged.
        std::size_t imageEnd = std::min(c.file.size(), 27 + MEMORY_SIZE);
        EXPECT_EQ(std::count(saved.begin() + 27, saved.begin() + static_cast<long>(imageEnd), 0x66),
                  static_cast<long>(imageEnd - 27))
            << c.name;
        EXPECT_EQ(Bytes(saved.begin() + static_cast<long>(imageEnd), saved.end()),
                  Bytes(c.file.begin() + static_cast<long>(imageEnd), c.file.end()))
            << c.name;
    }
}

TEST_F(SnapshotFiles, SaveKeepsPermissions) {
    ASSERT_EQ(load(app, fx::makeSna(sampleMachine()), ".SNA").outcome, LoadOutcome::Loaded);
    // A mode that differs from the usual default for new files, so a save that replaced the file
    // without copying its mode would show.
    ASSERT_EQ(chmod(app.snapshot.snapshotFileName.c_str(), 0640), 0);
    ASSERT_EQ(saveSnapshot(app.memory, app.snapshot), "");
    struct stat st {};
    ASSERT_EQ(stat(app.snapshot.snapshotFileName.c_str(), &st), 0);
    // The mask removes the file type from st_mode and keeps the permission bits together with
    // set-user-ID, set-group-ID and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

// Root saving another user's snapshot leaves it theirs.
TEST_F(SnapshotFiles, SaveKeepsTheOwner) {
    ASSERT_EQ(load(app, fx::makeSna(sampleMachine()), ".SNA").outcome, LoadOutcome::Loaded);
    // Changing a file's owner needs root's privilege, so for other users the test is reported as
    // skipped and not as failed.
    if (chown(app.snapshot.snapshotFileName.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(saveSnapshot(app.memory, app.snapshot), "");
    struct stat st {};
    ASSERT_EQ(stat(app.snapshot.snapshotFileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// A name as long as the file system allows (255 bytes) is saved as well as a short one.
TEST_F(SnapshotFiles, SaveOfTheLongestNameTheFolderTakes) {
    const std::string name = std::string(251, 'L') + ".SNA";
    // Goes round load(), which would name the file FILE.SNA. With 251 letters and a 4-letter
    // extension there is no room left for a temporary name made by appending to this one.
    app.snapshot.snapshotFileName = write(name, fx::makeSna(sampleMachine()));
    ASSERT_EQ(loadFromSnapshot(app.memory, app.snapshot).outcome, LoadOutcome::Loaded);
    fill(app, 0x66);
    EXPECT_EQ(saveSnapshot(app.memory, app.snapshot), "");
    // Byte 27 is the first after the .SNA header, that is address 4000h, so it shows whether the
    // new image was written.
    EXPECT_EQ(read(app.snapshot.snapshotFileName)[27], 0x66);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

// Saving through a symbolic link rewrites the file it points to; the link stays a link.
TEST_F(SnapshotFiles, SaveThroughALinkRewritesItsTarget) {
    ASSERT_EQ(load(app, fx::makeSna(sampleMachine()), ".SNA").outcome, LoadOutcome::Loaded);
    const std::string target = app.snapshot.snapshotFileName;
    // The link gets a folder of its own, so that counting the entries there tells whether saving
    // left something beside the link.
    ASSERT_EQ(fs::create_directory(dir + "/links"), true);
    const std::string link = dir + "/links/LINK.SNA";
    // A relative target is resolved from the folder holding the link, not from the current
    // directory, hence the "../".
    fs::create_symlink("../" + baseName(target), link);
    app.snapshot.snapshotFileName = link;
    fill(app, 0x66);
    ASSERT_EQ(saveSnapshot(app.memory, app.snapshot), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(target)[27], 0x66);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/links"), fs::directory_iterator{}), 1);
}

TEST_F(SnapshotFiles, SaveOntoReadOnlyFileLeavesItAlone) {
    for (const char* extension : {".SNA", ".Z80"}) {
        const auto mem = sampleMachine();
        Bytes original =
            std::string(extension) == ".SNA" ? fx::makeSna(mem) : fx::makeZ80(mem, {.version = 3});
        ASSERT_EQ(load(app, original, extension).outcome, LoadOutcome::Loaded);
        // Replacing a file by renaming another over it needs write permission on the folder, not
        // on the file, so the read-only mode has to be respected by the saver itself.
        ASSERT_EQ(chmod(app.snapshot.snapshotFileName.c_str(), 0444), 0);
        fill(app, 0x66);
        app.snapshot.unsavedChanges = true;
        EXPECT_EQ(saveSnapshot(app.memory, app.snapshot), "Permission denied") << extension;
        EXPECT_EQ(read(app.snapshot.snapshotFileName), original) << extension;
        // The changes exist only in memory after a failed save, so the flag has to go on saying
        // so.
        EXPECT_TRUE(app.snapshot.unsavedChanges) << extension;
        ASSERT_EQ(chmod(app.snapshot.snapshotFileName.c_str(), 0644), 0);
    }
    // The folder does not exist, so this save fails for a different reason, and the system's text
    // for it is returned.
    app.snapshot.snapshotFileName = dir + "/missing/GAME.Z80";
    EXPECT_EQ(saveSnapshot(app.memory, app.snapshot), "No such file or directory");
}

// The reader on bytes: every outcome with its reason, and an image untouched unless loaded.
TEST(SnapshotCodec, DecodesBytesWithoutFiles) {
    // decodeSnapshot takes the bytes and the format directly and returns outcome, reason and
    // headers together, so these cases need neither a Document nor a scratch folder.
    const fx::Memory48 mem = sampleMachine();
    Bytes v1 = fx::makeZ80(mem, {.version = 1});
    Bytes mode128 = fx::makeZ80(mem, {.version = 3, .hardwareMode = 4});
    Bytes oddExtra = fx::makeZ80(mem, {.version = 3, .extraLength = 40});
    struct Case {
        const char* name;
        Bytes data;
        SnapshotFormat format;
        LoadOutcome outcome;
        // Compared in full: Refused gives one fixed text for another machine or version, while
        // Failed says where the data fell short. The 31 zero bytes have 0 in the main header's PC
        // field, which announces an extra header, and end in the middle of its length.
        std::string reason;
    } cases[] = {
        {"sna", fx::makeSna(mem), SnapshotFormat::Sna, LoadOutcome::Loaded, ""},
        {"z80 v2", fx::makeZ80(mem, {.version = 2}), SnapshotFormat::Z80, LoadOutcome::Loaded, ""},
        {"z80 v3", fx::makeZ80(mem, {.version = 3}), SnapshotFormat::Z80, LoadOutcome::Loaded, ""},
        {"z80 v1", v1, SnapshotFormat::Z80, LoadOutcome::Refused, std::string(Z80_REFUSAL)},
        {"128K", mode128, SnapshotFormat::Z80, LoadOutcome::Refused, std::string(Z80_REFUSAL)},
        {"odd extra header", oddExtra, SnapshotFormat::Z80, LoadOutcome::Refused, std::string(Z80_REFUSAL)},
        {"short sna", Bytes(26, 1), SnapshotFormat::Sna, LoadOutcome::Failed,
         "the file is too short for a .SNA snapshot"},
        {"short z80", Bytes(31, 0), SnapshotFormat::Z80, LoadOutcome::Failed,
         "the file ends inside the .Z80 header"},
    };
    for (const Case& c : cases) {
        MemoryImage image;
        for (int a = MEMORY_START; a <= MEMORY_END; ++a) image.writeByte(a, 0x5A);
        // A copy taken before decoding. A refused or failed file must not have altered a single
        // byte, even if it was rejected late.
        const MemoryImage before = image;
        SnapshotReading r = decodeSnapshot(c.data, c.format, image);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.error, c.reason) << c.name;
        if (c.outcome == LoadOutcome::Loaded) {
            EXPECT_EQ(image.bytes(), fx::toImage(mem).bytes()) << c.name;
            EXPECT_EQ(r.headers.stackPointer, fx::DEFAULT_SP) << c.name;
            // A .SNA has no .Z80 header to keep, so the field stays empty for that format.
            EXPECT_EQ(r.headers.z80Header.size(), c.format == SnapshotFormat::Z80 ? 30u : 0u) << c.name;
        } else {
            EXPECT_EQ(image.bytes(), before.bytes()) << c.name;
        }
    }
}

TEST(SnapshotCodec, WritersGiveBackWhatWasRead) {
    const fx::Memory48 mem = sampleMachine();
    // One file has compressed blocks and the other stored ones, so the writer meets both kinds of
    // source.
    for (const Bytes& file :
         {fx::makeZ80(mem, {.version = 2}), fx::makeZ80(mem, {.version = 3, .compress = false})}) {
        MemoryImage image;
        SnapshotReading r = decodeSnapshot(file, SnapshotFormat::Z80, image);
        ASSERT_EQ(r.outcome, LoadOutcome::Loaded);
        Bytes again = encodeZ80(image, r.headers.z80Header, r.headers.z80ExtraHeader);
        // Only the headers are compared byte for byte. The blocks may be packed differently from
        // the source file, so they are checked by decoding them again.
        EXPECT_TRUE(std::equal(again.begin(),
                               again.begin() + 30 + static_cast<long>(r.headers.z80ExtraHeader.size()),
                               file.begin()));
        MemoryImage back;
        ASSERT_EQ(decodeSnapshot(again, SnapshotFormat::Z80, back).outcome, LoadOutcome::Loaded);
        EXPECT_EQ(back.bytes(), image.bytes());
    }
    // A .SNA keeps its header and its length; the image goes over the rest.
    Bytes sna = fx::makeSna(mem);
    // Cuts the image part to 29973 bytes; the writer has to stop there although the image it is
    // given has 49152.
    sna.resize(30000);
    const MemoryImage other = fx::toImage(filled(0x77));
    Bytes written = encodeSna(sna, other);
    ASSERT_EQ(written.size(), sna.size());
    EXPECT_TRUE(std::equal(sna.begin(), sna.begin() + 27, written.begin()));
    EXPECT_TRUE(std::all_of(written.begin() + 27, written.end(), [](std::uint8_t b) { return b == 0x77; }));
}

TEST(SnapshotCodec, Version3FileOfImageAndRegisters) {
    fx::Memory48 mem = sampleMachine();
    // Page 4 (8000h-BFFFh) of bytes that do not compress: it goes out as it is.
    std::mt19937 random(7);
    // Random bytes seldom contain runs of five, and a pair of EDh grows from two bytes to four, so
    // compressing this page gains nothing.
    for (int a = 0x8000; a < 0xC000; ++a) fx::poke(mem, a, static_cast<std::uint8_t>(random()));
    const MemoryImage image = fx::toImage(mem);
    Z80Registers regs;
    // The two halves of each register pair differ, so that swapped bytes or swapped registers show
    // in the header.
    regs.a = 0x12, regs.f = 0x34, regs.bc = 0x5678, regs.de = 0x9ABC, regs.hl = 0xDEF0;
    regs.aAlt = 0x11, regs.fAlt = 0x22, regs.bcAlt = 0x3344, regs.deAlt = 0x5566, regs.hlAlt = 0x7788;
    regs.ix = 0x99AA, regs.iy = 0x5C3A, regs.sp = 0xFF40, regs.pc = 0x1234;
    regs.i = 0x3F, regs.r = 0x85, regs.iff1 = true, regs.iff2 = true, regs.interruptMode = 2, regs.border = 5;
    const Bytes file = encodeZ80Version3(image, regs);
    ASSERT_GE(file.size(), 86u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 86), z80Version3Header(regs));
    // Pairs are stored low byte first. The PC field (bytes 6 and 7) is zero because the real PC is
    // in the extra header. R = 85h is split: its low seven bits give 05h, and its top bit is bit 0
    // of the next byte, beside the border in bits 1 to 3: 5 * 2 + 1 = 0Bh.
    const Bytes expectedMain = {0x12, 0x34, 0x78, 0x56, 0xF0, 0xDE, 0x00, 0x00, 0x40, 0xFF,
                                0x3F, 0x05, 0x0B, 0xBC, 0x9A, 0x44, 0x33, 0x66, 0x55, 0x88,
                                0x77, 0x11, 0x22, 0x3A, 0x5C, 0xAA, 0x99, 0x01, 0x01, 0x02};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 30), expectedMain);
    // 54 bytes of extra header follow the two length bytes, which makes the 86 checked above: 30 +
    // 2 + 54.
    EXPECT_EQ(file[30] | file[31] << 8, 54);
    EXPECT_EQ(file[32] | file[33] << 8, 0x1234);
    EXPECT_EQ(file[34], 0);  // a 48K Spectrum
    // The blocks: page 4 raw (FFFFh), then 5 and 8 compressed.
    std::size_t pos = 86;
    std::vector<std::pair<int, int>> blocks;
    while (pos + 3 <= file.size()) {
        const int length = file[pos] | file[pos + 1] << 8;
        blocks.emplace_back(file[pos + 2], length);
        // A length of FFFFh marks a raw block and stands for 16384 bytes of data; taking it as a
        // number would jump far past the next block.
        pos += 3 + (length == 0xFFFF ? 16384u : static_cast<std::size_t>(length));
    }
    // Landing exactly on the end shows that no partial block and no end marker follows.
    EXPECT_EQ(pos, file.size());
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], std::make_pair(4, 0xFFFF));
    EXPECT_EQ(blocks[1].first, 5);
    EXPECT_EQ(blocks[2].first, 8);
    MemoryImage back;
    SnapshotReading r = decodeSnapshot(file, SnapshotFormat::Z80, back);
    ASSERT_EQ(r.outcome, LoadOutcome::Loaded);
    EXPECT_EQ(back.bytes(), image.bytes());
    EXPECT_EQ(r.headers.stackPointer, 0xFF40);
}

// ---------------------------------------------------------------- the registers record

namespace {

// Every register a different value, so that one read from the wrong byte shows.
fx::LibspectrumSnapshot distinctRegisters() {
    fx::LibspectrumSnapshot s;
    // libspectrum numbers the memory banks as the 128K machine does: 5, 2 and 0 lie at 4000h,
    // 8000h and C000h. The .Z80 blocks in this program's files call the same areas 8, 4 and 5.
    for (int page : {5, 2, 0}) s.pages[page] = fx::patternPage(page);
    s.a = 0x12, s.f = 0x34, s.bc = 0x5678, s.de = 0x9ABC, s.hl = 0xDEF0;
    s.a_ = 0x21, s.f_ = 0x43, s.bc_ = 0x8765, s.de_ = 0xCBA9, s.hl_ = 0x0FED;
    // SP lies in RAM, so a .SNA writer can put the PC in the two bytes below it. R has its top bit
    // set, which a .Z80 header stores apart from the other seven.
    s.ix = 0x1357, s.iy = 0x2468, s.sp = 0xC010, s.pc = 0x8642, s.i = 0x3F, s.r = 0xA5;
    s.iff1 = 1, s.iff2 = 1, s.im = 2, s.border = 5, s.tstates = 12345;
    return s;
}

// Used for both directions, reading and writing. T-states are left out, as a .SNA does not hold
// them; the callers compare them where the format does.
void expectSameRegisters(const Z80Registers& r, const fx::LibspectrumSnapshot& s) {
    EXPECT_EQ(r.a, s.a);
    EXPECT_EQ(r.f, s.f);
    EXPECT_EQ(r.bc, s.bc);
    EXPECT_EQ(r.de, s.de);
    EXPECT_EQ(r.hl, s.hl);
    EXPECT_EQ(r.aAlt, s.a_);
    EXPECT_EQ(r.fAlt, s.f_);
    EXPECT_EQ(r.bcAlt, s.bc_);
    EXPECT_EQ(r.deAlt, s.de_);
    EXPECT_EQ(r.hlAlt, s.hl_);
    EXPECT_EQ(r.ix, s.ix);
    EXPECT_EQ(r.iy, s.iy);
    EXPECT_EQ(r.sp, s.sp);
    EXPECT_EQ(r.pc, s.pc);
    EXPECT_EQ(r.i, s.i);
    EXPECT_EQ(r.r, s.r);
    EXPECT_EQ(r.iff1, s.iff1 != 0);
    EXPECT_EQ(r.iff2, s.iff2 != 0);
    EXPECT_EQ(r.interruptMode, s.im);
    EXPECT_EQ(r.border, s.border);
}

}  // namespace

// libspectrum, which the emulators use, writes both formats; the decoded record holds what it
// wrote. A .SNA has its PC on the stack: the record has it popped, with SP two higher.
TEST(SnapshotRegisters, DecodedFromFilesLibspectrumWrote) {
    const fx::LibspectrumSnapshot s = distinctRegisters();
    for (libspectrum_id_t type : {LIBSPECTRUM_ID_SNAPSHOT_Z80, LIBSPECTRUM_ID_SNAPSHOT_SNA}) {
        SCOPED_TRACE(type == LIBSPECTRUM_ID_SNAPSHOT_SNA ? ".SNA" : ".Z80");
        const Bytes file = fx::writeWithLibspectrum(s, type);
        MemoryImage memory;
        SnapshotReading r = decodeSnapshot(
            file, type == LIBSPECTRUM_ID_SNAPSHOT_SNA ? SnapshotFormat::Sna : SnapshotFormat::Z80, memory);
        ASSERT_EQ(r.outcome, LoadOutcome::Loaded) << r.error;
        // The same expectation serves both formats. In the .SNA the header's SP is C00Eh, with the
        // PC stored at that address, and decoding has to bring it back to C010h.
        expectSameRegisters(r.headers.registers, s);
        EXPECT_EQ(r.headers.registers.pcPopped, type == LIBSPECTRUM_ID_SNAPSHOT_SNA);
        // SP is in RAM here, so the PC could be read from the image.
        EXPECT_FALSE(pcFromRomStack(r.headers.registers));
        if (type == LIBSPECTRUM_ID_SNAPSHOT_Z80) {
            EXPECT_EQ(r.headers.registers.tstates, s.tstates);
        }
    }
}

// And what the program writes, libspectrum reads back, T-states included, in every quarter of
// the frame.
TEST(SnapshotRegisters, Version3HeaderReadByLibspectrum) {
    MemoryImage memory;
    // Starts from a decoded record, so that the registers and the image are known to be ones
    // libspectrum itself wrote.
    SnapshotReading decoded =
        decodeSnapshot(fx::writeWithLibspectrum(distinctRegisters(), LIBSPECTRUM_ID_SNAPSHOT_Z80),
                       SnapshotFormat::Z80, memory);
    ASSERT_EQ(decoded.outcome, LoadOutcome::Loaded);
    // A 48K frame has 69888 T-states, four quarters of 17472, and the header stores the position
    // within a quarter apart from the quarter's number. 17471 and 17472 lie on the two sides of a
    // boundary, 34943 ends the second quarter, 52416 begins the fourth and 69887 is the last of
    // the frame.
    for (std::uint32_t t : {0u, 1u, 17471u, 17472u, 34943u, 52416u, 69887u}) {
        Z80Registers regs = decoded.headers.registers;
        regs.tstates = t;
        fx::LibspectrumSnapshot back;
        ASSERT_TRUE(fx::readWithLibspectrum(encodeZ80Version3(memory, regs), "x.z80", back));
        expectSameRegisters(regs, back);
        EXPECT_EQ(back.tstates, t);
        MemoryImage again;
        SnapshotReading r = decodeSnapshot(encodeZ80Version3(memory, regs), SnapshotFormat::Z80, again);
        // The program's own reader has to return the record it was written from, compared as a
        // whole and not field by field.
        EXPECT_EQ(r.headers.registers, regs);
    }
}

// The loaded snapshot keeps the record, for the assembler export and the machine.
TEST_F(SnapshotFiles, LoadKeepsTheRegisters) {
    fx::Registers regs;
    regs.sp = 0x8000, regs.pc = 0x1234, regs.im = 2, regs.iff = true, regs.border = 3;
    Document doc;
    ASSERT_EQ(load(doc, fx::makeSnaWithPc(sampleMachine(), regs), ".SNA").outcome, LoadOutcome::Loaded);
    // Checked with ASSERT because the lines below dereference it.
    ASSERT_TRUE(doc.snapshot.registers);
    EXPECT_EQ(doc.snapshot.registers->pc, 0x1234);
    // The value after the PC has been popped; the header in the file has 7FFEh.
    EXPECT_EQ(doc.snapshot.registers->sp, 0x8000);
    EXPECT_EQ(doc.snapshot.registers->interruptMode, 2);
    EXPECT_EQ(doc.snapshot.registers->border, 3);
    EXPECT_TRUE(doc.snapshot.registers->iff1 && doc.snapshot.registers->iff2);
}

// A .SNA whose stack pointer lies in the ROM, or at FFFFh with the high byte at 0000h: the
// image cannot give the PC, and the record says so.
TEST(SnapshotRegisters, PcOnAStackInTheRom) {
    // The PC takes two bytes, and one of them outside RAM is enough to lose it. At 3FFFh the low
    // byte is in the ROM although the high byte at 4000h is not; at 4000h and FFFEh both bytes are
    // in RAM.
    struct Case {
        int sp;
        bool inRom;
    } cases[] = {{0x2000, true}, {0x3FFF, true}, {0xFFFF, true}, {0x4000, false}, {0xFFFE, false}};
    for (const Case& c : cases) {
        fx::Memory48 mem{};
        fx::pokeBytes(mem, 0x4000, {0x34, 0x12});
        fx::pokeBytes(mem, 0xFFFE, {0x78, 0x56});
        MemoryImage memory;
        SnapshotReading r = decodeSnapshot(fx::makeSna(mem, c.sp), SnapshotFormat::Sna, memory);
        EXPECT_EQ(pcFromRomStack(r.headers.registers), c.inRom) << std::hex << c.sp;
        // SP is raised by two even when the PC could not be read, and it wraps at 16 bits: FFFEh
        // becomes 0000h and FFFFh becomes 0001h.
        EXPECT_EQ(r.headers.registers.sp, (c.sp + 2) & 0xFFFF);
    }
}
