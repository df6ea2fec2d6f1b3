#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/scratch_dir.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"
#include "screens/multi_compare.h"
#include "fixtures/builders.h"
#include "snapshot/compare.h"
#include "tables/text.h"

using namespace qelt;
namespace fs = std::filesystem;

namespace {

struct MultiCompareTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};
    fx::ScratchDir scratch;
    fs::path dir = scratch.path();
    fs::path previous;

    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(dir);
        app.document.snapshot.snapshotFileName = "A.SNA";
    }
    void TearDown() override { fs::current_path(previous); }
    // A 48K .SNA whose memory is all `fill` but for the given bytes.
    void writeSna(const std::string& name, std::vector<std::pair<int, int>> bytes, int fill = 0) {
        std::vector<char> data(27 + 49152, static_cast<char>(fill));
        for (auto [a, v] : bytes) data[static_cast<std::size_t>(27 + a - 0x4000)] = static_cast<char>(v);
        std::ofstream(name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    void run(const ScriptKeys& keys) {
        backend.push(keys);
        EXPECT_THROW(multiCompareScreen(app), ScriptEnded);
    }
    std::string found(int screenRow) { return con.rowText(screenRow, 74, 77); }
};

TEST_F(MultiCompareTest, TwoFilesAgreeingAddresses) {
    writeSna("A.SNA", {{0x5000, 3}, {0x6000, 3}, {0x7000, 3}});
    writeSna("b.sna", {{0x5000, 2}, {0x7000, 2}, {0x8000, 2}});
    run({"0", "3", key::DOWN, "0", "2", key::F10});
    EXPECT_EQ(con.rowText(2), "│Filename│Data to search for   (Current Mode = HEX)                     │ADDR│↑│");
    EXPECT_EQ(con.rowText(4, 2, 9), "A       ");
    EXPECT_EQ(con.rowText(5, 2, 9), "b       ");
    EXPECT_EQ(found(4), "5000");
    EXPECT_EQ(found(5), "7000");
    EXPECT_EQ(found(6), "    ");
}

// A click on a file's row makes it the row whose term is typed; the wheel moves as the arrows.
TEST_F(MultiCompareTest, ClickAndWheelChooseTheRow) {
    writeSna("A.SNA", {{0x5000, 3}, {0x6000, 3}});
    writeSna("b.sna", {{0x5000, 2}, {0x6000, 3}});
    writeSna("c.sna", {{0x6000, 3}});
    run({key::mouse(MouseAction::Click, 5, 20), "0", "3", key::mouse(MouseAction::WheelUp, 5, 20), "0", "3",
         key::mouse(MouseAction::Click, 6, 40), "0", "3", key::mouse(MouseAction::Click, 20, 40), key::F10});
    EXPECT_EQ(con.rowText(4, 11, 12), "03");
    EXPECT_EQ(con.rowText(5, 11, 12), "03");
    EXPECT_EQ(con.rowText(6, 11, 12), "03");
    EXPECT_EQ(found(4), "6000");
}

TEST_F(MultiCompareTest, OneTermListsEveryPlaceUpToTheLimit) {
    std::vector<std::pair<int, int>> bytes;
    for (int i = 0; i < 150; ++i) bytes.push_back({0x4000 + 7 * i, 0x99});
    writeSna("A.SNA", bytes);
    run({"9", "9", key::F10});
    EXPECT_EQ(found(4), "4000");
    EXPECT_EQ(found(5), "4007");
    EXPECT_EQ(found(24), hex4(0x4000 + 7 * 20));
    // The list grew to the hundred addresses and the scroll bar shows there is more.
    EXPECT_EQ(con.cellAt(24, 79).foreground, 15);
}

// The rows below the last file take no term, but Down and Up move through them, so that
// every found address can be brought into view; the scroll bar follows.
TEST_F(MultiCompareTest, FoundAddressesBelowTheFilesScrollIntoView) {
    std::vector<std::pair<int, int>> bytes;
    for (int i = 0; i < 150; ++i) bytes.push_back({0x4000 + 7 * i, 0x99});
    writeSna("A.SNA", bytes);
    ScriptKeys keys = {"9", "9", key::F10};
    for (int i = 0; i < 104; ++i) keys.push_back(i % 2 ? key::DOWN : key::ENTER);  // four past the end
    keys.push_back("1");  // no term on a row without a file
    run(keys);
    EXPECT_EQ(found(24), hex4(0x4000 + 7 * 99));  // the hundredth address, on the last row
    EXPECT_EQ(found(4), hex4(0x4000 + 7 * 79));
    EXPECT_EQ(con.rowText(24, 11, 72), std::string(62, ' '));
    EXPECT_EQ(con.cellAt(2, 79).foreground, 15);  // more above
    EXPECT_EQ(con.cellAt(24, 79).foreground, 8);  // nothing below
    EXPECT_EQ(con.cellAt(23, 79).background, 7);  // the thumb at the bottom
    EXPECT_EQ(con.cursorRow(), 24);
    EXPECT_EQ(con.cursorColumn(), 74);

    keys = {"9", "9", key::F10};
    for (int i = 0; i < 30; ++i) keys.push_back(key::DOWN);
    for (int i = 0; i < 30; ++i) keys.push_back(key::UP);
    keys.push_back("8");  // back on the file's row, the term is edited again where it was left
    run(keys);
    EXPECT_EQ(found(4), "4000");
    EXPECT_EQ(con.rowText(4, 11, 13), "998");
}

TEST_F(MultiCompareTest, TermAcrossAChunkBorderIsFoundOnce) {
    int at = 0x4000 + 10000 - 2;
    writeSna("A.SNA", {{at, 1}, {at + 1, 2}, {at + 2, 3}, {at + 3, 4}});
    run({"0", "1", " ", "0", "2", " ", "0", "3", " ", "0", "4", key::F10});
    EXPECT_EQ(found(4), hex4(at));
    EXPECT_EQ(found(5), "    ");
}

// Counts the glances at the keyboard during a scan, and presses Esc if there are too many.
struct CountingBackend : ScriptedBackend {
    int glances = 0;
    Key keyDuringWork(const Console&) override { return ++glances > 50 ? key::ESC : key::NONE; }
};

// A first term longer than a 10000-byte chunk is still found, and the scan ends by itself.
TEST_F(MultiCompareTest, TermLongerThanAChunkIsFound) {
    std::vector<std::pair<int, int>> bytes;
    for (int i = 0; i <= 10000; ++i) bytes.push_back({0x5000 + i, 'A'});
    writeSna("A.SNA", bytes);
    CountingBackend counting;
    Console console(counting);
    AppState other(console);
    other.document.snapshot.snapshotFileName = "A.SNA";
    counting.push({key::F5, key::F5});  // ASCII
    counting.type(std::string(10001, 'A'));
    counting.push(key::F10);
    EXPECT_THROW(multiCompareScreen(other), ScriptEnded);
    EXPECT_LE(counting.glances, 50);
    EXPECT_EQ(console.rowText(4, 74, 77), "5000");
    EXPECT_EQ(console.rowText(5, 74, 77), "    ");
}

TEST_F(MultiCompareTest, TenTermsAreRefused) {
    for (int i = 0; i < 10; ++i) writeSna("F" + std::to_string(i) + ".SNA", {});
    ScriptKeys keys;
    for (int i = 0; i < 10; ++i) {
        keys.push_back("1");
        keys.push_back(key::DOWN);
    }
    keys.push_back(key::F10);
    keys.push_back("x");
    run(keys);
    EXPECT_EQ(con.rowText(12, 24, 55), "You may only MultiSearch 9 files");
    backend.push(" ");
    EXPECT_THROW(multiCompareScreen(app), ScriptEnded);
}

TEST_F(MultiCompareTest, BlankTermsTakeNoPartAndModesCycle) {
    writeSna("A.SNA", {{0x9000, 7}});
    writeSna("B.SNA", {});
    run({"7", key::DOWN, " ", " ", key::F10});
    EXPECT_EQ(found(4), "9000");
    run({key::F5, key::F5});
    EXPECT_EQ(con.rowText(2, 48, 61), "ASCII)        ");
    run({key::F5, key::F5, key::F5});
    EXPECT_EQ(con.rowText(2, 48, 61), "HEX)          ");
}

TEST_F(MultiCompareTest, InvalidTermBeepsAndScansNothing) {
    writeSna("A.SNA", {{0x9000, 7}});
    run({"z", key::F10});
    EXPECT_EQ(backend.beeps, 1);
    EXPECT_EQ(found(4), "    ");
}

TEST_F(MultiCompareTest, LongNamesAreShortenedButOpened) {
    writeSna("averyverylongname.sna", {{0x4100, 0x42}});
    run({"4", "2", key::F10});
    EXPECT_EQ(con.rowText(4, 2, 9), "averyve~");
    EXPECT_EQ(found(4), "4100");
}

// Hands out its keys, and removes a file just before it hands out F10.
struct RemovingBackend : ScriptedBackend {
    std::string doomed;
    Key pollKey(const Console& c) override {
        const Key k = ScriptedBackend::pollKey(c);
        if (k == key::F10) fs::remove(doomed);
        return k;
    }
};

TEST_F(MultiCompareTest, AFileThatVanishedIsNamedAndNothingIsScanned) {
    writeSna("A.SNA", {{0x5000, 1}});
    writeSna("B.SNA", {{0x5000, 1}});
    RemovingBackend removing;
    removing.doomed = "B.SNA";
    Console console(removing);
    AppState other(console);
    other.document.snapshot.snapshotFileName = "A.SNA";
    removing.push({"0", "1", key::DOWN, "0", "1", key::F10});
    EXPECT_THROW(multiCompareScreen(other), ScriptEnded);  // waiting on the box
    EXPECT_NE(console.rowText(11).find("Cannot read B.SNA"), std::string::npos) << console.rowText(11);
    EXPECT_EQ(console.rowText(4, 74, 77), "    ");
}

TEST_F(MultiCompareTest, EscStopsTheScan) {
    writeSna("A.SNA", {{0x4000 + 20000, 0x42}});
    run({"4", "2", key::F10, key::ESC});
    EXPECT_EQ(found(4), "    ");
}

TEST_F(MultiCompareTest, Z80FilesOfEveryVersionAreRebuiltPageByPage) {
    app.document.snapshot.snapshotExtension = ".Z80";
    app.document.snapshot.snapshotFileName = "A.Z80";
    fx::Memory48 a{}, b{};
    // A match at the end of page 8 (7FFFh) and one that would cross into page 4.
    fx::poke(a, 0x7FFF, 0x5A);
    fx::poke(b, 0x7FFF, 0x5A);
    fx::poke(a, 0xC123, 0x5A);
    fx::poke(b, 0xC123, 0x5A);
    fx::poke(a, 0x9000, 0x5A);
    fx::writeBytes("A.Z80", fx::makeZ80(a, {.version = 2}));
    fx::writeBytes("B.z80", fx::makeZ80(b, {.version = 3, .compress = false}));
    run({"5", "a", key::DOWN, "5", "A", key::F10});
    // Pages are compared in the order 8000h, C000h, 4000h.
    EXPECT_EQ(found(4), "C123");
    EXPECT_EQ(found(5), "7FFF");
    EXPECT_EQ(found(6), "    ");
}

TEST_F(MultiCompareTest, AnotherMachineLeavesTheScreen) {
    app.document.snapshot.snapshotExtension = ".Z80";
    app.document.snapshot.snapshotFileName = "A.Z80";
    fx::Memory48 a{};
    fx::writeBytes("A.Z80", fx::makeZ80(a, {.version = 3, .hardwareMode = 4}));
    backend.push({"0", "0", key::F10});
    multiCompareScreen(app);  // returns by itself
    EXPECT_EQ(backend.pauses, std::vector<int>{3});
    EXPECT_EQ(con.rowText(2, 1, 5), "│Addr");  // back on the main screen
}

TEST_F(MultiCompareTest, EscLeavesForTheMainScreen) {
    writeSna("A.SNA", {});
    backend.push(key::ESC);
    multiCompareScreen(app);
    EXPECT_EQ(con.rowText(2, 1, 5), "│Addr");
}

}  // namespace

