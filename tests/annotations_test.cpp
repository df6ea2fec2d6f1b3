/*
 * Tests the annotation tables, the listing and picker rows built from them, and the editor screen
 * that changes them. The table and row tests call the functions directly on a local
 * AnnotationTables. The editor tests queue keys in the scripted backend, run annotationEditor on
 * the fixture's app, and then read the console cells or the stored annotations. A script that ends
 * inside the editor leaves the screen as it stood, so a test can look at an open form or picker;
 * the next run opens the editor afresh but keeps the annotations.
 */
#include "screens/annotation_editor.h"
#include "annotations/tables.h"

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "screens/main_screen.h"
#include "platform/keys.h"
#include "fixtures/main_screen.h"
#include "fixtures/scripted.h"
#include "annotations/address_labels.h"
#include "tables/text.h"

using namespace qelt;
using Lines = std::vector<std::string>;

// The same range is added over and over, so this also shows that duplicates are accepted. The
// limit counts per table: with the code table full, a label and a data description still go in,
// which makes the total MAX_ANNOTATIONS + 2.
TEST(AnnotationTables, AddingStopsAtTheCapacityOfEachTable) {
    AnnotationTables t;
    for (int i = 0; i < MAX_ANNOTATIONS; ++i)
        ASSERT_TRUE(addAnnotation(t, AnnotationKind::Code, "4000-4001", "c"));
    EXPECT_FALSE(addAnnotation(t, AnnotationKind::Code, "4000-4001", "one too many"));
    EXPECT_EQ(annotationCount(t, AnnotationKind::Code), MAX_ANNOTATIONS);
    EXPECT_TRUE(addAnnotation(t, AnnotationKind::Label, "4000", "L"));
    EXPECT_TRUE(addAnnotation(t, AnnotationKind::Data, "4000-4001", "d"));
    EXPECT_EQ(annotationTotal(t), MAX_ANNOTATIONS + 2);
}

TEST(AnnotationTables, DeletingMovesTheLaterEntriesUp) {
    AnnotationTables t;
    for (const char* name : {"A", "B", "C", "D"}) addAnnotation(t, AnnotationKind::Label, "4000", name);
    // Entries are addressed by their position in the table, not by their address, which is the
    // same for all four here. Removing position 1 takes out B and moves C and D to positions 1 and
    // 2.
    deleteAnnotation(t, AnnotationKind::Label, 1);
    deleteAnnotation(t, AnnotationKind::Label, 7);  // no such entry: nothing happens
    ASSERT_EQ(t.addressLabels.size(), 3u);
    EXPECT_EQ(t.addressLabels[0].label, "A");
    EXPECT_EQ(t.addressLabels[1].label, "C");
    EXPECT_EQ(t.addressLabels[2].label, "D");
}

// Duplicate addresses are allowed in the table, so the lookup has to settle which one counts:
// 0C35h is entered twice and the earlier entry wins. Lookups by name ignore case but need the
// whole name.
TEST(AnnotationTables, LookupsTakeTheFirstMatchingEntry) {
    AnnotationTables t;
    // A short table and a long one (more entries after these four) are looked up alike.
    for (int more : {0, 40}) {
        t.addressLabels = {{0x0C35, "first"}, {0x8000, "Main"}, {0x0C35, "second"}, {0x1C35, "other"}};
        for (int i = 0; i < more; ++i) t.addressLabels.push_back({0x9000 + i, "more"});
        // The lookup object is built after the table has been filled, and anew for both sizes, 4
        // entries and 44.
        const AddressLabels labels(t);
        ASSERT_NE(labels.find(0x0C35), nullptr);
        EXPECT_EQ(*labels.find(0x0C35), "first");
        ASSERT_NE(labels.find(0x1C35), nullptr);
        EXPECT_EQ(*labels.find(0x1C35), "other");  // the same address modulo 4096 is another one
        // Addresses without a label: near neighbours of 0C35h, one that differs from it in the top
        // digit alone, and the values just outside the 16-bit range on both sides.
        for (std::int32_t a : {0x0C36, 0x0C37, 0x0C30, 0x4C35, -1, 0x10000})
            EXPECT_EQ(labels.find(a), nullptr) << a << " of " << t.addressLabels.size();
        // The first address past the added run. With 40 more entries the run is 9000h-9027h, so
        // 9028h must be missing; with none, 9000h itself must be.
        EXPECT_EQ(labels.find(0x9000 + more), nullptr);
        if (more > 0) {
            ASSERT_NE(labels.find(0x9000 + more - 1), nullptr);
            EXPECT_EQ(*labels.find(0x9000 + more - 1), "more");
        }
    }
    ASSERT_NE(labelNamed(t, "MAIN"), nullptr);
    EXPECT_EQ(labelNamed(t, "mAiN")->address, 0x8000);
    EXPECT_EQ(labelNamed(t, "Mai"), nullptr);
}

