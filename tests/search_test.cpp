#include <gtest/gtest.h>

#include "annotations/search_term.h"
#include "fixtures/main_screen.h"
#include "fixtures/scripted.h"
#include "platform/keys.h"
#include "screens/main_screen.h"
#include "screens/poke.h"
#include "screens/search_screen.h"
#include "screens/search_term_field.h"
#include "tables/text.h"

using namespace qelt;

namespace {

// Extra spaces count in the expected values. Two spaces shrink to one; three shrink to two, and
// the empty place between them becomes a 00 byte, as does a leading space; a trailing space adds
// nothing. In hex mode a label name is matched whatever its case and yields its address low byte
// first: 1234h gives 34 12.
TEST(ParseSearchTerm, Table) {
    AnnotationTables labels;
    labels.addressLabels = {{0xC350, "Start"}, {0x1234, "3E"}};
    struct Case {
        std::string text;
        SearchMode mode;
        bool valid;
        std::vector<std::uint8_t> bytes;
        std::string rewritten;
    } cases[] = {
        {"3e 00", SearchMode::Hex, true, {0x3E, 0x00}, "3e 00"},
        {"3E0", SearchMode::Hex, false, {}, "3E0"},
        {"3E  00", SearchMode::Hex, true, {0x3E, 0x00}, "3E 00"},
        {"3E   00", SearchMode::Hex, true, {0x3E, 0x00, 0x00}, "3E  00"},
        {" 3E", SearchMode::Hex, true, {0x00, 0x3E}, " 3E"},
        {"3E ", SearchMode::Hex, true, {0x3E}, "3E "},
        {"G1", SearchMode::Hex, false, {}, "G1"},
        {"", SearchMode::Hex, false, {}, ""},
        {"start", SearchMode::Hex, true, {0x50, 0xC3}, "50 C3"},
        {"3e", SearchMode::Hex, true, {0x34, 0x12}, "34 12"},  // a label wins over hex digits
        {"62 0", SearchMode::Decimal, true, {0x3E, 0x00}, "62 0"},
        {"256", SearchMode::Decimal, false, {}, "256"},
        {"1000", SearchMode::Decimal, false, {}, "1000"},
        {"A", SearchMode::Decimal, false, {}, "A"},
        {"Start", SearchMode::Decimal, false, {}, "Start"},
        {"Hi  there", SearchMode::Character, true, {'H', 'i', ' ', ' ', 't', 'h', 'e', 'r', 'e'}, "Hi  there"},
    };
    for (auto c : cases) {
        std::vector<std::uint8_t> bytes;
        std::string text = c.text;
        EXPECT_EQ(parseSearchTerm(text, c.mode, bytes, labels), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
        EXPECT_EQ(text, c.rewritten) << c.text;
    }
}

// The keys that end the term field, each given back; the text and the cursor index
// handed back; the cursor left hidden as an underline whatever happened in the field.
TEST(SearchTermField, EndingKeysTextAndCursor) {
    // Cursor positions count from 1, and length + 1 is the place after the last character. Typing
    // two letters into an empty field moves it from 1 to 3; a start at 9 in a five-letter text is
    // brought back to 6.
    struct Case {
        std::string text;
        int cursorIn;
        ScriptKeys keys;
        Key ending;
        std::string result;
        int cursorOut;
    } cases[] = {
        {"", 1, {"a", "b", key::ENTER}, key::ENTER, "ab", 3},
        {"", 1, {"x", key::F1}, key::F1, "x", 2},
        {"", 1, {key::F10}, key::F10, "", 1},
        {"ab", 3, {key::UP}, key::UP, "ab", 3},
        {"ab", 1, {key::DOWN}, key::DOWN, "ab", 1},
        {"ab", 3, {"c", key::ESC}, key::ESC, "abc", 4},  // Esc keeps the text
        {"ab", 1, {key::INS, "z", key::F5}, key::F5, "zab", 2},
        {"hello", 9, {key::ENTER}, key::ENTER, "hello", 6},  // a cursor past the end comes back to it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ScriptedBackend backend;
        Console con{backend};
        backend.push(c.keys);
        std::string text = c.text;
        int cursor = c.cursorIn;
        EXPECT_EQ(searchTermField(con, text, 14, 47, 32, 32000, cursor), c.ending);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(cursor, c.cursorOut);
        EXPECT_FALSE(con.cursorVisible());
        EXPECT_EQ(con.cursorShape(), std::make_pair(7, 8));
        EXPECT_EQ(con.rowText(14, 47, 46 + static_cast<int>(c.result.size())), c.result);
    }
}

struct SearchScreenTest : MainScreenFixture {
    void SetUp() override {
        MainScreenFixture::SetUp();
        show(ViewMode::Hex, app.browser.topAddress);
    }
    // Runs the search screen (not the main loop) over the keys.
    void run(const ScriptKeys& keys) {
        backend.push(keys);
        EXPECT_THROW(searchScreen(app), ScriptEnded);
    }
};

TEST_F(SearchScreenTest, PanelTexts) {
    run({});
    const char* rows[] = {"     Search Screen: HEX Mode      ",
                          "",
                          " F10 = Search from current posn   ",
                          "",
                          " F9  = Search from top            ",
                          "",
                          " F8  = Search backwards           ",
                          "",
                          " F7  = Search from bottom         ",
                          "",
                          "           Search Term            ",
                          "┌────────────────────────────────┐",
                          "│                                │",
                          "└────────────────────────────────┘",
                          "",
                          "In HEX and DECIMAL modes, seperate",
                          "numbers with a space.             ",
                          "",
                          "In CHARACTER mode type the string.",
                          "",
                          " F5  = Switch Modes               ",
                          "",
                          " F6  = Switch View Modes          "};
    for (int row = 2; row <= 24; ++row) {
        std::string text = rows[row - 2];
        if (text.empty()) text = std::string(34, ' ');
        EXPECT_EQ(con.rowText(row, 46, 79), text) << row;
        for (int c = 46; c <= 79; ++c) {
            EXPECT_EQ(con.cellAt(row, c).foreground, 7) << row << "," << c;
            EXPECT_EQ(con.cellAt(row, c).background, 0) << row << "," << c;
        }
    }
    struct Case {
        int presses;
        const char* title;
    } titles[] = {{1, "   Search Screen: Decimal Mode    "},
                  {2, "    Search Screen: ASCII Mode     "},
                  {3, "     Search Screen: HEX Mode      "}};
    for (const auto& t : titles) {
        // Each run is a new visit that opens in hex mode again, so the presses count from there:
        // two give ASCII, where a mode kept from the previous visit would lead on from Decimal to
        // HEX.
        run(ScriptKeys(static_cast<std::size_t>(t.presses), key::F5));
        EXPECT_EQ(con.rowText(2, 46, 79), t.title) << t.presses;
    }
}

// Up, Down and F1-F4 end the field but do nothing; the text stays and no search runs.
TEST_F(SearchScreenTest, OtherEndingKeysDoNothing) {
    app.document.writeByte(0x9000, 0x77);
    app.browser.topAddress = 0x8000;
    run({"7", "7", key::UP, key::DOWN, key::F1, key::F2, key::F3, key::F4});
    EXPECT_EQ(app.browser.topAddress, 0x8000);
    EXPECT_EQ(backend.beeps, 0);
    EXPECT_EQ(backend.noteCalls, 0);
    EXPECT_EQ(con.rowText(14, 47, 48), "77");
}

// A label name is searched for as its address in Z80 byte order, and the field shows it so.
TEST_F(SearchScreenTest, LabelNameBecomesItsAddressBytesInTheField) {
    app.document.annotations.addressLabels = {{0xC350, "Start"}};
    app.document.writeByte(0x9000, 0x50);
    app.document.writeByte(0x9001, 0xC3);
    run({"S", "T", "A", "R", "T", key::F9});
    EXPECT_EQ(app.browser.searchMatchAddress, 0x9000);
    EXPECT_EQ(con.rowText(14, 47, 52), "50 C3 ");
}

TEST_F(SearchScreenTest, EndsOfMemory) {
    app.document.writeByte(0x4000, 0xAA);
    app.document.writeByte(0xFFFF, 0xAA);
    run({"A", "A", key::F9});  // 4000h is never examined going forwards
    EXPECT_EQ(app.browser.searchMatchAddress, 0xFFFF);
    run({"A", "A", key::F7});  // nor FFFFh going backwards from the bottom
    EXPECT_EQ(app.browser.searchMatchAddress, 0x4000);
    EXPECT_EQ(backend.noteCalls, 0);
    app.document.writeByte(0x4000, 0);
    run({"A", "A", key::F7});
    EXPECT_EQ(backend.noteCalls, 1);
    ASSERT_EQ(backend.lastNotes.size(), 2u);
    EXPECT_EQ(backend.lastNotes[0].note, 20);
    EXPECT_EQ(backend.lastNotes[1].note, 15);
}

TEST_F(SearchScreenTest, RepeatedAndBackwardSearches) {
    for (int a : {0x5000, 0x6000, 0x7000}) app.document.writeByte(a, 0x3E);
    app.browser.topAddress = 0x4000;
    run({"3", "e", key::F10});
    EXPECT_EQ(app.browser.searchMatchAddress, 0x5000);
    EXPECT_EQ(app.browser.topAddress, 0x5000 - 13);
    EXPECT_EQ(con.cellAt(5, 7).background, 7);  // the hit on the second row, highlighted
    run({"3", "e", key::F10, key::ENTER});
    EXPECT_EQ(app.browser.searchMatchAddress, 0x6000);
    run({"3", "e", key::F10, key::F10, key::F10, key::F8});
    EXPECT_EQ(app.browser.searchMatchAddress, 0x6000);
    EXPECT_TRUE(app.browser.searchTerm.size() == 1);
    backend.push(key::ESC);
    searchScreen(app);
    EXPECT_TRUE(app.browser.searchTerm.empty());
}

TEST_F(SearchScreenTest, NoMatchRunningPastTheEnd) {
    app.document.writeByte(0xFFFE, 0x11);
    app.document.writeByte(0xFFFF, 0x22);
    run({"1", "1", " ", "2", "2", " ", "0", "0", key::F7});
    EXPECT_EQ(backend.noteCalls, 1);
}

// A search that finds nothing says so under the field as well as with the tone, until the
// next key that ends the field; a hit says nothing.
TEST_F(SearchScreenTest, NotFoundIsShownUntilTheNextSearch) {
    app.document.writeByte(0x9000, 0x5A);
    run({"7", "7", key::F9});
    EXPECT_EQ(backend.noteCalls, 1);
    EXPECT_EQ(con.rowText(16, 46, 79), " not found" + std::string(24, ' '));
    EXPECT_EQ(con.cellAt(16, 47).foreground, 15);
    run({"7", "7", key::F9, key::BACKSPACE, key::BACKSPACE, "5", "a", key::F9});
    EXPECT_EQ(con.rowText(16, 46, 79), std::string(34, ' '));
    EXPECT_EQ(app.browser.searchMatchAddress, 0x9000);
    run({"7", "7", key::F9, key::F5});
    EXPECT_EQ(con.rowText(16, 46, 79), std::string(34, ' '));
}

TEST_F(SearchScreenTest, HitNearTheStartInDumpView) {
    app.browser.viewMode = ViewMode::Dump;
    app.browser.topAddress = 0x9000;
    app.document.writeByte(0x4010, 0x99);
    run({"9", "9", key::F9});
    EXPECT_EQ(app.browser.topAddress, 0x4000);
}

TEST_F(SearchScreenTest, InvalidTermBeeps) {
    run({"x", "y", key::F10});
    EXPECT_EQ(backend.beeps, 1);
    EXPECT_EQ(con.rowText(14, 47, 48), "xy");
}

// run() opens a new visit each time, but the view mode lives in the application state, so the
// second F6 goes on from Dump to Assembly.
TEST_F(SearchScreenTest, SwitchViewRedrawsTheLeftFrame) {
    run({key::F6});
    EXPECT_EQ(app.browser.viewMode, ViewMode::Dump);
    EXPECT_EQ(con.rowText(2, 1, 45), "│Addr│               Contents               │");
    run({key::F6});
    EXPECT_EQ(app.browser.viewMode, ViewMode::Assembly);
    EXPECT_EQ(con.rowText(2, 1, 45), "│Addr│   Contents   │      Disassembly      │");
}

struct PokeTest : SearchScreenTest {
    // The closing Esc makes the editor return normally. It also drops a half-typed byte, so a case
    // that wants a single digit written must move the cursor off the byte first.
    void poke(const ScriptKeys& keys) {
        backend.push(keys);
        backend.push(key::ESC);
        pokeEditor(app);
        renderPage(app);
    }
};

TEST_F(PokeTest, HexViewDigits) {
    app.browser.topAddress = 0x8000;
    renderPage(app);
    poke({"3", "E"});
    EXPECT_EQ(app.document.readByte(0x8000), 0x3E);
    EXPECT_TRUE(app.document.snapshot.unsavedChanges);

    app.document.writeByte(0x8001, 0x12);
    renderPage(app);
    poke({key::RIGHT, key::RIGHT, key::RIGHT, "9", key::UP});
    EXPECT_EQ(app.document.readByte(0x8001), 0x92);

    app.document.writeByte(0x8002, 0x12);
    renderPage(app);
    poke({key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, "9"});
    EXPECT_EQ(app.document.readByte(0x8002), 0x12);  // Esc drops a half-typed byte

    poke({key::RIGHT, key::RIGHT, "5"});  // a blank between bytes takes no digit
    EXPECT_EQ(app.document.readByte(0x8000), 0x3E);
    EXPECT_EQ(app.document.readByte(0x8001), 0x92);

    ScriptKeys toLast(36, key::RIGHT);
    for (const char* digit : {"f", "f", "1", "2"}) toLast.push_back(digit);
    poke(toLast);
    // The last byte of a row is written after its second digit, and typing runs on into the
    // first byte of the next row.
    EXPECT_EQ(app.document.readByte(0x800C), 0xFF);
    EXPECT_EQ(app.document.readByte(0x800D), 0x12);
    EXPECT_FALSE(con.cursorVisible());
    EXPECT_EQ(con.cursorShape(), std::make_pair(7, 8));
}

// Typing runs on from byte to byte: "3E02" writes two bytes, in the hex view and in the
// assembly view (where 3E makes the row a two-byte instruction whose operand comes next).
TEST_F(PokeTest, TypingRunsOnIntoTheNextByte) {
    for (ViewMode mode : {ViewMode::Hex, ViewMode::Assembly}) {
        SCOPED_TRACE(static_cast<int>(mode));
        for (std::int32_t a = 0x8000; a < 0x8100; ++a) app.document.writeByte(a, 0);
        app.browser.viewMode = mode;
        app.browser.topAddress = 0x8000;
        drawMainFrame(app);
        renderPage(app);
        poke({"3", "E", "0", "2", "c", "9"});
        EXPECT_EQ(app.document.readByte(0x8000), 0x3E);
        EXPECT_EQ(app.document.readByte(0x8001), 0x02);
        // Hex: C9 goes into the third byte; assembly: into the next row's instruction.
        EXPECT_EQ(app.document.readByte(0x8002), 0xC9);
    }
    // At the end of the last row there is no byte below to go on to: the cursor stays on the
    // last digit, and the next digit typed goes over it.
    app.browser.viewMode = ViewMode::Hex;
    app.browser.topAddress = 0x8000;
    renderPage(app);
    ScriptKeys last(20, key::DOWN);
    last.insert(last.end(), 36, key::RIGHT);
    for (const char* digit : {"a", "b", "c"}) last.push_back(digit);
    poke(last);
    EXPECT_EQ(app.document.readByte(0x8000 + 20 * 13 + 12), 0xAC);
    EXPECT_EQ(app.document.readByte(0x8000 + 21 * 13), 0x00);
}

TEST_F(PokeTest, TheModeIsMarkedWhileItLasts) {
    struct Case {
        ViewMode mode;
        const char* first;
    } cases[] = {{ViewMode::Hex, "POKE MODE: type over the bytes"},
                 {ViewMode::Assembly, "POKE MODE: type over the bytes"},
                 {ViewMode::Dump, "POKE MODE: type over the characters"}};
    for (const Case& c : cases) {
        app.browser.viewMode = c.mode;
        drawMainFrame(app);
        renderPage(app);
        backend.push({key::RIGHT});
        EXPECT_THROW(pokeEditor(app), ScriptEnded);
        EXPECT_EQ(con.rowText(21, 46, 79), padRight(c.first, 34));
        EXPECT_EQ(con.cellAt(21, 46).foreground, 14);
        EXPECT_EQ(con.rowText(22, 46, 79), padRight("Arrows : move      Esc : back", 34));
        backend.push({key::ESC});
        pokeEditor(app);
        EXPECT_EQ(con.rowText(21, 46, 79), std::string(34, ' '));
        EXPECT_EQ(con.rowText(22, 46, 79), std::string(34, ' '));
    }
}

// One visit each, from a clean snapshot with the page at 8000h: the byte written, and
// whether the snapshot counts as changed (every accepted digit or character sets it).
TEST_F(PokeTest, KeysInEachView) {
    struct Case {
        ViewMode mode;
        ScriptKeys keys;
        std::int32_t address;
        int value;
        bool unsaved;
    } cases[] = {
        {ViewMode::Assembly, {"C", "9"}, 0x8000, 0xC9, true},  // written when the cursor meets the blank
        {ViewMode::Assembly, {"C"}, 0x8000, 0x00, true},       // Esc drops it, the flag stays
        {ViewMode::Assembly, {key::RIGHT, key::RIGHT, "5"}, 0x8000, 0x00, false},  // a blank takes no digit
        {ViewMode::Assembly, {key::DOWN, "7", key::LEFT}, 0x8001, 0x70, true},
        {ViewMode::Hex, {"3", "E"}, 0x8000, 0x3E, true},
        {ViewMode::Hex, {"f", "f"}, 0x8000, 0xFF, true},
        {ViewMode::Hex, {"F", key::UP}, 0x8000, 0xF0, true},
        {ViewMode::Hex, {key::DOWN, "1", "2"}, 0x800D, 0x12, true},       // 13 bytes a row
        {ViewMode::Hex, {"x", key::HOME, key::F1}, 0x8000, 0x00, false},  // other keys are ignored
        {ViewMode::Dump, {"A"}, 0x8000, 0x41, true},
        {ViewMode::Dump, {key::DOWN, "b"}, 0x8000 + 38, 'b', true},
        {ViewMode::Dump, {key::LEFT, key::UP, " "}, 0x8000, ' ', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        for (std::int32_t a = 0x8000; a < 0x8100; ++a) app.document.writeByte(a, 0);
        app.document.snapshot.unsavedChanges = false;
        app.browser.viewMode = c.mode;
        app.browser.topAddress = 0x8000;
        drawMainFrame(app);
        renderPage(app);
        poke(c.keys);
        EXPECT_EQ(app.document.readByte(c.address), c.value);
        EXPECT_EQ(app.document.snapshot.unsavedChanges, c.unsaved);
    }
}

TEST_F(PokeTest, DumpViewCharacters) {
    app.browser.viewMode = ViewMode::Dump;
    drawMainFrame(app);
    app.browser.topAddress = 0x9000;
    renderPage(app);
    ScriptKeys keys = {"A"};
    for (int i = 0; i < 50; ++i) keys.push_back(key::RIGHT);
    keys.push_back("z");
    poke(keys);
    EXPECT_EQ(app.document.readByte(0x9000), 'A');
    EXPECT_EQ(app.document.readByte(0x9000 + 37), 'z');
}

}  // namespace
