/*
 * Checks how labels, code descriptions and data descriptions become bytes, go to a file and come
 * back. The first tests encode and decode records in memory, the next save and load them in a
 * scratch folder, and the last drives the whole program with scripted keys. Encoding, saving and
 * loading are checked against each other, while a few tests spell out the bytes by hand to pin the
 * format itself. Decoding, loading and saving answer with a message that is empty when there is
 * nothing to report; a message may still come with records kept or a file written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "app/main_loop.h"
#include "fixtures/builders.h"
#include "files/files.h"
#include "fixtures/scratch_dir.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"

using namespace qelt;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A fresh folder for each test, removed afterwards.
struct DescriptionFileTest : ::testing::Test {
    fx::ScratchDir scratch;
    // Members are initialised in the order they are declared, so scratch must stay above dir,
    // which takes its path from it.
    std::string dir = scratch.path();
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const Bytes& data) const {
        // The stream is a temporary: it is closed at the end of the statement, so the bytes are in
        // the file before the test goes on.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    // A missing file and an empty one both read as no bytes; tests that must tell them apart ask
    // whether the file exists.
    Bytes read(const std::string& name) const { return readFile(path(name)).value_or(Bytes{}); }
};

Bytes bytesOf(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// Adds the characters alone; the caller has already put the length byte before them.
void appendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Encoded, these records take 9, 10, 9, 20 and 6 bytes and so begin at 0, 9, 19, 28 and 48. Tests
// below use those offsets, so a change here means changing them too. The labels are not in address
// order, and the last range runs backwards with no text, to show that neither is corrected.
AnnotationTables sampleTables() {
    AnnotationTables t;
    t.addressLabels = {{0xC350, "START"}, {0x0000, "Reset\x82"}};
    t.codeDescriptions = {{0x4000, 0x40FF, "abc"}};
    t.dataDescriptions = {{0x5B00, 0x5BFF, "printer buffer"}, {0xFFFF, 0x0000, ""}};
    return t;
}

}  // namespace

// A label is its kind, one address, a text length and the text; a description has two addresses in
// that place. Addresses are written high byte first, unlike words in Z80 memory.
TEST(DescriptionRecords, ByteLayoutOfEachKind) {
    AnnotationTables t;
    t.addressLabels = {{0xC350, "START"}};
    Bytes label = bytesOf({0x00, 0xC3, 0x50, 0x05});
    appendText(label, "START");
    EXPECT_EQ(encodeDescriptionRecords(t), label);

    t.clear();
    t.codeDescriptions = {{0x4000, 0x40FF, "abc"}};
    Bytes code = bytesOf({0x01, 0x40, 0x00, 0x40, 0xFF, 0x03});
    appendText(code, "abc");
    EXPECT_EQ(encodeDescriptionRecords(t), code);

    t.clear();
    t.dataDescriptions = {{0x4000, 0x40FF, "abc"}};
    Bytes data = code;
    // The two kinds of description differ in the kind byte alone.
    data[0] = 0x02;
    EXPECT_EQ(encodeDescriptionRecords(t), data);
}

TEST(DescriptionRecords, WrittenInKindOrderAndReadBackUnchanged) {
    AnnotationTables t = sampleTables();
    Bytes bytes = encodeDescriptionRecords(t);
    // Each pair is the fixed part, 4 bytes for a label or 6 for a range, plus the length of the
    // text; the last range has no text.
    EXPECT_EQ(bytes.size(), (4u + 5) + (4 + 6) + (6 + 3) + (6 + 14) + 6);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[9], 0x00);
    EXPECT_EQ(bytes[19], 0x01);
    EXPECT_EQ(bytes[28], 0x02);

    AnnotationTables back;
    // Decoding must replace what the tables held: were it to append, the count below would be 3.
    back.addressLabels = {{0x1234, "stale"}};
    EXPECT_EQ(decodeDescriptionRecords(bytes, back), "");
    EXPECT_EQ(back.addressLabels.size(), 2u);
    EXPECT_EQ(back.addressLabels[0].address, 0xC350);
    EXPECT_EQ(back.addressLabels[0].label, "START");
    EXPECT_EQ(back.addressLabels[1].label, "Reset\x82");  // bytes 128-255 kept as they are
    ASSERT_EQ(back.codeDescriptions.size(), 1u);
    EXPECT_EQ(rangeText(back.codeDescriptions[0]), "4000-40FF");
    ASSERT_EQ(back.dataDescriptions.size(), 2u);
    EXPECT_EQ(back.dataDescriptions[0].description, "printer buffer");
    EXPECT_EQ(rangeText(back.dataDescriptions[1]), "FFFF-0000");  // taken without checks
    EXPECT_EQ(back.dataDescriptions[1].description, "");
}

// Control codes in texts written elsewhere are kept as read and written back unchanged.
TEST(DescriptionRecords, ControlCodesAreKeptAsRead) {
    AnnotationTables t;
    // The length is given because the text holds a zero byte, which would otherwise end it after
    // "A".
    t.addressLabels = {{0x8000, std::string("A\0\x01\x1F", 4)}};
    t.codeDescriptions = {{0x8000, 0x8001, "\r\n\t"}};
    const Bytes bytes = encodeDescriptionRecords(t);
    AnnotationTables back;
    EXPECT_EQ(decodeDescriptionRecords(bytes, back), "");
    EXPECT_EQ(back.addressLabels[0].label, std::string("A\0\x01\x1F", 4));
    EXPECT_EQ(encodeDescriptionRecords(back), bytes);
}

TEST(DescriptionRecords, RecordsMayComeInAnyOrderAndUnknownTypesAreData) {
    // Kinds 07 and FF must be read with two addresses, like a description. Taken as labels they
    // would be given the wrong length, and the records behind them would be read from the wrong
    // byte.
    Bytes b = bytesOf({0x07, 0x60, 0x00, 0x60, 0x10, 0x01, 'x'});
    b.insert(b.end(), {0x00, 0x80, 0x00, 0x01, 'L'});
    b.insert(b.end(), {0xFF, 0x12, 0x34, 0x56, 0x78, 0x00});
    b.insert(b.end(), {0x01, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 'c', 'd'});
    AnnotationTables t;
    EXPECT_EQ(decodeDescriptionRecords(b, t), "");
    ASSERT_EQ(t.addressLabels.size(), 1u);
    EXPECT_EQ(t.addressLabels[0].address, 0x8000);
    ASSERT_EQ(t.codeDescriptions.size(), 1u);
    EXPECT_EQ(rangeText(t.codeDescriptions[0]), "ABCD-EF01");
    ASSERT_EQ(t.dataDescriptions.size(), 2u);
    EXPECT_EQ(rangeText(t.dataDescriptions[0]), "6000-6010");
    EXPECT_EQ(rangeText(t.dataDescriptions[1]), "1234-5678");
}

TEST(DescriptionRecords, DataEndingInsideARecordKeepsTheCompleteOnes) {
    Bytes whole = encodeDescriptionRecords(sampleTables());
    // Cut inside the third record (the code description, which starts at byte 19): in its
    // address bytes, at its length byte and inside its text.
    for (std::size_t cut : {20u, 24u, 26u}) {
        AnnotationTables t;
        // A cut at 20 leaves only the kind byte of the third record, 24 leaves all but its length
        // byte, and 26 leaves one of its three letters. The two labels before it are whole each
        // time.
        std::string message = decodeDescriptionRecords(std::span(whole).first(cut), t);
        EXPECT_EQ(message, "It ends inside a record; the complete records before it were kept") << cut;
        EXPECT_EQ(t.addressLabels.size(), 2u) << cut;
        EXPECT_TRUE(t.codeDescriptions.empty()) << cut;
        EXPECT_TRUE(t.dataDescriptions.empty()) << cut;
    }
    AnnotationTables t;
    // A lone kind byte is already a record cut short, not an empty file.
    EXPECT_NE(decodeDescriptionRecords(bytesOf({0x00}), t), "");
    EXPECT_EQ(annotationTotal(t), 0);
    // A length byte that promises more text than the file holds.
    EXPECT_NE(decodeDescriptionRecords(bytesOf({0x00, 0x40, 0x00, 0xFF, 'a', 'b'}), t), "");
    EXPECT_EQ(annotationTotal(t), 0);
}

TEST(DescriptionRecords, MoreThanAHundredOfAKindKeepTheFirstHundred) {
    Bytes b;
    // The low address byte counts the labels from 0, so the hundredth has 99, or 63h, and the last
    // one kept is 4063.
    for (int i = 0; i < 130; ++i) b.insert(b.end(), {0x00, 0x40, static_cast<std::uint8_t>(i), 0x01, 'L'});
    b.insert(b.end(), {0x02, 0x50, 0x00, 0x50, 0x01, 0x01, 'd'});
    AnnotationTables t;
    EXPECT_EQ(decodeDescriptionRecords(b, t), "It holds over 100 labels; only the first 100 were kept");
    ASSERT_EQ(t.addressLabels.size(), 100u);
    EXPECT_EQ(t.addressLabels.back().address, 0x4063);
    EXPECT_EQ(t.dataDescriptions.size(), 1u);  // other kinds after the surplus are still read

    // Now labels and code descriptions are both over the limit, and the message speaks of entries
    // of a kind instead of labels.
    for (int i = 0; i < 101; ++i) b.insert(b.end(), {0x01, 0x50, 0x00, 0x50, 0x01, 0x00});
    EXPECT_EQ(decodeDescriptionRecords(b, t),
              "It holds over 100 entries of a kind; only the first 100 were kept");
    EXPECT_EQ(t.codeDescriptions.size(), 100u);

    // One more kind byte begins a record that never ends. Both troubles must appear in one
    // message, so records past the limit still have to be walked to the end of the data.
    b.push_back(0x01);
    EXPECT_EQ(decodeDescriptionRecords(b, t),
              "Cut short, and over 100 entries of a kind: only the first 100 kept");
}

TEST(DescriptionRecords, TextsOverTheLengthByteAreLeftOutAndNamed) {
    AnnotationTables t;
    // The length is a single byte: 255 characters are the most it can count, and 256 are one too
    // many.
    t.addressLabels = {{0x4000, std::string(255, 'x')}, {0x4001, std::string(256, 'y')}};
    t.codeDescriptions = {{0x4000, 0x4001, std::string(300, 'z')}, {0x4002, 0x4003, "kept"}};
    std::vector<std::string> leftOut;
    // An entry that is too long is left out whole, not shortened, and its name goes into the list:
    // a label by its address, a description by its range.
    Bytes b = encodeDescriptionRecords(t, &leftOut);
    EXPECT_EQ(leftOut, (std::vector<std::string>{"label 4001", "code description 4000-4001"}));
    AnnotationTables back;
    EXPECT_EQ(decodeDescriptionRecords(b, back), "");
    ASSERT_EQ(back.addressLabels.size(), 1u);
    EXPECT_EQ(back.addressLabels[0].label, std::string(255, 'x'));
    ASSERT_EQ(back.codeDescriptions.size(), 1u);
    EXPECT_EQ(back.codeDescriptions[0].description, "kept");
}

TEST_F(DescriptionFileTest, SaveAndLoadRoundTrip) {
    AnnotationTables t = sampleTables();
    EXPECT_EQ(saveDescriptionFile(t, path("GAME.dsc")), "");
    EXPECT_EQ(read("GAME.dsc"), encodeDescriptionRecords(t));
    AnnotationTables back;
    EXPECT_EQ(loadDescriptionFile(back, path("GAME.dsc")), "");
    EXPECT_EQ(buildAnnotationListing(back, 77), buildAnnotationListing(t, 77));
    // The label with byte 82h is also compared as stored, not only through the listing.
    EXPECT_EQ(back.addressLabels[1].label, t.addressLabels[1].label);
}

TEST_F(DescriptionFileTest, NoFileOrAnEmptyFileEmptiesTheTables) {
    AnnotationTables t = sampleTables();
    // No file is not an error, but the tables must still be emptied, or the entries of one
    // snapshot would stay on for the next.
    EXPECT_EQ(loadDescriptionFile(t, path("NONE.dsc")), "");
    EXPECT_EQ(annotationTotal(t), 0);
    write("EMPTY.dsc", {});
    // Filled again, so that the second load has something to clear.
    t = sampleTables();
    EXPECT_EQ(loadDescriptionFile(t, path("EMPTY.dsc")), "");
    EXPECT_EQ(annotationTotal(t), 0);
}

TEST_F(DescriptionFileTest, AFileIsFoundAndReplacedWhateverTheCaseOfItsName) {
    write("game.DSC", encodeDescriptionRecords(sampleTables()));
    AnnotationTables t;
    EXPECT_EQ(loadDescriptionFile(t, path("GAME.dsc")), "");
    EXPECT_EQ(t.addressLabels.size(), 2u);

    AnnotationTables changed;
    changed.addressLabels = {{0x9000, "NEW"}};
    EXPECT_EQ(saveDescriptionFile(changed, path("GAME.dsc")), "");
    // The save goes into the file already there under its own spelling. The check after it needs a
    // file system that tells upper from lower case, since elsewhere GAME.dsc would be found as
    // game.DSC.
    EXPECT_EQ(read("game.DSC"), encodeDescriptionRecords(changed));
    EXPECT_FALSE(std::filesystem::exists(path("GAME.dsc")));
}

TEST_F(DescriptionFileTest, EmptyTablesWriteNothingAndTheOldFileStays) {
    Bytes old = encodeDescriptionRecords(sampleTables());
    write("GAME.dsc", old);
    // An empty message does not prove that a file was written: with nothing to save, the old bytes
    // stay and no new file is made.
    EXPECT_EQ(saveDescriptionFile(AnnotationTables{}, path("GAME.dsc")), "");
    EXPECT_EQ(read("GAME.dsc"), old);
    EXPECT_EQ(saveDescriptionFile(AnnotationTables{}, path("OTHER.dsc")), "");
    EXPECT_FALSE(std::filesystem::exists(path("OTHER.dsc")));
}

TEST_F(DescriptionFileTest, AFailedWriteIsReportedAndTheOldFileStays) {
    Bytes old = encodeDescriptionRecords(sampleTables());
    write("GAME.dsc", old);
    ::chmod(path("GAME.dsc").c_str(), 0444);
    // The folder is still writable, so a new file could be renamed over the read-only one; the
    // save must refuse that as well.
    AnnotationTables changed;
    changed.addressLabels = {{0x9000, "NEW"}};
    EXPECT_NE(saveDescriptionFile(changed, path("GAME.dsc")), "");
    EXPECT_EQ(read("GAME.dsc"), old);
    // The old file is the only entry in the folder, so the failed save left no partial or
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);

    EXPECT_NE(saveDescriptionFile(changed, path("no/such/folder/GAME.dsc")), "");
}

TEST_F(DescriptionFileTest, AnEntryTooLongIsNamedAndTheRestIsSaved) {
    AnnotationTables t;
    t.addressLabels = {{0x4000, "ok"}};
    t.codeDescriptions = {{0x4000, 0x40FF, std::string(256, 'x')}};
    // This message comes with a file that was written, so a caller must not take every message to
    // mean that nothing was saved.
    EXPECT_EQ(saveDescriptionFile(t, path("GAME.dsc")),
              "Saved without code description 4000-40FF: text over 255 characters");
    AnnotationTables back;
    EXPECT_EQ(loadDescriptionFile(back, path("GAME.dsc")), "");
    EXPECT_EQ(back.addressLabels.size(), 1u);
    EXPECT_TRUE(back.codeDescriptions.empty());
}

TEST_F(DescriptionFileTest, ABrokenFileIsReportedWithTheRecordsBeforeTheFault) {
    Bytes b = encodeDescriptionRecords(sampleTables());
    b.resize(b.size() - 1);  // the last record (6 bytes, no text) loses its length byte
    write("GAME.dsc", b);
    AnnotationTables t;
    EXPECT_EQ(loadDescriptionFile(t, path("GAME.dsc")),
              "It ends inside a record; the complete records before it were kept");
    // Two labels, the code description and the first data description; only the fifth entry is
    // lost.
    EXPECT_EQ(annotationTotal(t), 4);
}

// ---------------------------------------------------------------------------------------
// The whole round through the program: key D adds a label, the page and the expanded view
// show it, F2 saves it beside the snapshot, and the next load brings it back.

namespace {

struct ProgramRoundTest : DescriptionFileTest {
    // The console is built on the backend, so the backend must be declared first.
    ScriptedBackend backend;
    Console con{backend};

    // The text on `row` between columns first and last, and whether `word` in it is drawn in
    // colour 15 on 0.
    static bool labelShown(const Console& c, int row, int first, int last, const std::string& word) {
        std::string text = c.rowText(row, first, last);
        auto at = text.find(word);
        if (at == std::string::npos) return false;
        // The place in the text is turned into a screen column: in "CALL MySub" read from column
        // 22 the word is at 5, so the cell looked at is 27. Only the colours of its first letter
        // are checked.
        const int column = first + static_cast<int>(at);
        return c.cellAt(row, column).foreground == 15 && c.cellAt(row, column).background == 0;
    }
};

}  // namespace

TEST_F(ProgramRoundTest, LabelAddedInTheEditorIsShownSavedAndLoadedAgain) {
    fx::Memory48 mem{};
    fx::pokeBytes(mem, 0x4000, {0xCD, 0x00, 0x90});  // CALL 9000h
    // The snapshot goes into the scratch folder, so the description file saved beside it later
    // lands there too.
    write("GAME.SNA", fx::makeSna(mem));

    AppState app(con);
    app.document.snapshot.snapshotFileName = path("GAME.SNA");
    ASSERT_EQ(loadSequence(app), LoadSequenceResult::Loaded);
    EXPECT_EQ(con.rowText(4, 22, 30), "CALL 9000");

    // D opens the editor and A adds an entry; the address and the name are each ended with ENTER,
    // and ESC goes back to the page.
    backend.push(ScriptKeys{"d", "a"});
    backend.type("9000");
    backend.push(key::ENTER);
    backend.type("MySub");
    backend.push({key::ENTER, key::ESC});
    // When the keys run out the backend throws, which leaves the main loop with the screen as last
    // drawn. The state lives in app, so the next call goes on from there.
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(con.rowText(4, 22, 44), "CALL MySub             ");
    EXPECT_TRUE(labelShown(con, 4, 22, 44, "MySub"));
    EXPECT_EQ(con.rowText(22, 48, 68), std::string(21, ' '));  // the editor's keys are gone

    backend.push("e");
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_TRUE(labelShown(con, 4, 18, 79, "MySub"));

    // ESC leaves the expanded view, F2 saves and Alt-X quits, so this time the loop returns by
    // itself instead of running out of keys.
    backend.push({key::ESC, key::F2, key::ALT_X});
    EXPECT_EQ(mainLoop(app), MainLoopEnd::Quit);
    // The address is 90 00 here but 00 90 in the CALL above: the file puts the high byte first.
    Bytes expected = bytesOf({0x00, 0x90, 0x00, 0x05});
    appendText(expected, "MySub");
    EXPECT_EQ(read("GAME.dsc"), expected);

    // A new backend, console and state share nothing with the first run, so the label can only
    // have come from the saved file.
    ScriptedBackend backend2;
    Console con2(backend2);
    AppState again(con2);
    again.document.snapshot.snapshotFileName = path("GAME.SNA");
    ASSERT_EQ(loadSequence(again), LoadSequenceResult::Loaded);
    ASSERT_EQ(again.document.annotations.addressLabels.size(), 1u);
    EXPECT_TRUE(labelShown(con2, 4, 22, 44, "MySub"));
}