// Control codes in texts read from elsewhere show as '?' in the listing and the picker; the
// tables keep them as read.
TEST(AnnotationTables, ControlCodesAreShownAsStandIns) {
    AnnotationTables t;
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x01B"
    // would be read as one character rather than as 01h and the letter B.
    t.addressLabels = {{0x8000,
                        "A\x01"
                        "B"}};
    // The length is given because the text holds a zero byte, at which a construction from a plain
    // C string would stop after "c".
    t.codeDescriptions = {{0x8000, 0x8001, std::string("c\0d", 3)}};
    t.dataDescriptions = {{0x9000, 0x9001, "\x1F"}};
    EXPECT_EQ(buildAnnotationListing(t, 77),
              (std::vector<std::string>{"Address Labels:", "", "  8000  A?B", "", "Code Labels:", "",
                                        "  8000-8001  c?d", "", "Data Labels:", "", "  9000-9001  ?"}));
    EXPECT_EQ(
        buildPickerRows(t, nullptr),
        (std::vector<std::string>{"Label: 8000       A?B", "Code : 8000-8001  c?d", "Data : 9000-9001  ?"}));
    EXPECT_EQ(t.addressLabels[0].label,
              "A\x01"
              "B");
}

// One to four hex digits are accepted and come back in upper case, filled with zeros to four.
// Blanks are not trimmed, so a leading one is refused just like one in the middle.
TEST(AnnotationTables, LabelAddressForms) {
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"c35", "0C35"},   {"0c35", "0C35"},  {"FFFF", "FFFF"},  {"0", "0000"}, {"ab", "00AB"},
        {"12G4", nullptr}, {" c35", nullptr}, {"c 35", nullptr}, {"", nullptr}, {"12345", nullptr},
    };
    for (const auto& c : cases) {
        auto got = normaliseLabelAddress(c.typed);
        if (c.stored) {
            ASSERT_TRUE(got.has_value()) << c.typed;
            EXPECT_EQ(*got, c.stored);
        } else {
            EXPECT_FALSE(got.has_value()) << c.typed;
        }
    }
}

// Unlike a single label address, a range gets no zero filling: both ends need exactly four hex
// digits with a hyphen between them. The end may equal the start, which describes one byte, but
// may not lie below it.
TEST(AnnotationTables, RangeForms) {
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"4000-4000", "4000-4000"}, {"4000-40ff", "4000-40FF"}, {"0000-FFFF", "0000-FFFF"},
        {"4000-3FFF", nullptr},     {"4000 5000", nullptr},     {"400-5000", nullptr},
        {"4000-500", nullptr},      {"40G0-5000", nullptr},     {"4000-50G0", nullptr},
        {"4000-50000", nullptr},    {"4000+5000", nullptr},     {"", nullptr},
    };
    for (const auto& c : cases) {
        auto got = normaliseDescriptionRange(c.typed);
        if (c.stored) {
            ASSERT_TRUE(got.has_value()) << c.typed;
            EXPECT_EQ(*got, c.stored);
        } else {
            EXPECT_FALSE(got.has_value()) << c.typed;
        }
    }
}

TEST(AnnotationListing, SectionsAppearOnlyForTablesWithEntries) {
    AnnotationTables t;
    EXPECT_TRUE(buildAnnotationListing(t, 40).empty());

    t.dataDescriptions = {{0x5B00, 0x5BFF, "buffer"}};
    // The blank line ahead of a "Code Labels:" or "Data Labels:" heading is there even when no
    // section comes before it, so a listing without address labels starts with an empty line.
    EXPECT_EQ(buildAnnotationListing(t, 40), (Lines{"", "Data Labels:", "", "  5B00-5BFF  buffer"}));

    t.codeDescriptions = {{0x4000, 0x40FF, "code"}};
    t.addressLabels = {{0xC350, "START"}, {0x0000, ""}};
    // An empty label still gets its line, with the two blanks that would separate it from its
    // text.
    EXPECT_EQ(buildAnnotationListing(t, 40),
              (Lines{"Address Labels:", "", "  C350  START", "  0000  ", "", "Code Labels:", "",
                     "  4000-40FF  code", "", "Data Labels:", "", "  5B00-5BFF  buffer"}));

    t.addressLabels.clear();
    t.dataDescriptions.clear();
    EXPECT_EQ(buildAnnotationListing(t, 40), (Lines{"", "Code Labels:", "", "  4000-40FF  code"}));
}

