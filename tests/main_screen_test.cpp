#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "annotations/description_file.h"
#include "app/main_loop.h"
#include "app/start_up.h"
#include "files/files.h"
#include "fixtures/builders.h"
#include "fixtures/libspectrum_files.h"
#include "fixtures/main_screen.h"
#include "fixtures/pasmo.h"
#include "fixtures/scratch_dir.h"
#include "fixtures/scripted.h"
#include "fixtures/tapes.h"
#include "machine/rom.h"
#include "platform/keys.h"
#include "screens/main_screen.h"
#include "tables/cp437.h"
#include "tables/text.h"

using namespace qelt;

namespace {

using MainScreenTest = MainScreenFixture;

TEST_F(MainScreenTest, FramesAndHelpPanel) {
    show(ViewMode::Assembly, 0x4000);
    EXPECT_EQ(con.rowText(1), "┌────┬──────────────┬───────────────────────┬────────────┤  GAME  ├────────────┐");
    EXPECT_EQ(con.rowText(2), "│Addr│   Contents   │      Disassembly      │B : View BASIC area               │");
    EXPECT_EQ(con.rowText(3), "├────┼──────────────┼───────────────────────┤C : Multi-Compare                 │");
    EXPECT_EQ(con.rowText(25), "└────┴──────────────┴───────────────────────┴──────────────────────────────────┘");
    EXPECT_EQ(con.rowText(19, 46, 79), "Alt F10 : End Program (also Alt X)");
    EXPECT_EQ(con.rowText(17, 46, 79), std::string(34, ' '));
    // The name sits in the gap in 11 on 0, from column 61 for four letters.
    EXPECT_EQ(con.cellAt(1, 61).foreground, 11);
    EXPECT_EQ(con.readCell(1, 61), 'G');

    show(ViewMode::Dump, 0x4000);
    EXPECT_EQ(con.rowText(1), "┌────┬──────────────────────────────────────┬────────────┤  GAME  ├────────────┐");
    EXPECT_EQ(con.rowText(2, 1, 45), "│Addr│               Contents               │");
    EXPECT_EQ(con.rowText(17, 46, 79), "F : Filter On/Off                 ");
    EXPECT_EQ(con.cellAt(17, 46).foreground, 11);
    show(ViewMode::Hex, 0x4000);
    EXPECT_EQ(con.rowText(17, 46, 79), std::string(34, ' '));
}

TEST_F(MainScreenTest, FileNamePlacement) {
    struct Case {
        const char* file;
        int column;
    } cases[] = {{"GAME.SNA", 61}, {"ABCDEFGH.SNA", 59}, {"A.SNA", 62}, {"dir/abcdefghijklm.sna", 56},
                 {"  ab.z80", 62}};
    for (const auto& c : cases) {
        app.document.snapshot.snapshotFileName = c.file;
        drawMainFrame(app);
        EXPECT_EQ(con.cellAt(1, c.column).foreground, 11) << c.file;
        EXPECT_EQ(con.cellAt(1, c.column - 1).foreground, 7) << c.file;
    }
}

TEST_F(MainScreenTest, FileNameWithLettersBeyondAsciiIsShownAsTheirGlyphs) {
    // Names on disk are UTF-8; "ä" is one CP437 cell, so the name takes 5 cells, not 6.
    app.document.snapshot.snapshotFileName = "dir/jätte.sna";
    drawMainFrame(app);
    EXPECT_EQ(con.rowText(1, 58, 67), "┤ JäTTE  ├");
    EXPECT_EQ(con.cellAt(1, 60).foreground, 11);
    EXPECT_EQ(con.cellAt(1, 64).foreground, 11);
    EXPECT_EQ(con.cellAt(1, 65).foreground, 7);
}

// Control codes in a label read from elsewhere show as '?' in the label's colour.
TEST_F(MainScreenTest, ControlCodesInLabelsAreShownAsStandIns) {
    app.document.annotations.addressLabels = {{0x9000, "X\x01Y\x02"}};
    app.document.writeByte(0x8000, 0xCD);  // CALL 9000h
    app.document.writeByte(0x8002, 0x90);
    show(ViewMode::Assembly, 0x8000);
    EXPECT_EQ(con.rowText(4, 22, 44), "CALL X?Y?              ");
    for (int c = 27; c <= 30; ++c) EXPECT_EQ(con.cellAt(4, c).foreground, 15) << c;
    EXPECT_EQ(con.cellAt(4, 31).foreground, 7);
}

TEST_F(MainScreenTest, HexAndDumpAtTheEndOfMemory) {
    for (int a = 0xFFF0; a <= 0xFFFF; ++a) app.document.writeByte(a, a & 0xFF);
    show(ViewMode::Hex, 0xFFF0);
    EXPECT_EQ(con.rowText(4, 1, 45), "│FFF0│F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC│");
    EXPECT_EQ(con.rowText(5, 1, 45), "│FFFD│FD FE FF                              │");
    EXPECT_EQ(con.rowText(6, 1, 45), "│    │                                      │");
    EXPECT_EQ(app.browser.rowAddress(5), 0xFFFD);
    EXPECT_FALSE(app.browser.rowAddress(6));

    for (int a = 0xFFF0; a <= 0xFFFF; ++a) app.document.writeByte(a, 'A' + (a & 15));
    show(ViewMode::Dump, 0xFFF0);
    EXPECT_EQ(con.rowText(4, 1, 45), "│FFF0│ABCDEFGHIJKLMNOP                      │");
    EXPECT_EQ(con.rowText(5, 1, 45), "│    │                                      │");
}

TEST_F(MainScreenTest, DumpFilter) {
    app.document.writeByte(0x8000, 0x41);
    app.document.writeByte(0x8001, 0x0D);
    app.document.writeByte(0x8002, 0x80);
    show(ViewMode::Dump, 0x8000);
    EXPECT_EQ(con.readCell(4, 7), 0x41);
    EXPECT_EQ(con.readCell(4, 8), 0x0D);
    EXPECT_EQ(con.readCell(4, 9), 0x80);
    app.browser.dumpFilter = true;
    renderPage(app);
    EXPECT_EQ(con.readCell(4, 7), 'A');
    EXPECT_EQ(con.readCell(4, 8), ' ');
    EXPECT_EQ(con.readCell(4, 9), ' ');
}

TEST_F(MainScreenTest, SearchMatchIsHighlighted) {
    app.browser.searchTerm = {1, 2};
    app.browser.searchMatchAddress = 0x4001;
    show(ViewMode::Hex, 0x4000);
    EXPECT_EQ(con.cellAt(4, 7).background, 0);
    EXPECT_EQ(con.cellAt(4, 10).background, 7);
    EXPECT_EQ(con.cellAt(4, 10).foreground, 0);
    EXPECT_EQ(con.cellAt(4, 13).background, 7);
    EXPECT_EQ(con.cellAt(4, 12).background, 0);  // the frame's blank between bytes
    EXPECT_EQ(con.cellAt(4, 16).background, 0);

    // Assembly: the digits of the matching bytes in the contents field, not the blanks.
    app.document.writeByte(0x4000, 0x21);  // LD HL,9000
    app.document.writeByte(0x4001, 0x00);
    app.document.writeByte(0x4002, 0x90);
    show(ViewMode::Assembly, 0x4000);
    EXPECT_EQ(con.rowText(4, 7, 20), "21 00 90      ");
    std::string reversed;
    for (int c = 7; c <= 20; ++c) reversed += con.cellAt(4, c).background == 7 ? '#' : '.';
    EXPECT_EQ(reversed, "...##.##......");
    EXPECT_EQ(con.cellAt(4, 10).foreground, 0);
    EXPECT_EQ(con.cellAt(4, 22).background, 0);
}

// The page keeps the address of each row it draws; the digits of a byte read back as typed.
TEST_F(MainScreenTest, RowAddressesAreKeptAsThePageIsDrawn) {
    show(ViewMode::Hex, 0x4ABC);
    app.document.writeByte(0x4ABC, 0x3E);
    renderPage(app);
    EXPECT_EQ(app.browser.rowAddress(4), 0x4ABC);
    EXPECT_EQ(app.browser.rowAddress(5), 0x4ABC + 13);
    EXPECT_EQ(app.browser.rowAddress(24), 0x4ABC + 20 * 13);
    EXPECT_FALSE(app.browser.rowAddress(3));
    EXPECT_FALSE(app.browser.rowAddress(25));
    EXPECT_EQ(rowByteValue(con, 4, 7), 0x3E);
    poke(0x8000, {0x21, 0x00, 0x40, 0xDD, 0xCB, 0x05, 0x46});  // LD HL,4000; BIT 0,(IX+05)
    show(ViewMode::Assembly, 0x8000);
    EXPECT_EQ(app.browser.rowAddress(4), 0x8000);
    EXPECT_EQ(app.browser.rowAddress(5), 0x8003);
    EXPECT_EQ(app.browser.rowAddress(6), 0x8007);
    show(ViewMode::Dump, 0xFFF0);
    EXPECT_EQ(app.browser.rowAddress(4), 0xFFF0);
    EXPECT_FALSE(app.browser.rowAddress(5));
}

TEST_F(MainScreenTest, ChooseViewModeIgnoresOtherKeys) {
    show(ViewMode::Assembly, 0x4000);
    backend.push({key::ESC, "x"});
    EXPECT_THROW(chooseViewMode(app), ScriptEnded);
    EXPECT_EQ(con.rowText(21, 46, 76), "                     (A)ssembly");
    EXPECT_EQ(con.rowText(22, 46, 71), "Please select mode : (H)ex");
    EXPECT_EQ(con.rowText(23, 46, 72), "                     (D)ump");
    EXPECT_EQ(con.cellAt(22, 46).foreground, 10);
    EXPECT_EQ(con.cellAt(21, 67).foreground, 10);
    EXPECT_FALSE(con.cursorVisible());
    EXPECT_EQ(app.browser.viewMode, ViewMode::Assembly);
    backend.push("d");
    chooseViewMode(app);
    EXPECT_EQ(app.browser.viewMode, ViewMode::Dump);
    EXPECT_EQ(con.rowText(22, 46, 76), std::string(31, ' '));
    EXPECT_EQ(backend.pending(), 0u);
}

TEST_F(MainScreenTest, MovesStayInsideMemory) {
    struct Case {
        ViewMode mode;
        std::int32_t top;
        Key key;
        std::int32_t expected;
    } cases[] = {
        {ViewMode::Hex, 0x4005, key::UP, 0x4000},      {ViewMode::Hex, 0xFFF8, key::RIGHT, 0xFFFF},
        {ViewMode::Hex, 0xFFFF, key::RIGHT, 0xFFFF},   {ViewMode::Hex, 0xFF00, key::PGDN, 0xFF00},
        {ViewMode::Hex, 0xFF00, key::DOWN, 0xFF0D},    {ViewMode::Hex, 0x4000, key::PGDN, 0x4000 + 20 * 13},
        {ViewMode::Hex, 0x5000, key::PGUP, 0x5000 - 260}, {ViewMode::Dump, 0x5000, key::PGUP, 0x5000 - 760},
        {ViewMode::Dump, 0x4000, key::LEFT, 0x4000},   {ViewMode::Assembly, 0x4001, key::UP, 0x4000},
        {ViewMode::Assembly, 0x4001, key::LEFT, 0x4000}, {ViewMode::Assembly, 0x4010, key::PGUP, 0x4000},
        {ViewMode::Assembly, 0x5000, key::PGUP, 0x4FEB},
        // The wheel moves as the arrows; a click on a data row makes it the top row.
        {ViewMode::Hex, 0x5000, key::mouse(key::MouseAction::WheelDown, 10, 10), 0x500D},
        {ViewMode::Hex, 0x5000, key::mouse(key::MouseAction::WheelUp, 10, 60), 0x5000 - 13},
        {ViewMode::Hex, 0x5000, key::mouse(key::MouseAction::Click, 10, 20), 0x5000 + 6 * 13},
        {ViewMode::Dump, 0x5000, key::mouse(key::MouseAction::Click, 24, 1), 0x5000 + 20 * 38},
        {ViewMode::Hex, 0x5000, key::mouse(key::MouseAction::Click, 4, 20), 0x5000},
        {ViewMode::Hex, 0x5000, key::mouse(key::MouseAction::Click, 3, 20), 0x5000},   // the titles
        {ViewMode::Hex, 0x5000, key::mouse(key::MouseAction::Click, 25, 20), 0x5000},  // the border
        {ViewMode::Hex, 0xFF00, key::mouse(key::MouseAction::Click, 24, 20), 0xFF00},  // no address there
    };
    for (const auto& c : cases) {
        show(c.mode, c.top);
        run({c.key});
        EXPECT_EQ(app.browser.topAddress, c.expected) << std::hex << c.top;
        EXPECT_EQ(con.rowText(4, 2, 5), hex4(c.expected));
    }
}

// A click on the key help is the key of the command clicked.
TEST_F(MainScreenTest, HelpPanelClicksAreTheirKeys) {
    struct Case {
        int row, column;
        ViewMode mode;
        ScriptKey key;  // key::NONE for none
    } cases[] = {
        {2, 46, ViewMode::Assembly, "B"},   {2, 79, ViewMode::Assembly, "B"},  {8, 60, ViewMode::Hex, "J"},
        {16, 50, ViewMode::Assembly, "Z"},  {16, 63, ViewMode::Assembly, "Z"}, {16, 64, ViewMode::Assembly, "X"},
        {16, 79, ViewMode::Assembly, "X"},  {17, 50, ViewMode::Assembly, key::NONE},  {17, 50, ViewMode::Dump, "F"},
        {18, 46, ViewMode::Assembly, key::F2}, {18, 57, ViewMode::Assembly, key::F3},
        {18, 70, ViewMode::Assembly, key::F4}, {19, 50, ViewMode::Assembly, key::ALT_F10},
        {20, 50, ViewMode::Assembly, "I"},  {20, 77, ViewMode::Hex, "I"},      {24, 50, ViewMode::Assembly, "R"},
        {24, 58, ViewMode::Assembly, key::ENTER}, {24, 70, ViewMode::Dump, key::BACKSPACE},
        {21, 50, ViewMode::Assembly, key::NONE}, {10, 45, ViewMode::Assembly, key::NONE},
        {1, 60, ViewMode::Assembly, key::NONE},  {25, 60, ViewMode::Assembly, key::NONE},
    };
    for (const auto& c : cases) {
        app.browser.viewMode = c.mode;
        EXPECT_EQ(helpKeyAt(app, c.row, c.column), c.key.keys.front()) << c.row << "," << c.column;
    }
    // Through the main loop: a click on "V : View Mode" opens the mode prompt.
    show(ViewMode::Assembly, 0x4000);
    run({key::mouse(key::MouseAction::Click, 14, 50), "h"});
    EXPECT_EQ(app.browser.viewMode, ViewMode::Hex);
}

TEST_F(MainScreenTest, FilterKeyOnlyInDump) {
    app.document.writeByte(0x4000, 0x0D);
    show(ViewMode::Hex, 0x4000);
    run({"f"});
    EXPECT_FALSE(app.browser.dumpFilter);
    EXPECT_EQ(con.rowText(4, 7, 8), "0D");
    show(ViewMode::Dump, 0x4000);
    EXPECT_EQ(con.readCell(4, 7), 0x0D);
    run({"F"});
    EXPECT_TRUE(app.browser.dumpFilter);
    EXPECT_EQ(con.readCell(4, 7), ' ');  // the page is drawn again with the filter
    run({"f"});
    EXPECT_FALSE(app.browser.dumpFilter);
    EXPECT_EQ(con.readCell(4, 7), 0x0D);
}

TEST_F(MainScreenTest, ViewKeyRedrawsOnlyOnChange) {
    show(ViewMode::Assembly, 0x4000);
    run({"v", "h"});
    EXPECT_EQ(app.browser.viewMode, ViewMode::Hex);
    EXPECT_EQ(con.rowText(2, 1, 45), "│Addr│               Contents               │");
}

TEST_F(MainScreenTest, QuitAsksOnlyWithUnsavedChanges) {
    show(ViewMode::Hex, 0x4000);
    backend.push(key::ALT_X);
    EXPECT_EQ(mainLoop(app), MainLoopEnd::Quit);
    show(ViewMode::Hex, 0x4000);
    app.document.snapshot.unsavedChanges = true;
    backend.push({key::ALT_F10, "n"});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(con.rowText(1, 1, 5), "┌────");  // the question is gone, the screen is back
    backend.push({key::ALT_X, "y"});
    EXPECT_EQ(mainLoop(app), MainLoopEnd::Quit);
    EXPECT_EQ(con.rowText(1), std::string(80, ' '));
}

TEST_F(MainScreenTest, ReloadDoesNothingWithoutChanges) {
    show(ViewMode::Hex, 0x5000);
    run({key::F4});
    EXPECT_EQ(app.browser.topAddress, 0x5000);
    EXPECT_EQ(con.rowText(4, 2, 5), "5000");
}

}  // namespace

