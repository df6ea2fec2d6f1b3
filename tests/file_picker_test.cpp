/*
 * Drives the file picker with scripted keys and clicks over a scratch folder, then checks the name
 * it returns and the cells it leaves on the screen. The fixture turns slots of the four-column
 * grid into screen positions, and the tests compare these with names whose numbers give their
 * place in the list. The window stays on the screen after the picker returns, which is what lets a
 * test read it. Later tests call the folder listing directly, for its order, its endings and how
 * it notices that a folder has changed.
 */
#include "tui/file_picker.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "fixtures/scratch_dir.h"
#include "fixtures/scripted.h"
#include "platform/keys.h"

using namespace qelt;
namespace fs = std::filesystem;

namespace {

struct FilePickerTest : ::testing::Test {
    // Members are initialised in the order they stand in: con needs backend before it, and dir
    // needs scratch.
    ScriptedBackend backend;
    Console con{backend};
    fx::ScratchDir scratch;
    std::string dir = scratch.path();

    void create(const std::string& name) { std::ofstream(fs::path(dir) / name) << "x"; }
    // F01.SNA ... Fnn.SNA
    void createNumbered(int n) {
        for (int i = 1; i <= n; ++i) create(numbered(i));
    }
    // Two digits keep the byte order of the names equal to their numbers; F2 would sort after F10.
    static std::string numbered(int i) { return (i < 10 ? "F0" : "F") + std::to_string(i) + ".SNA"; }

    // The keys must end with one that closes the picker, unless it closes by itself: a script that
    // runs out while a key is awaited throws ScriptEnded. An empty result means that no file was
    // chosen.
    std::optional<std::string> pick(const ScriptKeys& keys, const std::string& extension = ".SNA") {
        backend.push(keys);
        return pickFile(con, extension, dir);
    }
    // The 12 cells of a slot on screen, and whether they carry the highlight.
    std::string slotCells(int screenRow, int slot) {
        // Slots count from 1 and start 15 columns apart, at 12, 27, 42 and 57: twelve cells for
        // the name and three of space.
        return con.rowText(screenRow, 12 + 15 * (slot - 1), 12 + 15 * (slot - 1) + 11);
    }
    bool highlighted(int screenRow, int slot) {
        // Looks at the first cell of the slot only; OneFileBoxAndHighlight checks where the
        // highlight ends.
        const Cell& c = con.cellAt(screenRow, 12 + 15 * (slot - 1));
        return c.foreground == 0 && c.background == 7;
    }
};

std::string field(const std::string& name) {
    std::string s = name;
    // Pads to the width of a slot, but would also cut a longer name, so it suits names of up to
    // twelve characters.
    s.resize(12, ' ');
    return s;
}

}  // namespace

TEST_F(FilePickerTest, OneFileBoxAndHighlight) {
    createNumbered(1);
    // Fixes the colours outside the highlight, so that a background of 0 beside it means
    // something.
    con.setColour(7, 0);
    con.clearScreen();
    EXPECT_EQ(pick({key::ESC}), std::nullopt);
    std::string across;
    // The line character takes several bytes in UTF-8, so it is appended as a string and not by a
    // count of chars.
    for (int i = 0; i < 59; ++i) across += "═";
    EXPECT_EQ(con.rowText(5, 10, 70), "╔" + across + "╗");
    for (int r = 6; r <= 19; ++r) {
        EXPECT_EQ(con.rowText(r, 10, 10), "║");
        EXPECT_EQ(con.rowText(r, 70, 70), "║");
    }
    EXPECT_EQ(con.rowText(20, 10, 70), "╚" + across + "╝");
    // One blank, twelve cells of name and 46 blanks fill the 59 columns inside the frame.
    EXPECT_EQ(con.rowText(6, 11, 69), " " + field("F01.SNA") + std::string(46, ' '));
    EXPECT_TRUE(highlighted(6, 1));
    EXPECT_EQ(con.cellAt(6, 23).background, 7);  // all twelve cells
    EXPECT_EQ(con.cellAt(6, 24).background, 0);
    EXPECT_EQ(con.rowText(7, 11, 69), std::string(59, ' '));
    EXPECT_EQ(pick({key::ENTER}), "F01.SNA");  // no trailing blanks
}

// The keys leave out the closing Enter, which the test adds.
struct PickerCase {
    int files;
    ScriptKeys keys;
    std::string chosen;
    int firstRowShown;  // grid row on screen row 6
};