TEST(AnnotationListing, LongEntriesWrapBehindEightBlanks) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += static_cast<char>('a' + i % 26);
    AnnotationTables t;
    t.codeDescriptions = {{0x4000, 0x40FF, text}};
    Lines lines = buildAnnotationListing(t, 40);
    // Three heading lines come before the entry. At width 40 the 13 characters of "  4000-40FF  "
    // leave 27 for the text, and the eight blanks of a continuation line leave 32. Of the 70
    // characters 27 + 32 = 59 are then used, so the last line holds 11 behind its blanks, 19 in
    // total.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "  4000-40FF  " + text.substr(0, 27));
    EXPECT_EQ(lines[4], "        " + text.substr(27, 32));
    EXPECT_EQ(lines[5], "        " + text.substr(59));
    EXPECT_EQ(lines[5].size(), 19u);

    // At width 77 a line of exactly 77 characters stays whole.
    t.codeDescriptions[0].description = std::string(64, 'x');
    EXPECT_EQ(buildAnnotationListing(t, 77).size(), 4u);
    t.codeDescriptions[0].description += "y";
    Lines wide = buildAnnotationListing(t, 77);
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(wide[4], "        y");

    // A label read from a file may be long; it wraps the same way.
    t.clear();
    t.addressLabels = {{0x4000, std::string(40, 'L')}};
    // The address part of a label, "  4000  ", is eight characters wide, the same as the
    // continuation blanks, so both lines have room for 32: the 40 letters split into 32 and 8.
    EXPECT_EQ(buildAnnotationListing(t, 40), (Lines{"Address Labels:", "", "  4000  " + std::string(32, 'L'),
                                                    "        " + std::string(8, 'L')}));
}

// Kind and address fill 18 characters in each form, "Code : 4000-40FF  " as well as the shorter
// label address with more blanks behind it. Text beyond 57 characters is cut, not wrapped, so an
// entry stays on one row.
TEST(AnnotationPicker, RowsPutEveryTextAtTheNineteenthCharacter) {
    AnnotationTables t;
    t.addressLabels = {{0xC350, "START"}, {0x8000, std::string(60, 'L')}};
    t.codeDescriptions = {{0x4000, 0x40FF, std::string(57, 'c') + "cut"}};
    t.dataDescriptions = {{0x5B00, 0x5BFF, "buffer"}};
    std::vector<PickerEntry> entries;
    Lines rows = buildPickerRows(t, &entries);
    EXPECT_EQ(rows, (Lines{"Label: C350       START", "Label: 8000       " + std::string(57, 'L'),
                           "Code : 4000-40FF  " + std::string(57, 'c'), "Data : 5B00-5BFF  buffer"}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].kind, AnnotationKind::Label);
    // The index counts within the entry's own table, not down the picker: the second label has
    // index 1, and the code description on the row below starts again at 0. Together with the kind
    // it is what deleteAnnotation takes.
    EXPECT_EQ(entries[1].index, 1);
    EXPECT_EQ(entries[2].kind, AnnotationKind::Code);
    EXPECT_EQ(entries[2].index, 0);
    EXPECT_EQ(entries[3].kind, AnnotationKind::Data);
    EXPECT_EQ(entries[3].index, 0);
}

// ---------------------------------------------------------------------------------------
// The editor screen, driven by scripted keys.

namespace {

// Sets up the main screen with its frame drawn, as the editor finds it when opened, and gives the
// tests short forms for queuing keys and reading cells. Keys have to be queued before run(), which
// plays them.
struct EditorTest : MainScreenFixture {
    void SetUp() override {
        MainScreenFixture::SetUp();
        drawMainFrame(app);
    }
    void type(const std::string& text) { backend.type(text); }
    void keys(const ScriptKeys& k) { backend.push(k); }
    // Runs the editor until Esc (true) or until the script runs out inside it (false).
    bool run() {
        // The scripted backend throws ScriptEnded when the editor asks for a key and none is left.
        // Catching it here turns "still waiting for input" into false, so a test can tell that
        // from a proper exit with Esc.
        try {
            annotationEditor(app);
            return true;
        } catch (const ScriptEnded&) {
            return false;
        }
    }
    // Columns 2 to 42 are the 41 cells between the frame's left edge and the scroll bar's border.
    std::string overviewRow(int row) const { return con.rowText(row, 2, 42); }
    void expectColour(int row, int column, int fg, int bg) const {
        EXPECT_EQ(con.cellAt(row, column).foreground, fg) << row << "," << column;
        EXPECT_EQ(con.cellAt(row, column).background, bg) << row << "," << column;
    }
    // `s` must not be longer than `n`: the difference is unsigned and would wrap to a huge count.
    // The length is in bytes, so this fits texts in which one byte is one cell.
    static std::string padded(const std::string& s, std::size_t n) {
        return s + std::string(n - s.size(), ' ');
    }
    // Labels L0, L1 and so on at 8000h, 8001h and on, so a row's address and name both tell which
    // entry it shows.
    void addLabels(int n) {
        for (int i = 0; i < n; ++i)
            addAnnotation(app.document.annotations, AnnotationKind::Label, hex4(0x8000 + i),
                          "L" + std::to_string(i));
    }
    std::vector<std::string> labelNames() const {
        std::vector<std::string> names;
        for (const auto& e : app.document.annotations.addressLabels) names.push_back(e.label);
        return names;
    }
};

using key::ENTER;
using key::ESC;

}  // namespace