namespace {

TEST_F(MainScreenTest, AssemblyAtTheEndOfMemory) {
    show(ViewMode::Assembly, 0xFFFE);
    EXPECT_EQ(con.rowText(4, 1, 45), "│FFFE│00            │NOP                    │");
    EXPECT_EQ(con.rowText(5, 1, 45), "│FFFF│00            │NOP                    │");
    EXPECT_EQ(con.rowText(6, 1, 45), "│    │              │                       │");
    EXPECT_EQ(con.rowText(24, 1, 45), "│    │              │                       │");

    app.document.writeByte(0xFFFF, 0x10);  // DJNZ whose displacement would lie past the end
    show(ViewMode::Assembly, 0xFFFE);
    EXPECT_EQ(con.rowText(4, 2, 5), "FFFE");
    EXPECT_EQ(con.rowText(5, 2, 5), "    ");
    EXPECT_FALSE(app.browser.rowAddress(5));

    app.document.writeByte(0xFFFF, 0x3E);  // LD A,n with its operand past the end
    show(ViewMode::Assembly, 0xFFFF);
    EXPECT_EQ(con.rowText(4, 1, 45), "│FFFF│3E            │LD   A,n               │");
}

TEST_F(MainScreenTest, AssemblyContentsAndColours) {
    for (int i = 0; i < 4; ++i) app.document.writeByte(0x8000 + i, 0xDD);
    app.document.writeByte(0x8004, 0x21);
    app.document.writeByte(0x8005, 0x00);
    show(ViewMode::Assembly, 0x8000);
    EXPECT_EQ(con.rowText(4, 7, 20), "DD DD DD DD 21");

    app.document.writeByte(0x9000, 0xCD);  // CALL 0E0D: a ROM address in 12 on 0
    app.document.writeByte(0x9001, 0x0D);
    app.document.writeByte(0x9002, 0x0E);
    app.document.writeByte(0x9003, 0xC3);  // JP 9000 with a label in 15 on 0
    app.document.writeByte(0x9004, 0x00);
    app.document.writeByte(0x9005, 0x90);
    app.document.annotations.addressLabels.push_back({0x9000, "start"});
    show(ViewMode::Assembly, 0x9000);
    EXPECT_EQ(con.rowText(4, 22, 44), "CALL 0E0D              ");
    EXPECT_EQ(con.cellAt(4, 22).foreground, 7);
    EXPECT_EQ(con.cellAt(4, 27).foreground, 12);
    EXPECT_EQ(con.rowText(5, 22, 44), "JP   start             ");
    EXPECT_EQ(con.cellAt(5, 27).foreground, 15);
    EXPECT_EQ(con.cellAt(5, 32).foreground, 7);
    // Down goes to the next instruction.
    run({key::DOWN});
    EXPECT_EQ(app.browser.topAddress, 0x9003);
}

TEST_F(MainScreenTest, JumpPrompt) {
    struct Case {
        std::string typed;
        std::int32_t expected;
    } cases[] = {{"c000", 0xC000}, {"12", 0x4000}, {"zz", 0x4000}, {"", 0x5000}};
    for (const auto& c : cases) {
        show(ViewMode::Hex, 0x5000);
        backend.push("j");
        backend.type(c.typed);
        run({key::ENTER});
        EXPECT_EQ(app.browser.topAddress, c.expected) << c.typed;
        EXPECT_EQ(con.rowText(22, 46, 77), std::string(32, ' '));
    }
    show(ViewMode::Hex, 0x5000);
    run({"J", "9", key::ESC, key::ENTER});
    EXPECT_EQ(app.browser.topAddress, 0x5000);
    // A second Esc, on the emptied field, leaves the prompt (as Esc on a field still empty
    // does): the keys after it are the main screen's, and a J there opens it again.
    for (const ScriptKeys& leave : {ScriptKeys{"J", "9", key::ESC, key::ESC}, ScriptKeys{"J", key::ESC}}) {
        show(ViewMode::Hex, 0x5000);
        ScriptKeys keys = leave;
        for (const ScriptKey& k : ScriptKeys{"J", "c", "0", "0", "0", key::ENTER}) keys.push_back(k);
        run(keys);
        EXPECT_EQ(app.browser.topAddress, 0xC000);
        EXPECT_EQ(con.rowText(22, 46, 77), std::string(32, ' '));
    }
    // The prompt, with the field's box over its blanks, while the field is open.
    show(ViewMode::Hex, 0x5000);
    run({"j", "a"});
    EXPECT_EQ(con.rowText(21, 46, 79), std::string(10, ' ') + "┌────┐" + std::string(18, ' '));
    EXPECT_EQ(con.rowText(22, 46, 79), "Jump to : │a   │  (4000 -> FFFF)  ");
    EXPECT_EQ(con.rowText(23, 46, 79), std::string(10, ' ') + "└────┘" + std::string(18, ' '));
    EXPECT_EQ(con.cellAt(22, 46).foreground, 7);
    EXPECT_EQ(con.cursorRow(), 22);
    EXPECT_EQ(con.cursorColumn(), 58);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Start-up and the keys of the main loop that load, save and show boxes, on snapshot files
// in a scratch folder that is the current directory while a test runs.

namespace {

namespace fs = std::filesystem;

// Remembers the screen each time the program shows it: while it works (the wait boxes) and
// whenever it asks for a key.
struct WatchingBackend : ScriptedBackend {
    std::vector<std::string> shown;  // rows 1-25 joined with newlines
    void remember(const Console& con) {
        std::string s;
        for (int r = 1; r <= 25; ++r) s += con.rowText(r) + "\n";
        shown.push_back(s);
    }
    void present(const Console& con) override { remember(con); }
    Key pollKey(const Console& con) override {
        remember(con);
        return ScriptedBackend::pollKey(con);
    }
    bool showed(const std::string& text) const {
        for (const auto& s : shown)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
};

struct MainLoopFilesTest : ::testing::Test {
    WatchingBackend backend;
    Console con{backend};
    AppState app{con};
    fx::ScratchDir scratch;
    fs::path dir = scratch.path();
    fs::path previous;

    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override { fs::current_path(previous); }
    // A .SNA whose first byte at 4000h is `first`.
    static void writeSna(const std::string& name, std::uint8_t first) {
        fx::Memory48 mem{};
        fx::poke(mem, 0x4000, first);
        fx::writeBytes(name, fx::makeSna(mem));
    }
    std::string screen() const {
        std::string s;
        for (int r = 1; r <= 25; ++r) s += con.rowText(r) + "\n";
        return s;
    }
    // Opens `file` as the program does and puts the page on the screen.
    void open(const std::string& file) {
        app.document.snapshot.snapshotFileName = file;
        ASSERT_EQ(loadSequence(app), LoadSequenceResult::Loaded);
    }
};

}  // namespace

// A report that cannot be written is reported in a box; after it the main screen is back,
// with a note under the key help until the next key.
TEST_F(MainLoopFilesTest, FailedReportLeavesTheMainScreenAsItWas) {
    writeSna("GAME.SNA", 0x3E);
    open("GAME.SNA");
    fs::create_directory("GAME.dis");  // the report cannot replace a folder
    const std::string before = screen();
    backend.push({"o", key::F10, " "});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_TRUE(backend.showed("Report not written: GAME.DIS"));
    EXPECT_EQ(con.rowText(21, 46, 79), "Report not written: GAME.dis      ");  // as on disk
    EXPECT_EQ(con.cellAt(21, 46).foreground, 12);
    backend.push("q");
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(screen(), before);
}

// After a report its name and size stand under the key help until the next key, which
// then does what it does.
TEST_F(MainLoopFilesTest, ReportNoteNamesTheFileAndItsSizeUntilTheNextKey) {
    writeSna("GAME.SNA", 0x3E);
    open("GAME.SNA");
    const std::string before = screen();
    backend.push({"o", key::F10});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    const std::string size = std::to_string(fs::file_size("GAME.dis"));
    EXPECT_EQ(con.rowText(21, 46, 79), padRight("Wrote GAME.dis (" + size + " bytes)", 34));
    EXPECT_EQ(con.cellAt(21, 46).foreground, 10);
    EXPECT_EQ(con.cellAt(21, 46).background, 0);
    EXPECT_EQ(con.rowText(22, 46, 79), std::string(34, ' '));
    backend.push(key::DOWN);
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(app.browser.topAddress, 0x4002);  // DOWN moved past the two-byte instruction
    EXPECT_EQ(con.rowText(21, 46, 79), std::string(34, ' '));
}

TEST(MainNote, LongNamesGoOnTwoLinesAndEveryLineFitsThePanel) {
    EXPECT_EQ(noteLines("Saved GAME.SNA", "and GAME.DSC", 10).size(), 1u);
    auto two = noteLines("Saved VERYLONGNAME.SNA", "and VERYLONGNAME.DSC", 10);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].text, "Saved VERYLONGNAME.SNA");
    EXPECT_EQ(two[1].text, "and VERYLONGNAME.DSC");
}

namespace {

// A .Z80 of version 2 whose first byte at 4000h is `first`; with `pc` the main header holds a
// PC, which marks version 1, though the rest of the file is a valid version 2 file.
void writeZ80(const std::string& name, std::uint8_t first, int pc = 0) {
    fx::Memory48 mem{};
    fx::poke(mem, 0x4000, first);
    fx::Bytes file = fx::makeZ80(mem, {.version = 2});
    file[6] = static_cast<std::uint8_t>(pc & 0xFF);
    file[7] = static_cast<std::uint8_t>(pc >> 8);
    fx::writeBytes(name, file);
}

bool blankScreen(const Console& con) {
    for (int r = 1; r <= 25; ++r)
        if (con.rowText(r) != std::string(80, ' ')) return false;
    return true;
}

}  // namespace

TEST_F(MainLoopFilesTest, StartUpWithoutANameOffersThePickerAndEscEndsOnACleanScreen) {
    for (const char* name : {"ONE.SNA", "THREE.SNA", "TWO.SNA"}) writeSna(name, 0);
    backend.push(key::ESC);
    startUp(app, "");
    EXPECT_EQ(backend.pending(), 0u);
    ASSERT_FALSE(backend.shown.empty());
    EXPECT_EQ(backend.shown.back().substr(0, backend.shown.back().find('\n')), std::string(80, ' '));
    EXPECT_TRUE(backend.showed("ONE.SNA        THREE.SNA      TWO.SNA     "));
    EXPECT_TRUE(blankScreen(con));
}

TEST_F(MainLoopFilesTest, StartUpOpensTheChosenFileAndQuitClearsTheScreen) {
    writeSna("A.SNA", 0x00);
    writeSna("B.SNA", 0x3E);
    backend.push({key::RIGHT, key::ENTER, key::ALT_X});
    startUp(app, "");
    EXPECT_EQ(app.document.snapshot.snapshotFileName, "B.SNA");
    EXPECT_TRUE(backend.showed("│4000│3E 00         │LD   A,00              │"));
    EXPECT_TRUE(blankScreen(con));
}

// A refused file named on the command line: the box for three seconds, then the picker.
TEST_F(MainLoopFilesTest, RefusedFileNamedOnTheCommandLineLeadsToThePicker) {
    app.document.snapshot.snapshotExtension = ".Z80";
    writeZ80("BIG.Z80", 0x3E, 0x8000);
    writeZ80("GOOD.Z80", 0x3E);
    backend.push({key::RIGHT, key::ENTER, key::ALT_X});
    EXPECT_EQ(startUp(app, "BIG.Z80"), 0);  // another file was opened after all
    EXPECT_EQ(backend.pauses, std::vector<int>{3});
    EXPECT_TRUE(backend.showed(" Information "));
    EXPECT_TRUE(backend.showed(" Sorry, QELT will currently only read 48K version 2 files "));
    // And the command that reads it after all (its own .Z80 would be the file itself).
    EXPECT_TRUE(backend.showed(" qelt --import BIG.Z80 -o BIG-48K.Z80 reads it "));
    EXPECT_EQ(app.document.snapshot.snapshotFileName, "GOOD.Z80");
    EXPECT_TRUE(blankScreen(con));
}

// The box of a refused file is gone once the picker shows, whether or not a key was pressed
// during its wait (the key then goes to the picker).
TEST_F(MainLoopFilesTest, RefusalBoxIsGoneWhenThePickerShows) {
    struct AfterThePause : WatchingBackend {
        std::size_t shownAtPause = 0;
        void pause(const Console& con, int seconds) override {
            WatchingBackend::pause(con, seconds);
            shownAtPause = shown.size();
        }
    };
    for (bool keyDuringWait : {false, true}) {
        AfterThePause watching;
        Console console{watching};
        AppState state{console};
        state.document.snapshot.snapshotExtension = ".Z80";
        writeZ80("BIG.Z80", 0x3E, 0x8000);
        writeZ80("GOOD.Z80", 0x3E);
        // The key pressed during the wait moves the picker's bar to GOOD.Z80.
        if (keyDuringWait) watching.push(key::RIGHT);
        watching.push({key::ESC});
        EXPECT_EQ(startUp(state, "BIG.Z80"), 1) << keyDuringWait;
        ASSERT_EQ(watching.pauses, std::vector<int>{3});
        ASSERT_GT(watching.shown.size(), watching.shownAtPause) << keyDuringWait;
        for (std::size_t i = watching.shownAtPause; i < watching.shown.size(); ++i) {
            const std::string& s = watching.shown[i];
            if (s.find("BIG.Z80") == std::string::npos) continue;  // not the picker
            EXPECT_EQ(s.find("Information"), std::string::npos) << keyDuringWait << "\n" << s;
            EXPECT_EQ(s.find("Sorry, QELT"), std::string::npos) << keyDuringWait << "\n" << s;
        }
        EXPECT_TRUE(std::any_of(watching.shown.begin() + static_cast<long>(watching.shownAtPause),
                                watching.shown.end(),
                                [](const std::string& s) { return s.find("GOOD.Z80") != std::string::npos; }))
            << keyDuringWait;
    }
}

// The named file refused and the picker left with Esc: the program ends with status 1.
TEST_F(MainLoopFilesTest, RefusedFileThenEscEndsWithAFailure) {
    app.document.snapshot.snapshotExtension = ".Z80";
    writeZ80("BIG.Z80", 0x3E, 0x8000);
    backend.push(key::ESC);
    EXPECT_EQ(startUp(app, "BIG.Z80"), 1);
    EXPECT_TRUE(blankScreen(con));
}

// A refused file chosen with F3: start-up runs again with the file of the command line.
TEST_F(MainLoopFilesTest, RefusedFileChosenWithF3GoesBackToTheCommandLineFile) {
    app.document.snapshot.snapshotExtension = ".Z80";
    writeZ80("BAD.Z80", 0x00, 0x1234);
    writeZ80("GAME.Z80", 0x3E);
    backend.push({key::F3, key::ENTER, key::ALT_X});
    startUp(app, "GAME.Z80");
    EXPECT_EQ(backend.pauses, std::vector<int>{3});
    EXPECT_EQ(app.document.snapshot.snapshotFileName, "GAME.Z80");
    EXPECT_EQ(app.document.readByte(0x4000), 0x3E);
}

TEST_F(MainLoopFilesTest, F2SavesWithTheWaitBoxAndPutsTheScreenBack) {
    writeSna("game.sna", 0x00);
    open("game.sna");
    const std::pair<Key, std::uint8_t> saves[] = {{key::F2, 0x3E}, {key::F10, 0x21}};
    for (const auto& [k, value] : saves) {
        app.document.writeByte(0x4000, value);
        app.document.snapshot.unsavedChanges = true;
        renderPage(app);
        const std::string before = screen();
        backend.shown.clear();
        backend.push(k);
        EXPECT_THROW(mainLoop(app), ScriptEnded);
        EXPECT_TRUE(backend.showed(" Saving GAME.SNA ")) << (k == key::F2 ? "F2" : "F10");
        EXPECT_TRUE(backend.showed(" Please Wait ")) << (k == key::F2 ? "F2" : "F10");
        EXPECT_FALSE(app.document.snapshot.unsavedChanges);
        // No annotations, so no description file: the note names the snapshot alone, as it
        // stands on disk (the box names it in capitals).
        EXPECT_EQ(con.rowText(21, 46, 79), padRight("Saved game.sna", 34));
        EXPECT_EQ(con.cellAt(21, 46).foreground, 10);
        backend.push("q");  // any key takes the note away
        EXPECT_THROW(mainLoop(app), ScriptEnded);
        EXPECT_EQ(screen(), before);
        EXPECT_EQ(readFile("game.sna").value().at(27), value);
    }
    app.document.annotations.addressLabels.push_back({0x4000, "start"});
    backend.push(key::F2);
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(con.rowText(21, 46, 79), padRight("Saved game.sna and game.dsc", 34));
    EXPECT_EQ(con.rowText(22, 46, 79), std::string(34, ' '));
}

// Another program wrote the description file after it was read: F2 asks, and the answer
// merges what it added, writes over it, or leaves it as it is. Unchanged, it is not asked.
TEST_F(MainLoopFilesTest, F2AsksWhenTheDescriptionFileChangedOnDisk) {
    const AddressLabel old{0x8000, "OLD"}, mine{0x9000, "MINE"}, theirs{0xA000, "THEIRS"};
    auto labelsIn = [](const AnnotationTables& t) {
        std::string names;
        for (const AddressLabel& l : t.addressLabels) names += l.label + " ";
        return names;
    };
    struct Case {
        Key answer;
        std::string file, tables, note;
    } cases[] = {
        {Key::character('m'), "OLD MINE THEIRS ", "OLD MINE THEIRS ", "Saved GAME.SNA"},
        {Key::character('O'), "OLD MINE ", "OLD MINE ", "Saved GAME.SNA"},
        {Key::character('k'), "OLD THEIRS ", "OLD MINE ", "Saved GAME.SNA"},
        {key::ESC, "OLD THEIRS ", "OLD MINE ", "Saved GAME.SNA"},
    };
    writeSna("GAME.SNA", 0x00);
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.answer));
        AnnotationTables before;
        before.addressLabels = {old};
        ASSERT_EQ(saveDescriptionFile(before, "GAME.dsc"), "");
        open("GAME.SNA");
        app.document.annotations.addressLabels.push_back(mine);
        AnnotationTables changed;
        changed.addressLabels = {old, theirs};
        fx::writeBytes("GAME.dsc", encodeDescriptionRecords(changed));
        backend.shown.clear();
        backend.push({key::F2, c.answer});
        EXPECT_THROW(mainLoop(app), ScriptEnded);
        EXPECT_TRUE(backend.showed(" GAME.DSC was changed on disk "));
        EXPECT_TRUE(backend.showed(" by another program after it was read here "));
        EXPECT_TRUE(backend.showed(" Merge adds its new entries to yours "));
        EXPECT_TRUE(backend.showed(" Merge       Overwrite       Keep "));
        EXPECT_TRUE(backend.showed(" Please press M, O or K "));
        AnnotationTables onDisk;
        EXPECT_EQ(loadDescriptionFile(onDisk, "GAME.dsc"), "");
        EXPECT_EQ(labelsIn(onDisk), c.file);
        EXPECT_EQ(labelsIn(app.document.annotations), c.tables);
        const bool kept = c.file == "OLD THEIRS ";
        EXPECT_EQ(con.rowText(21, 46, 79), padRight(kept ? "Saved GAME.SNA" : "Saved GAME.SNA and GAME.dsc", 34));
        EXPECT_EQ(con.rowText(22, 46, 79), padRight(kept ? "Not saved: GAME.dsc" : "", 34));

        // What was written here is what the next save compares with: no question this time.
        if (!kept) {
            backend.shown.clear();
            backend.push(key::F2);
            EXPECT_THROW(mainLoop(app), ScriptEnded);
            EXPECT_FALSE(backend.showed("was changed on disk"));
        }
    }
}