TEST_F(FilePickerTest, KeyTable) {
    // End goes to the last name only when more than four names follow: of ten files it leaves F06
    // where it is, but takes F05 to F10. The window scrolls only when the highlight would leave
    // it, so going up from F57 the top row stays 2 until row 1 is reached. The two clicks fall in
    // the gap after slot 1 and on an empty row, and choose nothing.
    const std::vector<PickerCase> cases = {
        {1, {}, "F01.SNA", 1},
        {1, {key::RIGHT, key::DOWN, key::END, key::LEFT, key::UP, key::HOME}, "F01.SNA", 1},
        {5, {key::RIGHT, key::DOWN}, "F02.SNA", 1},  // nothing below slot 2
        {5, {key::RIGHT, key::RIGHT, key::RIGHT}, "F04.SNA", 1},
        {5, key::RIGHT * 4, "F05.SNA", 1},  // slot 4 to slot 1 of the next row
        {5, key::RIGHT * 5, "F05.SNA", 1},  // the last name
        {5, key::RIGHT * 4 + key::LEFT, "F04.SNA", 1},
        {5, {key::DOWN}, "F05.SNA", 1},
        {5, {key::DOWN, key::UP}, "F01.SNA", 1},
        {5, {key::END}, "F01.SNA", 1},  // only four names follow
        {5, {key::LEFT, key::UP}, "F01.SNA", 1},
        {10, {key::END}, "F10.SNA", 1},
        {10, key::RIGHT * 5 + key::END, "F06.SNA", 1},
        {10, {key::DOWN, key::END}, "F10.SNA", 1},
        {10, {key::END, key::HOME}, "F01.SNA", 1},
        {10, {"x", key::F1, key::PGDN, key::INS, key::BACKSPACE}, "F01.SNA", 1},
        {10, {key::mouse(key::MouseAction::WheelDown, 6, 12)}, "F05.SNA", 1},  // the wheel as Down
        {10,
         {key::mouse(key::MouseAction::Click, 6, 24), key::mouse(key::MouseAction::Click, 9, 12)},
         "F01.SNA",
         1},
        {60, key::DOWN * 13, "F53.SNA", 1},
        {60, key::DOWN * 14, "F57.SNA", 2},  // the window scrolls to rows 2-15
        {60, key::DOWN * 15, "F57.SNA", 2},
        {60, key::DOWN * 14 + key::HOME, "F01.SNA", 1},
        {60, {key::END}, "F60.SNA", 2},
        {60, key::UP * 1 + key::END + key::LEFT, "F59.SNA", 2},
        {60, key::DOWN * 14 + key::UP * 13, "F05.SNA", 2},
        {60, key::DOWN * 14 + key::UP * 14, "F01.SNA", 1},
        {60, key::DOWN * 14 + key::UP * 13 + key::LEFT, "F04.SNA", 1},
        {60, key::DOWN * 13 + key::RIGHT * 4, "F57.SNA", 2},
    };
    createNumbered(60);
    // The folder is cut down to one file and then filled again step by step.
    for (int n : {1, 5, 10, 60}) {
        // Keep the first n files of the folder for the cases of n files.
        for (int i = 1; i <= 60; ++i) {
            const fs::path p = fs::path(dir) / numbered(i);
            if (i <= n && !fs::exists(p)) create(numbered(i));
            if (i > n && fs::exists(p)) fs::remove(p);
        }
        for (const auto& c : cases) {
            if (c.files != n) continue;
            SCOPED_TRACE(testing::Message() << n << " files, " << c.keys.size() << " keys to " << c.chosen);
            // Nothing drawn for the case before may pass for output of this one.
            con.clearScreen();
            EXPECT_EQ(pick(c.keys + key::ENTER), c.chosen);
            // Top row 2 starts with name 4 * 1 + 1, F05.
            EXPECT_EQ(slotCells(6, 1), field(numbered(4 * (c.firstRowShown - 1) + 1)));
            // The files divided by four, rounded up: 5 files take 2 rows and 60 take 15.
            const int rows = 1 + (n - 1) / 4;
            const int lastShown = std::min(rows, c.firstRowShown + 13);
            // The window holds 14 rows. With 60 files and top row 2, the last row shown is 15, on
            // screen row 6 + 15 - 2 = 19.
            const int lastOnScreen = 6 + lastShown - c.firstRowShown;
            EXPECT_EQ(slotCells(lastOnScreen, 1), field(numbered(4 * (lastShown - 1) + 1)));
            // Exactly one slot carries the highlight, the chosen one.
            const int chosen = std::stoi(c.chosen.substr(1, 2));
            for (int r = 6; r <= 19; ++r)
                for (int s = 1; s <= 4; ++s) {
                    // With top row 2, screen row 8 shows grid row 4, whose first slot is name 13.
                    const int gridRow = c.firstRowShown + r - 6;
                    EXPECT_EQ(highlighted(r, s), 4 * (gridRow - 1) + s == chosen)
                        << "row " << r << " slot " << s;
                }
        }
    }
}