TEST_F(EditorTest, EntryScreenFrameKeysAndEmptyOverview) {
    // No keys are queued, so the editor draws itself and stops at its first request for one.
    EXPECT_FALSE(run());
    EXPECT_EQ(con.rowText(1, 1, 45), "┌─────────────────────────────────────────┬─┬");
    for (int r = 2; r <= 24; ++r) EXPECT_EQ(con.rowText(r, 1, 43), "│" + std::string(41, ' ') + "│") << r;
    EXPECT_EQ(con.rowText(2, 45, 45), "│");
    EXPECT_EQ(con.rowText(25, 1, 45), "└─────────────────────────────────────────┴─┴");
    // The whole rows of the panel: nothing of the main screen's help is left beside the keys.
    EXPECT_EQ(con.rowText(21, 46, 79), padded("  A : Add Address Label", 34));
    EXPECT_EQ(con.rowText(22, 46, 79), padded("  C : Add Code Description", 34));
    EXPECT_EQ(con.rowText(23, 46, 79), padded("  D : Add Data Description", 34));
    EXPECT_EQ(con.rowText(24, 46, 79), padded("  Del : Delete    E : Edit", 34));
    // Column 48 holds the A of the first key line and column 71 the last letter of "Edit", so key
    // letters and descriptions are both checked for colour 11.
    expectColour(21, 48, 11, 0);
    expectColour(24, 71, 11, 0);
    // The main screen's help panel stays beside the frame.
    EXPECT_EQ(con.rowText(4, 46, 79), "D : View/Edit descriptions        ");
    // One empty line: the thumb fills the bar, both arrows are dark.
    EXPECT_EQ(con.readCell(2, 44), 0x18);
    expectColour(2, 44, 8, 0);
    expectColour(24, 44, 8, 0);
    for (int r = 3; r <= 23; ++r) expectColour(r, 44, 0, 7);
    expectColour(10, 2, 7, 0);
}

TEST_F(EditorTest, EscLeavesTheScreenAndItsSavedCopyAsFound) {
    addLabels(2);
    Console before = con;  // the whole model, cells and cursor
    // This copy is saved before the editor runs. Restoring it at the end shows whether the
    // editor's own save for the form has replaced it.
    con.saveScreen();
    // Add a label (the editor saves the screen itself for the form), then leave.
    keys({"a"});
    type("9000");
    keys({ENTER});
    type("X");
    keys({ENTER, ESC});
    ASSERT_TRUE(run());
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(con.rowText(r), before.rowText(r)) << r;
    // rowText compares characters alone; this compares a whole cell, colours included.
    EXPECT_EQ(con.cellAt(4, 46), before.cellAt(4, 46));
    con.restoreScreen();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(con.rowText(r), before.rowText(r)) << r;
    EXPECT_EQ(con.cursorVisible(), before.cursorVisible());
    // Two labels from the start and the one typed in: the form did its work, so the comparisons
    // above were made after a real change to the annotations.
    EXPECT_EQ(app.document.annotations.addressLabels.size(), 3u);
}