// The scan on bytes, without files or a console.
TEST(MultiCompareScan, SnaFilesOnTheirBytes) {
    using Bytes = std::vector<std::uint8_t>;
    auto sna = [](std::size_t memoryBytes, std::initializer_list<std::pair<int, Bytes>> pokes) {
        Bytes f(27 + memoryBytes, 0);
        for (const auto& [address, bytes] : pokes)
            std::copy(bytes.begin(), bytes.end(), f.begin() + 27 + (address - 0x4000));
        return f;
    };
    const Bytes longTerm(10001, 0x55);
    struct Case {
        const char* name;
        std::vector<Bytes> files, terms;
        std::vector<std::int32_t> found;
    } cases[] = {
        {"both hold theirs",
         {sna(49152, {{0x8000, {1, 2}}, {0x9000, {1, 2}}}), sna(49152, {{0x9000, {7}}})},
         {{1, 2}, {7}},
         {0x9000}},
        {"across a chunk's end",
         {sna(49152, {{0x4000 + 9999, {3, 4}}}), sna(49152, {{0x4000 + 9999, {3, 4}}})},
         {{3, 4}, {3, 4}},
         {0x4000 + 9999}},
        {"past the end of a short file",
         {sna(49152, {{0x5000, {9, 9}}}), sna(0x1001, {{0x5000, {9}}})},
         {{9, 9}, {9, 9}},
         {}},
        {"a term longer than a chunk",
         {sna(49152, {{0x6000, longTerm}}), sna(49152, {{0x6000, {6}}})},
         {longTerm, {6}},
         {0x6000}},
        {"a 128K file read to 48K only",
         {sna(131076, {{0xFFFF, {8, 8}}}), sna(131076, {{0xFFFF, {8, 8}}})},
         {{8, 8}, {8, 8}},
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareSnaFiles(c.files, c.terms, [] { return false; }), c.found) << c.name;
    // Zeros everywhere: the first hundred addresses only, and a stop ends the scan at once.
    const std::vector<Bytes> zeros = {sna(49152, {}), sna(49152, {})};
    const std::vector<Bytes> zeroTerms = {{0}, {0}};
    std::vector<std::int32_t> first100;
    for (int a = 0x4000; a < 0x4000 + 100; ++a) first100.push_back(a);
    EXPECT_EQ(compareSnaFiles(zeros, zeroTerms, [] { return false; }), first100);
    EXPECT_TRUE(compareSnaFiles(zeros, zeroTerms, [] { return true; }).empty());
}

TEST(MultiCompareScan, ImagesPageByPage) {
    std::vector<std::array<std::uint8_t, MEMORY_SIZE>> images(2);
    images[0].fill(0x20);
    images[1].fill(0x20);
    auto poke = [&](int k, int address, std::uint8_t v) {
        images[static_cast<std::size_t>(k)][address - 0x4000] = v;
    };
    for (int address : {0x4100, 0x8100, 0xC100}) poke(0, address, 0xAA), poke(1, address, 0xBB);
    // A term across a page boundary is not found.
    poke(0, 0x7FFF, 0xAA), poke(0, 0x8000, 0xAA), poke(1, 0x7FFF, 0xBB), poke(1, 0x8000, 0xBB);
    EXPECT_EQ(compareImages(images, {{0xAA}, {0xBB}}),
              (std::vector<std::int32_t>{0x8000, 0x8100, 0xC100, 0x4100, 0x7FFF}));
    EXPECT_TRUE(compareImages(images, {{0xAA, 0xAA}, {0xBB, 0xBB}}).empty());
}