// A click on a name chooses it, in whatever part of the window.
TEST_F(FilePickerTest, ClickChoosesAName) {
    createNumbered(60);
    // No Enter follows: the click itself closes the picker with the name.
    EXPECT_EQ(pick({key::mouse(key::MouseAction::Click, 6, 27)}), "F02.SNA");
    EXPECT_EQ(pick({key::mouse(key::MouseAction::Click, 8, 57)}), "F12.SNA");  // last cell of slot 4
    EXPECT_EQ(pick({key::mouse(key::MouseAction::Click, 19, 12)}), "F53.SNA");
    // After 14 times Down the top row is the second of the grid, so the same place on the screen
    // gives F05 instead of F01.
    EXPECT_EQ(pick(key::DOWN * 14 + key::mouse(key::MouseAction::Click, 6, 12)), "F05.SNA");  // scrolled
}

TEST_F(FilePickerTest, SixtyFilesShowFourteenRows) {
    createNumbered(60);
    pick({key::ESC});
    // Fourteen rows of four names show 56 of the 60, so the last row starts at F53.
    EXPECT_EQ(con.rowText(19, 12, 69), field("F53.SNA") + "   " + field("F54.SNA") + "   " +
                                           field("F55.SNA") + "   " + field("F56.SNA") + " ");
    pick(key::DOWN * 14 + key::ESC);
    EXPECT_EQ(con.rowText(6, 12, 23), "F05.SNA     ");
    EXPECT_EQ(con.rowText(19, 12, 69), field("F57.SNA") + "   " + field("F58.SNA") + "   " +
                                           field("F59.SNA") + "   " + field("F60.SNA") + " ");
}

TEST_F(FilePickerTest, MatchesAnyCaseAndSortsByCharacterCodes) {
    // Capitals have lower codes than small letters, so C.Sna comes before b.sna. An ending must
    // match whole: .SNAP does not count as .SNA.
    for (const char* name : {"b.sna", "A.SNA", "C.Sna", "D.Z80", "E.SNAP", "snafu"}) create(name);
    // A folder is left out even when its name has the right ending.
    fs::create_directory(fs::path(dir) / "SUB.SNA");
    EXPECT_EQ(pick({key::ESC}), std::nullopt);
    EXPECT_EQ(con.rowText(6, 12, 69), field("A.SNA") + "   " + field("C.Sna") + "   " + field("b.sna") +
                                          "   " + std::string(13, ' '));
    EXPECT_EQ(pick({key::RIGHT, key::RIGHT, key::ENTER}), "b.sna");
    EXPECT_EQ(pick({key::ENTER}, ".z80"), "D.Z80");
    // The extension may also be given as a pattern with a star.
    EXPECT_EQ(pick({key::ENTER}, "*.Z80"), "D.Z80");
}

TEST_F(FilePickerTest, LongNamesAreShortenedVisiblyAndReturnedWhole) {
    for (const char* name : {"A_VERY_LONG_NAME.SNA", "TWELVE_C.SNA", "THIRTEEN.SNA1.SNA"}) create(name);
    EXPECT_EQ(pick({key::ESC}), std::nullopt);
    // Eleven characters and a ~ fill the twelve cells, so a shortened name cannot be taken for a
    // whole one.
    EXPECT_EQ(slotCells(6, 1), "A_VERY_LONG~");
    EXPECT_EQ(slotCells(6, 2), "THIRTEEN.SN~");
    EXPECT_EQ(slotCells(6, 3), "TWELVE_C.SNA");  // twelve characters fit
    // The space between slots stays blank beside a shortened name.
    EXPECT_EQ(con.rowText(6, 12 + 12, 12 + 14), "   ");
    EXPECT_EQ(pick({key::ENTER}), "A_VERY_LONG_NAME.SNA");
    EXPECT_EQ(pick({key::RIGHT, key::ENTER}), "THIRTEEN.SNA1.SNA");
}

TEST_F(FilePickerTest, ReadsTheFolderEachTimeItOpens) {
    create("A.SNA");
    // With a single file Right has nowhere to go; once B.SNA exists, the same keys reach it.
    EXPECT_EQ(pick({key::RIGHT, key::ENTER}), "A.SNA");
    create("B.SNA");
    EXPECT_EQ(pick({key::RIGHT, key::ENTER}), "B.SNA");
    fs::remove(fs::path(dir) / "A.SNA");
    EXPECT_EQ(pick({key::ESC}), std::nullopt);
    EXPECT_EQ(con.rowText(6, 12, 23), "B.SNA       ");
    // The second slot is blank again: nothing is left of the two names shown before.
    EXPECT_EQ(con.rowText(6, 27, 38), std::string(12, ' '));
}