TEST_F(EditorTest, AddressLabelFormAndAdding) {
    // This run ends with the form open, so that its frame can be read. Nothing is stored from it:
    // the second run, which fills the form in, ends with a single label.
    keys({"A"});
    EXPECT_FALSE(run());
    EXPECT_EQ(con.rowText(18, 1, 1), "┌");
    EXPECT_EQ(con.rowText(18, 80, 80), "┐");
    EXPECT_EQ(con.rowText(25, 1, 1), "└");
    EXPECT_EQ(con.rowText(25, 80, 80), "┘");
    EXPECT_EQ(con.rowText(19, 13, 18), "┌────┐");
    EXPECT_EQ(con.rowText(20, 3, 18), "Address : │    │");
    EXPECT_EQ(con.rowText(21, 13, 18), "└────┘");
    EXPECT_EQ(con.rowText(22, 13, 24), "┌──────────┐");
    EXPECT_EQ(con.rowText(23, 3, 24), "Label   : │          │");
    EXPECT_EQ(con.rowText(24, 13, 24), "└──────────┘");

    keys({"a"});
    type("c35");
    keys({ENTER});
    type("START");
    keys({ENTER, ESC});
    ASSERT_TRUE(run());
    ASSERT_EQ(app.document.annotations.addressLabels.size(), 1u);
    EXPECT_EQ(app.document.annotations.addressLabels[0].address, 0x0C35);
    EXPECT_EQ(app.document.annotations.addressLabels[0].label, "START");
}

TEST_F(EditorTest, AddedEntryShowsInTheOverview) {
    keys({"a"});
    type("c35");
    keys({ENTER});
    type("START");
    keys({ENTER});
    EXPECT_FALSE(run());
    // The listing starts on row 2, directly below the frame's top edge: the heading, a blank line,
    // then the first entry on row 4. The address typed as "c35" is shown in its stored form.
    EXPECT_EQ(overviewRow(2), padded("Address Labels:", 41));
    EXPECT_EQ(overviewRow(3), std::string(41, ' '));
    EXPECT_EQ(overviewRow(4), padded("  0C35  START", 41));
    // The form is gone: the frame and the key help are back.
    EXPECT_EQ(con.rowText(20, 1, 1), "│");
    // The form spans rows 18 to 25 over the full width, so this text can be read again after the
    // form has been taken off the screen.
    EXPECT_EQ(con.rowText(21, 48, 68), "A : Add Address Label");
}

// The address is checked when the form is complete, not when its field is left: the label is typed
// after the bad address, and the one beep leads back to a form that still holds both texts.
TEST_F(EditorTest, MalformedAddressBeepsAndTheFormAsksAgainWithTheTexts) {
    keys({"A"});
    type("12g4");
    keys({ENTER});
    type("LBL");
    keys({ENTER});
    EXPECT_FALSE(run());
    EXPECT_EQ(backend.beeps, 1);
    EXPECT_EQ(con.rowText(20, 14, 17), "12G4");  // offered again, upper case
    EXPECT_EQ(con.rowText(23, 14, 16), "LBL");
    EXPECT_TRUE(app.document.annotations.addressLabels.empty());

    // Typing over the address and keeping the label.
    backend.beeps = 0;
    keys({"A"});
    type("12g4");
    keys({ENTER});
    type("LBL");
    keys({ENTER});
    // The first character typed replaces the offered address. The first Enter then ends that
    // field, the second accepts LBL as it stands, and Esc leaves the editor. The beep count stays
    // at 1, so the second attempt was accepted silently.
    type("0c35");
    keys({ENTER, ENTER, ESC});
    ASSERT_TRUE(run());
    EXPECT_EQ(backend.beeps, 1);
    ASSERT_EQ(app.document.annotations.addressLabels.size(), 1u);
    EXPECT_EQ(app.document.annotations.addressLabels[0].address, 0x0C35);
    EXPECT_EQ(app.document.annotations.addressLabels[0].label, "LBL");
}

TEST_F(EditorTest, LabelFieldTakesTenCharactersAndEmptyFieldsCancel) {
    keys({"A"});
    type("4000");
    keys({ENTER});
    type("ABCDEFGHIJK");
    keys({ENTER});
    // An empty address, then an empty label, cancel the form.
    keys({"A", ENTER, "A"});
    type("5000");
    keys({ENTER, ENTER, ESC});
    ASSERT_TRUE(run());
    ASSERT_EQ(app.document.annotations.addressLabels.size(), 1u);
    // The eleventh character, K, is dropped without a beep.
    EXPECT_EQ(app.document.annotations.addressLabels[0].label, "ABCDEFGHIJ");
    EXPECT_EQ(backend.beeps, 0);
}

// The capacity is tested as soon as the key is pressed, so nobody fills in a form whose entry
// cannot be stored. Row 18 would show the form's corner in column 1; the frame's edge there proves
// that it did not open.
TEST_F(EditorTest, AFullTableRefusesAdditionBeforeTheForm) {
    addLabels(MAX_ANNOTATIONS);
    keys({"A"});
    EXPECT_FALSE(run());
    EXPECT_EQ(backend.beeps, 1);
    EXPECT_EQ(con.rowText(18, 1, 1), "│");  // no form
    EXPECT_EQ(app.document.annotations.addressLabels.size(), 100u);
    // The other tables still take entries.
    keys({"c"});
    type("4000-4000");
    keys({ENTER});
    type("x");
    keys({ENTER, ESC});
    ASSERT_TRUE(run());
    EXPECT_EQ(app.document.annotations.codeDescriptions.size(), 1u);
}