// F4 and F3 ask only with unsaved changes; No leaves everything as it was.
TEST_F(MainLoopFilesTest, ReloadAndLoadAskFirstWhenThereAreUnsavedChanges) {
    writeSna("GAME.SNA", 0x3E);
    writeSna("OTHER.SNA", 0x00);
    struct Case {
        ScriptKeys keys;
        std::string title, message;
        bool reloaded;     // GAME.SNA read again
        std::string file;  // the snapshot open afterwards
    } cases[] = {
        {{key::F4, "n"}, " Are you sure? ", " Any changes will be lost ", false, "GAME.SNA"},
        {{key::F4, "Y"}, " Are you sure? ", " Any changes will be lost ", true, "GAME.SNA"},
        {{key::F3, "N"}, " Unsaved changes ", " Do you really want to load? ", false, "GAME.SNA"},
        {{key::F3, "y", key::ESC}, " Unsaved changes ", " Do you really want to load? ", false, "GAME.SNA"},
        {{key::F3, "y", key::RIGHT, key::ENTER}, " Unsaved changes ", " Do you really want to load? ", true,
         "OTHER.SNA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.size() > 2 ? "F3 y " + describe(c.keys[2]) : describe(c.keys[1]));
        open("GAME.SNA");
        app.browser.viewMode = ViewMode::Hex;
        app.browser.topAddress = 0x5000;
        drawMainFrame(app);
        app.document.writeByte(0x4000, 0x99);
        app.document.snapshot.unsavedChanges = true;
        renderPage(app);
        const std::string before = screen();
        backend.shown.clear();
        backend.push(c.keys);
        EXPECT_THROW(mainLoop(app), ScriptEnded);
        EXPECT_TRUE(backend.showed(c.title));
        EXPECT_TRUE(backend.showed(c.message));
        EXPECT_EQ(app.document.snapshot.snapshotFileName, c.file);
        if (c.reloaded) {
            EXPECT_FALSE(app.document.snapshot.unsavedChanges);
            EXPECT_EQ(app.document.readByte(0x4000), c.file == "GAME.SNA" ? 0x3E : 0x00);
            EXPECT_EQ(app.browser.viewMode, ViewMode::Assembly);
            EXPECT_EQ(app.browser.topAddress, 0x4000);
            EXPECT_EQ(con.rowText(4, 2, 5), "4000");
        } else {
            EXPECT_TRUE(app.document.snapshot.unsavedChanges);
            EXPECT_EQ(app.document.readByte(0x4000), 0x99);
            EXPECT_EQ(screen(), before);
        }
    }
    // Without unsaved changes F3 goes straight to the picker.
    open("GAME.SNA");
    backend.shown.clear();
    backend.push({key::F3, key::ESC});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_FALSE(backend.showed("Unsaved changes"));
    EXPECT_TRUE(backend.showed("GAME.SNA       OTHER.SNA"));
}

// A snapshot that cannot be written is reported; the annotations are saved all the same.
TEST_F(MainLoopFilesTest, F2OnAReadOnlySnapshotStillSavesTheDescriptionFile) {
    writeSna("GAME.SNA", 0x00);
    open("GAME.SNA");
    ASSERT_EQ(::chmod("GAME.SNA", 0444), 0);
    app.document.writeByte(0x4000, 0x3E);
    app.document.snapshot.unsavedChanges = true;
    app.document.annotations.addressLabels.push_back({0x4000, "start"});
    renderPage(app);
    const std::string before = screen();
    backend.push({key::F2, " "});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_TRUE(backend.showed("Not saved: GAME.SNA"));
    EXPECT_TRUE(backend.showed("Permission denied"));
    EXPECT_TRUE(app.document.snapshot.unsavedChanges);
    EXPECT_EQ(readFile("GAME.SNA").value().at(27), 0x00);
    AnnotationTables back;
    EXPECT_EQ(loadDescriptionFile(back, "GAME.dsc"), "");
    ASSERT_EQ(back.addressLabels.size(), 1u);
    EXPECT_EQ(back.addressLabels[0].label, "start");
    EXPECT_EQ(con.rowText(21, 46, 79), padRight("Not saved: GAME.SNA", 34));
    EXPECT_EQ(con.cellAt(21, 46).foreground, 12);
    EXPECT_EQ(con.rowText(22, 46, 79), padRight("Saved GAME.dsc", 34));
    EXPECT_EQ(con.cellAt(22, 46).foreground, 10);
    backend.push("q");
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(screen(), before);
}

// Loading a snapshot (F3, F4) forgets where Enter came from: those places were in the other.
TEST_F(MainLoopFilesTest, LoadingForgetsThePlacesToGoBackTo) {
    writeSna("GAME.SNA", 0x3E);
    open("GAME.SNA");
    app.browser.history.push_back({0x8000, ViewMode::Hex});
    open("GAME.SNA");
    EXPECT_TRUE(app.browser.history.empty());
    backend.push(key::BACKSPACE);
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(backend.beeps, 1);
    EXPECT_EQ(app.browser.topAddress, 0x4000);
}

namespace {

// A .szx of a 48K machine whose 4000h holds `first`.
void writeSzx(const std::string& name, std::uint8_t first) {
    fx::LibspectrumSnapshot s;
    for (int page : {5, 2, 0}) s.pages[page] = fx::Bytes(16384, 0);
    s.pages[5][0] = first;
    s.sp = 0xFF40;
    s.pc = 0x8000;
    fx::writeBytes(name, fx::writeWithLibspectrum(s, LIBSPECTRUM_ID_SNAPSHOT_SZX));
}

}  // namespace

// F3 lists what the import reads beside the run's own files, and opens such a file through
// it: written beside it as a .Z80, opened, with the import's note. A .Z80 in a .SNA run is
// read in the format its name gives. A file the import cannot read is said in a box, and
// the snapshot shown stays.
TEST_F(MainLoopFilesTest, F3OffersWhatTheImportReadsAndOpensItThroughIt) {
    writeSna("GAME.SNA", 0x3E);
    writeSzx("other.szx", 0x77);
    fx::Memory48 mem{};
    fx::poke(mem, 0x4000, 0x55);
    fx::writeBytes("Saved.z80", fx::makeZ80(mem, {.version = 3}));
    fx::writeBytes("broken.szx", fx::Bytes{'Z', 'X', 'S', 'T', 1, 4});
    open("GAME.SNA");
    // The grid, in one order: GAME.SNA, Saved.z80, broken.szx, other.szx.
    backend.push({key::F3});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(con.rowText(6, 12, 69), "GAME.SNA       Saved.z80      broken.szx     other.szx    ");
    backend.push({key::ESC});
    EXPECT_THROW(mainLoop(app), ScriptEnded);

    backend.push({key::F3, key::RIGHT, key::RIGHT, key::RIGHT, key::ENTER});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(app.document.snapshot.snapshotFileName, "other.z80");
    EXPECT_EQ(app.document.snapshot.snapshotExtension, ".Z80");
    EXPECT_EQ(app.document.memory.readByte(0x4000), 0x77);
    EXPECT_TRUE(fs::exists("other.z80"));
    EXPECT_EQ(con.rowText(21, 46, 79), padRight("Imported other.szx", 34));

    backend.push({key::F3, key::RIGHT, key::ENTER});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(app.document.snapshot.snapshotFileName, "Saved.z80");
    EXPECT_EQ(app.document.memory.readByte(0x4000), 0x55);

    backend.push({key::F3, key::RIGHT, key::RIGHT, key::ENTER, " "});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_TRUE(backend.showed("Cannot import BROKEN.SZX"));
    EXPECT_EQ(app.document.snapshot.snapshotFileName, "Saved.z80");
    EXPECT_EQ(app.document.memory.readByte(0x4000), 0x55);
    EXPECT_FALSE(fs::exists("broken.z80"));
}

// A tape picked with F3 loads on the machine under a box of its progress and opens as the
// .Z80 written beside it; Esc while it loads stops it, with nothing written and nothing said.
TEST_F(MainLoopFilesTest, F3LoadsATapeAndEscStopsIt) {
    const RomLoading rom = loadRomImage(std::nullopt);
    const auto basic = fx::basicLoaderBlocks();
    if (!rom.rom || rom.rom->path.find("48.rom") == std::string::npos || !basic || !pasmo::havePasmo())
        GTEST_SKIP() << "needs the 48K ROM, zmakebas and pasmo";
    writeSna("GAME.SNA", 0x3E);
    const auto code = pasmo::assemble("org 8000h\ndone: jr done\n", nullptr);
    fx::writeBytes("game.tzx", fx::loaderThenCode(*basic, *code).bytes());
    open("GAME.SNA");

    backend.push({key::F3, key::RIGHT, key::ENTER, key::ESC});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_TRUE(backend.showed("Loading GAME.TZX (Esc stops)"));
    EXPECT_FALSE(backend.showed("Cannot import"));
    EXPECT_FALSE(fs::exists("game.z80"));
    EXPECT_EQ(app.document.snapshot.snapshotFileName, "GAME.SNA");

    backend.push({key::F3, key::RIGHT, key::ENTER});
    EXPECT_THROW(mainLoop(app), ScriptEnded);
    EXPECT_EQ(app.document.snapshot.snapshotFileName, "game.z80");
    EXPECT_EQ(app.document.memory.readByte(0x8000), 0x18);  // JR
    EXPECT_EQ(con.rowText(21, 46, 79), padRight("Loaded tape game.tzx", 34));
    EXPECT_EQ(trim(con.rowText(22, 46, 79)), "PC 8000h at frame 236");
}