// The listing sorts by the names' bytes however long their common start, and takes several
// endings at once; in a small folder and in one of hundreds of names, which is sorted apart.
TEST_F(FilePickerTest, ListingSortsByBytesPastTheFirstEight) {
    // The literal with \xc3\xa4 is split because the b after it is a hex digit and would be read
    // as part of the escape.
    std::vector<std::string> names = {"ABCDEFGH.SNA", "ABCDEFGHI.SNA", "ABCDEFG.SNA", "ABCDEFGH1.sna",
                                      "\xc3\xa4" "b.SNA", "A.SNA", "ABCDEFGHIJKLMNOP.SNA", "ABCDEFGHIJKLMNOA.SNA"};
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // Names that differ in every one of their first eight bytes, or only past them.
            const std::string stems[] = {"S", "s", "GAME", "GAMEFILE", "GAMEFILE0", "\xc3\xa4", "~"};
            for (const std::string& stem : stems)
                for (int i = 0; i < 70; ++i) names.push_back(stem + std::to_string(i * 37 % 101) + ".sna");
        }
        for (const std::string& n : names) create(n);
        for (const char* other : {"Z.szx", "y.SZX", "x.tap"}) create(other);
        std::vector<std::string> expected = names;
        // std::string compares its bytes as unsigned, so names that start with C3h come after the
        // ASCII ones; the listing must agree.
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(listFilesWithExtension(dir, ".SNA"), expected);
        expected.insert(expected.end(), {"Z.szx", "y.SZX"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listFilesWithExtensions(dir, {".sna", ".SZX"}), expected);
        EXPECT_TRUE(anyFileWithExtensions(dir, {".tap"}));
        EXPECT_FALSE(anyFileWithExtensions(dir, {".z80"}));
    }
}

// A folder whose names last changed long ago is listed from the last reading while it stays
// so; a name added, or its time set back by hand, is seen at once.
TEST_F(FilePickerTest, ListingOfAnUnchangedFolderIsKeptAndAChangeIsSeen) {
    create("A.SNA");
    // Sets the access and modification times of the folder to a fixed moment long past. The ASSERT
    // leaves only the lambda, not the test.
    auto age = [&] {
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
    };
    age();
    EXPECT_EQ(listFilesWithExtension(dir, ".SNA"), std::vector<std::string>{"A.SNA"});
    // The second call may be answered from the kept listing and must give the same.
    EXPECT_EQ(listFilesWithExtension(dir, ".SNA"), std::vector<std::string>{"A.SNA"});
    create("B.SNA");
    EXPECT_EQ(listFilesWithExtension(dir, ".SNA"), (std::vector<std::string>{"A.SNA", "B.SNA"}));
    age();
    EXPECT_EQ(listFilesWithExtension(dir, ".SNA"), (std::vector<std::string>{"A.SNA", "B.SNA"}));
    fs::remove(fs::path(dir) / "A.SNA");
    // utimensat cannot set the change time, which moves on with the removal and with this call.
    // The modification time alone would look the same as before.
    age();  // the same old time again: the change time tells
    EXPECT_EQ(listFilesWithExtension(dir, ".SNA"), std::vector<std::string>{"B.SNA"});
    // A listing kept for more endings gives the names of fewer.
    create("c.z80");
    age();
    // This listing covers both endings; the calls after it must pick out the names of the one they
    // ask for.
    EXPECT_EQ(listFilesWithExtensions(dir, {".SNA", ".Z80"}), (std::vector<std::string>{"B.SNA", "c.z80"}));
    EXPECT_EQ(listFilesWithExtension(dir, ".z80"), std::vector<std::string>{"c.z80"});
    EXPECT_EQ(listFilesWithExtension(dir, ".SNA"), std::vector<std::string>{"B.SNA"});
    EXPECT_EQ(listFilesWithExtension(dir, ".szx"), std::vector<std::string>{});
}

TEST_F(FilePickerTest, NoFilesBeepsAndReturnsEsc) {
    create("A.Z80");
    con.writeAt(5, 10, "untouched");
    // The script is empty, so asking for a key would throw: the picker has to return without
    // reading one.
    EXPECT_EQ(pick({}), std::nullopt);
    EXPECT_EQ(backend.beeps, 1);
    // The frame would start at this place, so the text shows that no window was drawn.
    EXPECT_EQ(con.rowText(5, 10, 18), "untouched");
}

TEST_F(FilePickerTest, CursorIsHiddenWhileOpenAndRestoredAfterwards) {
    create("A.SNA");
    con.showCursor(true);
    backend.push({key::RIGHT});
    // The script has no closing key, so it runs out while the picker is open and the exception
    // leaves the console as it was at that moment.
    EXPECT_THROW(pickFile(con, ".SNA", dir), ScriptEnded);
    EXPECT_FALSE(con.cursorVisible());
    // The exception left the cursor hidden, so it is shown again before the picker is closed in
    // the ordinary way.
    con.showCursor(true);
    pick({key::ENTER});
    EXPECT_TRUE(con.cursorVisible());
}