TEST_F(EditorTest, DescriptionFormsAndTheWrappedOverview) {
    keys({"C"});
    EXPECT_FALSE(run());
    EXPECT_EQ(con.rowText(20, 3, 56), "Address Range : │         │ for Code block description");
    EXPECT_EQ(con.rowText(19, 19, 29), "┌─────────┐");
    EXPECT_EQ(
        con.rowText(22, 19, 79), "┌" + [] {
            std::string s;
            for (int i = 0; i < 59; ++i) s += "─";
            return s;
        }() + "┐");
    EXPECT_EQ(con.rowText(23, 3, 19), "Description   : │");
    EXPECT_EQ(con.rowText(23, 79, 79), "│");
    keys({"d"});
    EXPECT_FALSE(run());
    EXPECT_EQ(con.rowText(20, 31, 56), "for Data block description");

    std::string text;
    for (int i = 0; i < 70; ++i) text += static_cast<char>('a' + i % 26);
    keys({"c"});
    type("4000-40ff");
    keys({ENTER});
    type(text);
    keys({ENTER});
    EXPECT_FALSE(run());
    ASSERT_EQ(app.document.annotations.codeDescriptions.size(), 1u);
    EXPECT_EQ(rangeText(app.document.annotations.codeDescriptions[0]), "4000-40FF");
    EXPECT_EQ(app.document.annotations.codeDescriptions[0].description, text);
    // With no address labels the listing begins with its blank line, which puts the heading on row
    // 3 and the entry on row 5. Lines are wrapped at 40 characters in an area of 41 cells, hence
    // the one blank behind the two full lines below.
    EXPECT_EQ(overviewRow(2), std::string(41, ' '));
    EXPECT_EQ(overviewRow(3), padded("Code Labels:", 41));
    EXPECT_EQ(overviewRow(5), "  4000-40FF  " + text.substr(0, 27) + " ");
    EXPECT_EQ(overviewRow(6), "        " + text.substr(27, 32) + " ");
    EXPECT_EQ(overviewRow(7), padded("        " + text.substr(59), 41));
}

// The count of beeps is reset for each range, so that every one is shown to be refused exactly
// once.
TEST_F(EditorTest, MalformedRangesBeepAndAddNothing) {
    for (const char* range : {"4000-3FFF", "4000 5000", "400-5000", "4000-500", "40g0-5000"}) {
        backend.beeps = 0;
        keys({"D"});
        type(range);
        keys({ENTER});
        type("text");
        // The first Enter submits the form and gets the beep. Esc inside the range field empties
        // it instead of closing the form, the next Enter cancels because the field is empty, and
        // the last Esc leaves the editor.
        keys({ENTER, ESC, ENTER, ESC});  // refused; the range field emptied cancels
        ASSERT_TRUE(run()) << range;
        EXPECT_EQ(backend.beeps, 1) << range;
        EXPECT_TRUE(app.document.annotations.dataDescriptions.empty()) << range;
    }
    keys({"D"});
    type("4000-4000");
    keys({ENTER});
    type("one byte");
    keys({ENTER, ESC});
    ASSERT_TRUE(run());
    EXPECT_EQ(app.document.annotations.dataDescriptions.size(), 1u);
}

TEST_F(EditorTest, DescriptionFieldStopsAtTheLongestStorableText) {
    keys({"C"});
    type("4000-4001");
    keys({ENTER});
    type(std::string(300, 'x'));
    keys({ENTER, ESC});
    ASSERT_TRUE(run());
    ASSERT_EQ(app.document.annotations.codeDescriptions.size(), 1u);
    // The field shows 59 cells but takes 255 characters; the other 45 of the 300 typed are dropped
    // and the entry is still stored.
    EXPECT_EQ(app.document.annotations.codeDescriptions[0].description, std::string(255, 'x'));
}

TEST_F(EditorTest, PickerRowsAndDeleteConfirmation) {
    app.document.annotations.addressLabels = {{0xC350, "START"}};
    app.document.annotations.codeDescriptions = {{0x4000, 0x40FF, std::string(57, 'c') + "cut"}};
    keys({key::DEL});
    EXPECT_FALSE(run());
    // A picker row fills columns 2 to 77, 76 cells. The first row starts out selected, which shows
    // as black on light grey, the reverse of the other rows.
    EXPECT_EQ(con.rowText(2, 2, 77), padded("Label: C350       START", 76));
    expectColour(2, 2, 0, 7);
    EXPECT_EQ(con.rowText(3, 2, 77), padded("Code : 4000-40FF  " + std::string(57, 'c'), 76));
    expectColour(3, 2, 7, 0);

    keys({key::DEL, key::DOWN, ENTER});
    EXPECT_FALSE(run());
    EXPECT_EQ(
        con.rowText(10, 25, 55), "╔" + [] {
            std::string s;
            for (int i = 0; i < 29; ++i) s += "═";
            return s;
        }() + "╗");
    expectColour(10, 25, 12, 4);
    EXPECT_EQ(con.rowText(12, 31, 48), "Delete this item ?");
    expectColour(12, 31, 14, 4);
    EXPECT_EQ(con.rowText(14, 31, 48), "Press Y to confirm");
    expectColour(14, 31, 15, 4);
    EXPECT_EQ(con.rowText(16, 25, 25), "╚");

    // Any key but Y keeps the entry; y deletes it.
    keys({key::DEL, key::DOWN, ENTER, "n", key::DOWN, ENTER, "y", ESC, ESC});
    ASSERT_TRUE(run());
    EXPECT_EQ(app.document.annotations.addressLabels.size(), 1u);
    EXPECT_TRUE(app.document.annotations.codeDescriptions.empty());
}

// The four labels share one address, so the names alone tell which of them were removed.
TEST_F(EditorTest, DeletingTwoLabelsInARowRemovesExactlyTheChosenOnes) {
    for (const char* name : {"A", "B", "C", "D"})
        addAnnotation(app.document.annotations, AnnotationKind::Label, "4000", name);
    addAnnotation(app.document.annotations, AnnotationKind::Data, "5000-5001", "data");
    // B (row 2), then D (row 3 of the shortened picker), then Esc.
    keys({key::BACKSPACE, key::DOWN, ENTER, "Y", key::DOWN, key::DOWN, ENTER, "y", ESC});
    EXPECT_FALSE(run());
    EXPECT_EQ(labelNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(app.document.annotations.dataDescriptions.size(), 1u);
    // Back on the editor screen with the new overview and the rows below it blank.
    EXPECT_EQ(overviewRow(2), padded("Address Labels:", 41));
    EXPECT_EQ(overviewRow(4), padded("  4000  A", 41));
    EXPECT_EQ(overviewRow(5), padded("  4000  C", 41));
    EXPECT_EQ(overviewRow(9), padded("  5000-5001  data", 41));
    // Before the deletions the listing reached down to row 11. It now ends on row 9, so the two
    // rows below must have been cleared, not just left undrawn.
    for (int r = 10; r <= 24; ++r) EXPECT_EQ(overviewRow(r), std::string(41, ' ')) << r;
}

TEST_F(EditorTest, AfterTheLastEntryIsDeletedTheOverviewIsBlank) {
    addLabels(1);
    keys({key::DEL, ENTER, "y"});
    EXPECT_FALSE(run());  // the empty picker closes by itself
    EXPECT_TRUE(app.document.annotations.addressLabels.empty());
    for (int r = 2; r <= 24; ++r) EXPECT_EQ(overviewRow(r), std::string(41, ' ')) << r;
    EXPECT_EQ(con.rowText(21, 48, 68), "A : Add Address Label");
    // Del and E do nothing now.
    keys({key::DEL, "e"});
    EXPECT_FALSE(run());
    EXPECT_EQ(con.rowText(1, 1, 45), "┌─────────────────────────────────────────┬─┬");
}

TEST_F(EditorTest, EditingReplacesTheTextsInPlace) {
    app.document.annotations.addressLabels = {{0xC350, "START"}, {0x8000, "MAIN"}};
    app.document.annotations.dataDescriptions = {{0x5B00, 0x5BFF, "the printer buffer area of the machine"}};
    // Stops in the form opened from the second picker row, to show that it starts with the stored
    // texts; leaving it that way changes nothing.
    keys({"E", key::DOWN, ENTER});
    EXPECT_FALSE(run());
    EXPECT_EQ(con.rowText(20, 14, 17), "8000");
    EXPECT_EQ(con.rowText(23, 14, 17), "MAIN");

    // Enter keeps the address, and Esc empties the label field so that "Entry" replaces MAIN.
    // After the form the picker is open again, which is why End and Enter further down choose the
    // data description without another "E".
    keys({"E", key::DOWN, ENTER, ENTER, ESC});
    type("Entry");
    keys({ENTER});
    // The data description: its first 24 characters are shown before the fields are edited.
    keys({key::END, ENTER});
    EXPECT_FALSE(run());
    EXPECT_EQ(con.rowText(20, 20, 28), "5B00-5BFF");
    EXPECT_EQ(con.rowText(23, 20, 78), padded("the printer buffer area ", 59));

    // Typing replaces the offered range and the second Enter keeps the description. That one is
    // stored with all its 38 characters, although the form showed just 24 of them.
    keys({"E", key::END, ENTER});
    type("5b00-5b1f");
    keys({ENTER, ENTER, ESC, ESC});
    ASSERT_TRUE(run());
    EXPECT_EQ(labelNames(), (std::vector<std::string>{"START", "Entry"}));
    EXPECT_EQ(app.document.annotations.addressLabels[1].address, 0x8000);
    ASSERT_EQ(app.document.annotations.dataDescriptions.size(), 1u);
    EXPECT_EQ(rangeText(app.document.annotations.dataDescriptions[0]), "5B00-5B1F");
    EXPECT_EQ(app.document.annotations.dataDescriptions[0].description,
              "the printer buffer area of the machine");
}

TEST_F(EditorTest, OverviewScrolls) {
    // A heading, a blank line and 30 labels make 32 lines, of which rows 2 to 24 show 23.
    addLabels(30);  // 32 lines
    keys({key::DOWN});
    EXPECT_FALSE(run());
    EXPECT_EQ(overviewRow(2), std::string(41, ' '));
    EXPECT_EQ(overviewRow(3), padded("  8000  L0", 41));
    // Scrolled down by one line there is more text both above and below, so both arrows are
    // bright.
    expectColour(2, 44, 15, 0);
    expectColour(24, 44, 15, 0);

    // The furthest scroll position is 32 - 23 = 9, which puts L7 on row 2. Down at the end and Up
    // at the start change nothing, the page keys stop at the same limits, and a key with no
    // meaning here leaves the position as it is.
    struct Step {
        ScriptKey key;
        std::string firstRow;  // the overview line on row 2
    } steps[] = {
        {key::END, "  8007  L7"},       {key::DOWN, "  8007  L7"}, {key::PGUP, "Address Labels:"},
        {key::UP, "Address Labels:"},   {key::PGDN, "  8007  L7"}, {key::UP, "  8006  L6"},
        {key::HOME, "Address Labels:"}, {"x", "Address Labels:"},
    };
    // Each run opens the editor afresh, so it replays the keys so far.
    ScriptKeys sofar;
    for (const auto& s : steps) {
        sofar.push_back(s.key);
        keys(sofar);
        EXPECT_FALSE(run());
        EXPECT_EQ(overviewRow(2), padded(s.firstRow, 41)) << sofar.size();
    }
    keys({key::END});
    EXPECT_FALSE(run());
    EXPECT_EQ(overviewRow(24), padded("  801D  L29", 41));
    expectColour(24, 44, 8, 0);
    expectColour(2, 44, 15, 0);
}

TEST_F(EditorTest, TextsKeepTheirBytes) {
    app.document.annotations.addressLabels = {{0x4000, "Caf\x82"}};
    app.document.annotations.codeDescriptions = {{0x4000, 0x4001, "\xE1\xE2 \xB0"}};
    EXPECT_FALSE(run());
    // The blanks are counted by hand because é is one cell but two bytes in the UTF-8 that rowText
    // returns: 12 cells of text and 29 blanks make 41, where padded() would add one too few.
    EXPECT_EQ(overviewRow(4), "  4000  Café" + std::string(29, ' '));
    EXPECT_EQ(con.readCell(4, 13), 0x82);
    // The code entry is on row 8, after the label's section and its own heading, and its text
    // starts behind 13 characters of address, in column 15. readCell gives the byte itself,
    // without the conversion to UTF-8.
    EXPECT_EQ(con.readCell(8, 15), 0xE1);

    // Typed ones too: the terminal hands an accented letter over as its code page 437 byte.
    keys({"a"});
    type("8000");
    keys({ENTER});
    type("Ni\xA4o");
    keys({ENTER, "d"});
    type("9000-9001");
    keys({ENTER});
    type("\x9C 5");
    keys({ENTER, ESC});
    ASSERT_TRUE(run());
    ASSERT_EQ(app.document.annotations.addressLabels.size(), 2u);
    EXPECT_EQ(app.document.annotations.addressLabels[1].label, "Ni\xA4o");
    ASSERT_EQ(app.document.annotations.dataDescriptions.size(), 1u);
    EXPECT_EQ(app.document.annotations.dataDescriptions[0].description, "\x9C 5");
}
