// The terminal presenter driven through a pseudo-terminal: what it sends is read back from
// the master side and replayed on a small screen emulator.
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/sgr_meaning.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "tables/cp437.h"

using namespace qelt;

namespace {

// Understands what the presenter sends: cursor moves, SGR colours, erase, the private modes
// and UTF-8 text. Colours are kept as DOS colours (-1: the terminal's default).
struct Emulator {
    // Declared ahead of the vectors because members are initialised in the order of their
    // declaration, and the vectors take their sizes from these two.
    int COLUMNS = 80, ROWS = 25;
    Emulator() = default;
    Emulator(int columns, int rows) : COLUMNS(columns), ROWS(rows) {}
    std::vector<char32_t> glyph = std::vector<char32_t>(ROWS * COLUMNS, U' ');
    std::vector<int> fg = std::vector<int>(ROWS * COLUMNS, -1), bg = std::vector<int>(ROWS * COLUMNS, -1);
    // Row and column count from 1 as in the terminal's own sequences, so a cell's index is (row -
    // 1) * COLUMNS + (column - 1): row 25, column 80 of the usual screen is 1999.
    int row = 1, column = 1, curFg = -1, curBg = -1;
    // These start as a terminal has them before any program runs, so a test can see both that a
    // mode was entered and that it was left again.
    bool cursorVisible = true, alternate = false, autowrap = true, mouseButtons = false, mouseSgr = false;
    int cursorStyle = 0, bells = 0;
    std::string unknown;  // sequences it does not know
    // 24-bit colours as they were sent (0xRRGGBB; -1 where none was).
    std::vector<long> rgbFg = std::vector<long>(ROWS * COLUMNS, -1),
                      rgbBg = std::vector<long>(ROWS * COLUMNS, -1);
    long curRgbFg = -1, curRgbBg = -1;
    std::vector<bool> written = std::vector<bool>(ROWS * COLUMNS, false);

    // Stores the character with the colours now in force and steps right. In the last column the
    // position stays where it is, as in a terminal with autowrap off, so a full bottom row does
    // not scroll the screen.
    void put(char32_t c) {
        int i = (row - 1) * COLUMNS + (column - 1);
        glyph[i] = c;
        fg[i] = curFg;
        bg[i] = curBg;
        rgbFg[i] = curRgbFg;
        rgbBg[i] = curRgbBg;
        written[i] = true;
        if (column < COLUMNS) ++column;
    }

    // Carries out one control sequence, already split by feed() into its parameter bytes,
    // intermediate bytes and final byte. What it does not recognise goes into `unknown`, which
    // tests check to be empty; private modes set by h or l are the exception and pass without a
    // trace.
    void csi(const std::string& params, const std::string& inter, char final) {
        std::vector<int> p;
        bool priv = !params.empty() && params[0] == '?';
        std::string body = priv ? params.substr(1) : params;
        int v = -1;
        // The added semicolon closes the last number. "12;30" gives {12, 30}, while an omitted
        // number stays at -1: "" gives {-1} and ";5" gives {-1, 5}.
        for (char c : body + ";") {
            if (c == ';') {
                p.push_back(v);
                v = -1;
            } else {
                v = (v < 0 ? 0 : v) * 10 + (c - '0');
            }
        }
        // Reads parameter i, or the default d where it was omitted or not sent at all.
        auto at = [&](std::size_t i, int d) { return i < p.size() && p[i] >= 0 ? p[i] : d; };
        if (priv && (final == 'h' || final == 'l')) {
            bool on = final == 'h';
            for (int m : p) {
                if (m == 25)
                    cursorVisible = on;
                else if (m == 1049)
                    alternate = on;
                else if (m == 7)
                    autowrap = on;
                else if (m == 1000 || m == 1002)
                    mouseButtons = on;
                else if (m == 1006)
                    mouseSgr = on;
            }
            return;
        }
        if (inter == " " && final == 'q') {
            cursorStyle = at(0, 0);
            return;
        }
        switch (final) {
            // Omitted numbers mean 1, so "\x1b[3H" goes to the first column of row 3.
            case 'H':
                row = at(0, 1);
                column = at(1, 1);
                return;
            case 'C':
                column = std::min(COLUMNS, column + at(0, 1));
                return;
            // Any erase clears the whole screen, whatever its parameter, and takes the colours now
            // in force, not the defaults.
            case 'J':
                std::fill(glyph.begin(), glyph.end(), U' ');
                std::fill(fg.begin(), fg.end(), curFg);
                std::fill(bg.begin(), bg.end(), curBg);
                std::fill(rgbFg.begin(), rgbFg.end(), curRgbFg);
                std::fill(rgbBg.begin(), rgbBg.end(), curRgbBg);
                std::fill(written.begin(), written.end(), false);  // erased, not written
                return;
            case 'm':
                for (std::size_t k = 0; k < p.size(); ++k) {
                    int n = p[k];
                    // A 24-bit colour is five numbers: 38 or 48, then 2, then red, green and blue.
                    // In "38;2;0;0;170;48;2;170;0;0" the foreground takes indexes 0 to 4 and the
                    // background 5 to 9. The size check keeps a cut-off sequence from being read
                    // past its end.
                    if ((n == 38 || n == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                        // The ANSI number goes back to -1 with it, so a cell can be told to have
                        // been coloured without any ANSI number.
                        long rgb = (long{p[k + 2]} << 16) | (long{p[k + 3]} << 8) | p[k + 4];
                        (n == 38 ? curRgbFg : curRgbBg) = rgb;
                        (n == 38 ? curFg : curBg) = -1;
                        // Steps over the components; otherwise a blue of 0 would be taken for a
                        // reset and a red of 38 for the start of another colour.
                        k += 4;
                    } else if (n <= 0) {
                        // Both an explicit 0 and an omitted number, held as -1, reset all colours.
                        curFg = curBg = -1;
                        curRgbFg = curRgbBg = -1;
                    } else if (auto front = fx::sgrForeground(n)) {
                        curFg = *front;
                    } else if (auto behind = fx::sgrBackground(n); behind && *behind < 8) {
                        // Backgrounds 8-15 are not accepted here and end up in `unknown`.
                        curBg = *behind;  // text backgrounds are 0-7
                    } else {
                        unknown += "SGR" + std::to_string(n) + " ";
                    }
                }
                return;
            case 'c':
                return;  // the device attributes query
            default:
                unknown += "CSI" + params + inter + final + " ";
        }
    }

    // Splits a stream of bytes into control sequences, control characters and UTF-8 text, and
    // applies each in turn. Position, colours and modes carry over from one call to the next, but
    // a sequence cut in two does not, so each call needs whole sequences. drain() gives them by
    // reading until the presenter has fallen quiet.
    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                // Parameter bytes are 30h-3Fh, intermediate ones 20h-2Fh, and one final byte ends
                // the sequence. "\x1b[3 q" splits into "3", a space and 'q', the cursor's style.
                std::size_t j = i + 2;
                std::string params, inter;
                while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3f) params += bytes[j++];
                while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2f) inter += bytes[j++];
                csi(params, inter, bytes[j]);
                i = j + 1;
            } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '_') {
                // An application program command, the form kitty's pictures travel in. It is
                // passed over up to and including its two-byte terminator, since its contents are
                // not text for the cells.
                i = bytes.find("\x1b\\", i) + 2;
            } else if (c == 0x1b) {
                unknown += "ESC ";
                i += 2;
            } else if (c == '\r') {
                column = 1;
                ++i;
            } else if (c == '\n') {
                // Moves down only and keeps the column, as a terminal does when nothing turns a
                // line feed into CR LF.
                ++row;
                ++i;
            } else if (c == '\a') {
                ++bells;
                ++i;
            } else if (c == 0x18) {
                // CAN only cancels a sequence under way, so it leaves no character on the screen.
                ++i;
            } else if (c < 0x80) {
                put(c);
                ++i;
            } else {
                // The lead byte tells the length and gives its low bits, and each later byte adds
                // six. For E2 95 94 the length is 3 and the start value 2; adding 15h gives 95h,
                // and adding 14h gives 2554h, the double-line corner.
                int n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
                char32_t cp = c & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
                for (int k = 1; k < n; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3f);
                put(cp);
                i += n;
            }
        }
    }

    // "" when the emulated screen shows what the console holds, else the first difference.
    std::string differenceFrom(const Console& con) const {
        // Compares colours as well as characters, blanks included. It fits an emulator no larger
        // than the console and one fed with ANSI colours: 24-bit colours leave fg and bg at -1, so
        // the tests for those read the arrays themselves.
        for (int r = 1; r <= ROWS; ++r) {
            for (int c = 1; c <= COLUMNS; ++c) {
                int i = (r - 1) * COLUMNS + (c - 1);
                const Cell& cell = con.cellAt(r, c);
                if (glyph[i] != CP437_TO_UNICODE[cell.code] || fg[i] != cell.foreground ||
                    bg[i] != cell.background)
                    return "cell " + std::to_string(r) + "," + std::to_string(c) + ": shows U+" +
                           std::to_string(glyph[i]) + " " + std::to_string(fg[i]) + "/" +
                           std::to_string(bg[i]) + ", model " + std::to_string(cell.code) + " " +
                           std::to_string(cell.foreground) + "/" + std::to_string(cell.background);
            }
        }
        return "";
    }
};

// Gives each test its own pseudo-terminal. The backend under test holds the slave as if it were
// the real terminal, while the test sits at the master, where it types keys and reads what was
// sent. Console calls change the model, and a readKey() or flush() sends the changes.
struct TerminalTest : ::testing::Test {
    int master = -1, slave = -1;
    // The slave's settings before any backend has touched it, for comparing once the terminal has
    // been given back.
    termios original{};

    void SetUp() override {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        tcgetattr(slave, &original);
        // Overrides whatever the shell running the tests has set, so pictures are drawn the same
        // way everywhere.
        setenv("QELT_PICTURES", "blocks", 1);
    }
    void TearDown() override {
        unsetenv("QELT_PICTURES");
        close(slave);
        close(master);
    }

    TerminalOptions options() const {
        TerminalOptions o;
        o.input = slave;
        o.output = slave;
        // Generous waits, so that a busy machine neither splits a sequence nor misses an answer.
        o.escapeWaitMs = 300;
        o.replyWaitMs = 1000;
        // With this, readKey() returns key::NONE after about 10 ms without input, and the tests
        // use such a call to send what was drawn.
        o.pollWaitMs = 10;  // the program blocks; a test polls
        return o;
    }

    // Everything the presenter has sent so far.
    std::string drain() const {
        std::string out;
        char buf[8192];
        pollfd p{master, POLLIN, 0};
        // Reads until nothing has come for 50 ms. Each call therefore costs at least that long on
        // a quiet terminal, and an empty result means the presenter really sent nothing in that
        // time.
        while (poll(&p, 1, 50) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    void type(const std::string& bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Setting the size on the master makes the kernel signal only the foreground processes of that
    // terminal. The test process is not one of them, so it raises SIGWINCH itself; raise() returns
    // only after the handler has run.
    void resize(int columns, int rows) const {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(columns);
        ioctl(master, TIOCSWINSZ, &ws);
        raise(SIGWINCH);
    }

    // Polls until a key arrives (the presenter waits a few milliseconds per poll).
    static Key nextKey(Console& con) {
        // Bounded so that a lost key fails the test instead of hanging it: 500 polls of 10 ms make
        // about five seconds, which leaves ample room for the 300 ms Esc wait.
        for (int i = 0; i < 500; ++i) {
            Key k = con.readKey();
            if (!k.empty()) return k;
        }
        return key::NONE;
    }
};

// Covers the awkward places: the first cell, and the ten digits from column 71 that end in the
// last cell of the last row, where a terminal with autowrap on could scroll. The cursor is left at
// 5,6, the position tests expect afterwards.
void drawSample(Console& con) {
    con.setColour(7, 0);
    con.clearScreen();
    con.setColour(15, 1);
    con.writeAt(1, 1, utf8ToCp437("╔══ qelt ══╗"));
    con.setColour(14, 4);
    con.writeAt(12, 30, "Hello");
    con.setColour(0, 7);
    con.writeAt(25, 71, "0123456789");
    con.moveCursor(5, 6);
}

}  // namespace

TEST_F(TerminalTest, FirstFlushEntersTheModesAndDrawsTheScreen) {
    TerminalBackend term(options());
    Console con(term);
    drawSample(con);
    // No key is waiting; the call is made to send the drawing, since writing to the console alone
    // sends nothing.
    EXPECT_EQ(con.readKey(), key::NONE);
    std::string sent = drain();
    // xterm's meta mode only where asked (kitty logs every mode it does not know).
    EXPECT_EQ(sent.find("\x1b[?1036h"), std::string::npos);
    Emulator screen;
    screen.feed(sent);
    EXPECT_TRUE(screen.alternate);
    EXPECT_FALSE(screen.autowrap);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorStyle, 3);  // the console's underline cursor
    EXPECT_EQ(screen.row, 5);
    EXPECT_EQ(screen.column, 6);
    EXPECT_EQ(screen.differenceFrom(con), "");
    EXPECT_EQ(screen.unknown, "");

    // Raw mode while open.
    termios now{};
    tcgetattr(slave, &now);
    // With ECHO off the terminal does not print typed keys over the screen, and with ICANON off
    // they arrive one by one without waiting for Enter.
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON), 0u);
}

TEST_F(TerminalTest, LaterFlushesSendOnlyWhatChanged) {
    TerminalBackend term(options());
    Console con(term);
    drawSample(con);
    con.readKey();
    Emulator screen;
    // The emulator has to see the first full drawing, because what follows holds only differences
    // and makes no sense on an empty screen.
    screen.feed(drain());

    con.readKey();
    EXPECT_EQ(drain(), "") << "nothing changed, nothing sent";

    con.setColour(14, 4);
    // Replaces the "e" of "Hello", which starts in column 30. The limit of 32 bytes leaves room
    // for a move, the colours, the letter and the cursor's way back, but not for a redrawn row.
    con.writeAt(12, 31, "a");  // the same colours as its neighbours
    con.moveCursor(5, 6);
    con.readKey();
    std::string sent = drain();
    EXPECT_LE(sent.size(), 32u) << sent;
    screen.feed(sent);
    EXPECT_EQ(screen.differenceFrom(con), "");
    EXPECT_EQ(screen.row, 5);
    EXPECT_EQ(screen.column, 6);

    // Several changes along a row: the gaps are bridged, colours not sent again.
    con.setColour(7, 0);
    con.writeAt(3, 1, "ab");
    con.writeAt(3, 5, "cd");
    con.writeAt(3, 40, "ef");
    con.showCursor(false);
    con.readKey();
    sent = drain();
    // After "ab" the two unchanged cells in columns 3 and 4 are sent as blanks, which is shorter
    // than a cursor move. "cd" then ends with the cursor in column 7, and 33 steps right reach
    // column 40. The cursor is hidden at the end, so no move back to its place follows.
    EXPECT_EQ(sent, "\x1b[3H\x1b[37;40mab  cd\x1b[33Cef\x1b[?25l");
    screen.feed(sent);
    EXPECT_EQ(screen.differenceFrom(con), "");
    EXPECT_FALSE(screen.cursorVisible);
}

TEST_F(TerminalTest, PageChangeStaysWellUnderTwoKilobytes) {
    TerminalBackend term(options());
    Console con(term);
    con.clearScreen();
    // Writes 22 rows of a memory dump, 29 characters each. At 0x4000 the first row reads "4000  00
    // 00 00 3E C9 00 00 FF". The fixed bytes 3E, C9, 00 and FF are the same on both pages, so the
    // second flush has gaps it can skip inside each row.
    auto page = [&](int start) {
        for (int r = 2; r <= 23; ++r) {
            char line[64];
            int a = start + (r - 2) * 8;
            std::snprintf(line, sizeof line, "%04X  %02X %02X %02X %02X %02X %02X %02X %02X", a & 0xffff,
                          a & 255, (a >> 3) & 255, (a * 7) & 255, 0x3e, 0xc9, (a * 3) & 255, 0, 0xff);
            con.setColour(7, 0);
            con.writeAt(r, 2, line);
        }
    };
    page(0x4000);
    con.readKey();
    Emulator screen;
    screen.feed(drain());
    page(0x9a37);
    con.readKey();
    std::string sent = drain();
    EXPECT_LT(sent.size(), 2048u);
    screen.feed(sent);
    EXPECT_EQ(screen.differenceFrom(con), "");
}

// Compares the presenter's differences with the model over many scattered changes. The emulator is
// kept through all rounds, so a cell missed in one round still shows as wrong in a later one
// unless it is overwritten.
TEST_F(TerminalTest, ChangesOfOneCharacterOrOneColourAnywhereAllArrive) {
    TerminalBackend term(options());
    Console con(term);
    con.clearScreen();
    con.readKey();
    Emulator screen;
    screen.feed(drain());
    // Rounds of cells changed in their character, foreground or background alone, at every
    // offset in a row, the first and last columns included.
    unsigned state = 12345;
    // A small generator with a fixed seed, so a failure comes back the same on every run and
    // machine. It uses the upper bits because the low bits of such a generator repeat after very
    // few steps.
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int round = 0; round < 6; ++round) {
        for (int k = 0; k < 120; ++k) {
            const int row = static_cast<int>(next(SCREEN_ROWS)) + 1;
            // Every third change goes to an edge: an even k picks the last column and an odd one
            // the first, so k = 0 gives column 80 and k = 3 column 1.
            const int column =
                k % 3 == 0 ? (k % 2 ? 1 : SCREEN_COLUMNS) : static_cast<int>(next(SCREEN_COLUMNS)) + 1;
            const Cell old = con.cellAt(row, column);
            int fg = old.foreground, bg = old.background, code = old.code;
            // Adding 1 to 15 modulo 16, or 1 to 7 modulo 8, cannot give the old colour back, so
            // those two branches each make a real change to a cell. A new character may happen to
            // equal the old one.
            switch (next(3)) {
                case 0:
                    code = static_cast<int>(next(256));
                    break;
                case 1:
                    fg = (fg + 1 + static_cast<int>(next(15))) % 16;
                    break;
                default:
                    bg = (bg + 1 + static_cast<int>(next(7))) % 8;
                    break;
            }
            con.setColour(fg, bg);
            con.writeAt(row, column, std::string(1, static_cast<char>(code)));
        }
        con.moveCursor(1, 1);
        con.readKey();
        screen.feed(drain());
        // ASSERT, because the next round's differences build on this screen and would only repeat
        // the same fault.
        ASSERT_EQ(screen.differenceFrom(con), "") << "round " << round;
        ASSERT_EQ(screen.unknown, "");
    }
}

TEST_F(TerminalTest, ColoursFollowTheAnsiOrder) {
    // DOS colours have blue in bit 0 and red in bit 2, ANSI has them the other way round, and
    // green stays in bit 1. So DOS 1 becomes ANSI 4, sent as 34, and DOS 4 becomes ANSI 1, sent as
    // 41. Foregrounds from 8 up use the 90s: 12 is 8 + 4, hence 91.
    EXPECT_EQ(sgrColours(1, 4), "\x1b[34;41m");  // blue on red
    EXPECT_EQ(sgrColours(3, 6), "\x1b[36;43m");  // cyan on brown
    EXPECT_EQ(sgrColours(6, 3), "\x1b[33;46m");
    EXPECT_EQ(sgrColours(12, 0), "\x1b[91;40m");  // light red
    EXPECT_EQ(sgrColours(9, 7), "\x1b[94;47m");   // light blue on light grey
    EXPECT_EQ(sgrColours(14, 2), "\x1b[93;42m");  // yellow
    EXPECT_EQ(sgrColours(8, 5), "\x1b[90;45m");

    TerminalBackend term(options());
    Console con(term);
    con.clearScreen();
    for (int fg = 0; fg < 16; ++fg) {
        // For 0 to 7 foreground and background are the same, so the character could not be seen,
        // yet both colours still have to arrive.
        con.setColour(fg, fg & 7);
        con.writeAt(2, fg + 1, "#");
    }
    con.readKey();
    Emulator screen;
    screen.feed(drain());
    EXPECT_EQ(screen.differenceFrom(con), "");
}

// What `read` makes of an environment that holds only `name`, set to `value` (nullptr:
// unset).
template <typename Read>
auto withOnly(const char* name, const char* value, Read read) {
    // The lambda below captures nothing, so it can be passed as a plain function pointer; what it
    // needs reaches it through these statics instead. They are set anew on every call, before
    // `read` runs.
    static const char* onlyName;
    static const char* onlyValue;
    onlyName = name;
    onlyValue = value;
    return read(
        [](const char* n) -> const char* { return std::string_view(n) == onlyName ? onlyValue : nullptr; });
}

// The PC text console's colours as 24-bit values, from the tests' own table.
long vgaRgb(int colour) { return static_cast<long>(fx::SGR_COLOURS[colour].rgb); }

TEST_F(TerminalTest, TrueColourSendsTheConsolePaletteExactly) {
    EXPECT_EQ(sgrColours(1, 4, ColourMode::TrueColour), "\x1b[38;2;0;0;170;48;2;170;0;0m");
    // Colour 6 is the odd one of the palette: brown, with its green at half strength, 85, and not
    // the dark yellow of 170, 170, 0.
    EXPECT_EQ(sgrColours(6, 7, ColourMode::TrueColour), "\x1b[38;2;170;85;0;48;2;170;170;170m");
    EXPECT_EQ(sgrColours(15, 0, ColourMode::TrueColour), "\x1b[38;2;255;255;255;48;2;0;0;0m");

    TerminalOptions o = options();
    o.colours = ColourMode::TrueColour;
    TerminalBackend term(o);
    Console con(term);
    con.clearScreen();
    for (int fg = 0; fg < 16; ++fg) {
        // Shifting by 3 keeps the background different from the foreground's low three bits, so a
        // mix-up of the two would show in each of the 16 cells.
        con.setColour(fg, (fg + 3) & 7);
        con.writeAt(2, fg + 1, "#");
    }
    con.readKey();
    Emulator screen;
    screen.feed(drain());
    EXPECT_EQ(screen.unknown, "");
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
            const Cell& cell = con.cellAt(r, c);
            std::size_t i = static_cast<std::size_t>((r - 1) * SCREEN_COLUMNS + (c - 1));
            // Counts only cells that received a character. An erase fills the screen with the
            // current colours too, but resets this mark, so a screen left merely erased fails
            // here.
            ASSERT_TRUE(screen.written[i]) << r << "," << c;
            ASSERT_EQ(screen.rgbFg[i], vgaRgb(cell.foreground)) << r << "," << c;
            ASSERT_EQ(screen.rgbBg[i], vgaRgb(cell.background)) << r << "," << c;
            ASSERT_EQ(screen.fg[i], -1) << "no ANSI colour number at " << r << "," << c;
        }
    }
}

TEST_F(TerminalTest, ColourModeFromTheEnvironment) {
    struct Case {
        const char* colorterm;
        ColourMode mode;
    };
    // The two accepted values have to match exactly, in lower case. Anything else, unset and empty
    // included, falls back to the 16 ANSI colours.
    for (const Case& c : {Case{"truecolor", ColourMode::TrueColour}, Case{"24bit", ColourMode::TrueColour},
                          Case{nullptr, ColourMode::Ansi16}, Case{"", ColourMode::Ansi16},
                          Case{"yes", ColourMode::Ansi16}, Case{"TRUECOLOR", ColourMode::Ansi16}}) {
        EXPECT_EQ(withOnly("COLORTERM", c.colorterm, colourModeFromEnvironment), c.mode)
            << (c.colorterm ? c.colorterm : "(unset)");
    }
}

// Every cell the program shows is written, blanks included, and in a larger terminal the
// cells beyond the screen are written as blanks in black.
TEST_F(TerminalTest, LargerTerminalGetsItsOutsideWrittenBlackInBothModes) {
    for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) {
        // The size is set before the backend opens, so its very first drawing already has to cover
        // 100x30.
        resize(100, 30);
        TerminalOptions o = options();
        o.colours = mode;
        TerminalBackend term(o);
        Console con(term);
        drawSample(con);
        con.readKey();
        // Must have the terminal's real size, since the width decides both the index of a cell and
        // where a move to the right stops.
        Emulator screen(100, 30);
        screen.feed(drain());
        for (int r = 1; r <= 30; ++r) {
            for (int c = 1; c <= 100; ++c) {
                std::size_t i = static_cast<std::size_t>((r - 1) * 100 + (c - 1));
                ASSERT_TRUE(screen.written[i]) << r << "," << c;
                // Inside the screen only the writing is checked here; the cells beyond it must
                // also be blank and black.
                if (r <= SCREEN_ROWS && c <= SCREEN_COLUMNS) continue;
                ASSERT_EQ(screen.glyph[i], U' ') << r << "," << c;
                // The emulator keeps ANSI and 24-bit colours apart, so black is 0 in one array or
                // the other, depending on the mode.
                if (mode == ColourMode::Ansi16)
                    ASSERT_EQ(screen.bg[i], 0) << r << "," << c;
                else
                    ASSERT_EQ(screen.rgbBg[i], 0x000000) << r << "," << c;
            }
        }
        resize(80, 25);
    }
}

TEST_F(TerminalTest, TooSmallMessageWrapsToFit) {
    struct Case {
        int columns, rows;
        std::vector<std::string> lines;
    };
    // Lines break at spaces where they can. The text up to "80x25" is 39 characters and fits 40
    // columns, and "terminal of at least" fills 20 exactly. A word wider than the row is cut, as
    // "needs" is at 4 columns, and lines beyond the number of rows are dropped, so at 10x2 only
    // the first two remain.
    const Case cases[] = {
        {79, 25, {"qelt needs a terminal of at least 80x25 (now 79x25)"}},
        {40, 10, {"qelt needs a terminal of at least 80x25", "(now 40x10)"}},
        {30, 5, {"qelt needs a terminal of at", "least 80x25 (now 30x5)"}},
        {20, 3, {"qelt needs a", "terminal of at least", "80x25 (now 20x3)"}},
        {10, 2, {"qelt needs", "a terminal"}},
        {4, 3, {"qelt", "need", "s a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminalTooSmallLines(c.columns, c.rows), c.lines) << c.columns << "x" << c.rows;
        for (const std::string& line : terminalTooSmallLines(c.columns, c.rows))
            EXPECT_LE(static_cast<int>(line.size()), c.columns);
    }
}

TEST_F(TerminalTest, EveryCodePageGlyphArrivesAsUtf8) {
    TerminalBackend term(options());
    Console con(term);
    con.clearScreen();
    for (int code = 0; code < 256; ++code) {
        // 80 codes to a row put all 256 on rows 1 to 4, the last, 255, at row 4, column 16. Codes
        // below 32 must come out as their glyphs; sent as raw bytes they would act as control
        // characters.
        con.moveCursor(1 + code / 80, 1 + code % 80);
        con.writeChar(static_cast<std::uint8_t>(code));
    }
    con.readKey();
    std::string sent = drain();
    EXPECT_NE(sent.find("\xe2\x95\x94"), std::string::npos);  // ╔ for code C9h
    EXPECT_NE(sent.find("\xe2\x98\xba"), std::string::npos);  // ☺ for code 1
    Emulator screen;
    screen.feed(sent);
    EXPECT_EQ(screen.differenceFrom(con), "");
}

TEST_F(TerminalTest, CursorShapeAndVisibilityFollowTheModel) {
    TerminalBackend term(options());
    Console con(term);
    con.readKey();
    // Throws away the opening sequences, so what the emulator sees afterwards comes from the
    // changes of shape alone.
    drain();
    con.setCursorShape(0, 8);
    con.readKey();
    Emulator screen;
    screen.feed(drain());
    EXPECT_EQ(screen.cursorStyle, 1);
    con.setCursorShape(7, 8);
    con.showCursor(false);
    // Sends the hidden state before the cursor is shown again. With both changes in one flush the
    // model would end where it began, and there would be nothing to send.
    con.readKey();
    con.showCursor(true);
    con.readKey();
    screen.feed(drain());
    EXPECT_EQ(screen.cursorStyle, 3);
    EXPECT_TRUE(screen.cursorVisible);
}

// As the program runs it, a read blocks with no time limit: a key ends it, and so does a
// resize, whose handler wakes the read through the pipe even when it runs on another thread.
TEST_F(TerminalTest, IdleReadBlocksUntilAKeyOrASignal) {
    TerminalOptions o = options();
    o.pollWaitMs = -1;
    TerminalBackend term(o);
    Console con(term);
    drawSample(con);
    // The picture goes out and is drained before the clock starts, so the blocking read below has
    // only the key to wait for.
    con.flush();
    drain();
    auto start = std::chrono::steady_clock::now();
    // Typing from another thread is necessary because this one is stuck inside readKey() until the
    // byte arrives.
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        type("k");
    });
    EXPECT_EQ(con.readKey(), Key::character('k'));
    typist.join();
    // Shows that the read really waited for the key sent after 150 ms and did not return early;
    // the 10 ms less are a margin for the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));

    start = std::chrono::steady_clock::now();
    // Does not use resize(), whose raise() would run the handler on the calling thread. A signal
    // sent to the whole process may be delivered to either thread, so the read cannot count on
    // being interrupted by it directly.
    std::thread resizer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        winsize ws{};
        ws.ws_row = 30;
        ws.ws_col = 100;
        ioctl(master, TIOCSWINSZ, &ws);
        kill(getpid(), SIGWINCH);
    });
    EXPECT_EQ(con.readKey(), key::NONE);  // woken without a key
    resizer.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    con.flush();
    EXPECT_EQ(term.geometry().columns, 100);
    Emulator screen(100, 30);
    screen.feed(drain());
    EXPECT_EQ(screen.glyph[0], U'╔');  // drawn again in full for the new size
    resize(80, 25);
}

TEST_F(TerminalTest, KeysArriveDecodedAndQueued) {
    TerminalBackend term(options());
    Console con(term);
    // Five keys in one write, which have to be cut apart and queued: Alt-F10 with the modifier 3
    // for Alt, a plain q, F1 in its ESC O form, DEL for Backspace and CR for Enter.
    type("\x1b[21;3~q\x1bOP\x7f\r");
    EXPECT_EQ(nextKey(con), key::ALT_F10);
    EXPECT_EQ(nextKey(con), Key::character('q'));
    EXPECT_EQ(nextKey(con), key::F1);
    EXPECT_EQ(nextKey(con), key::BACKSPACE);
    EXPECT_EQ(nextKey(con), key::ENTER);
    // Nothing follows, so this Esc is reported only after the 300 ms wait; nextKey() polls through
    // it.
    type("\x1b");
    EXPECT_EQ(nextKey(con), key::ESC);
    type("\x1bx");
    EXPECT_EQ(nextKey(con), key::ALT_X);
}

// Esc then a key a moment later is Alt with that key; a lone Esc counts once the wait is over.
TEST_F(TerminalTest, EscapeThenAKeyWithinTheWaitIsAlt) {
    TerminalOptions o = options();
    o.escapeWaitMs = DEFAULT_ESCAPE_WAIT_MS;
    TerminalBackend term(o);
    Console con(term);
    type("\x1b");
    // The Esc has been read but is held back: it may yet turn out to be the start of Alt with a
    // key.
    EXPECT_EQ(con.readKey(), key::NONE);
    // Has to stay shorter than DEFAULT_ESCAPE_WAIT_MS, or the Esc would count on its own and the x
    // arrive as a separate key.
    usleep(100'000);  // a person's pause between two keys
    type("x");
    EXPECT_EQ(nextKey(con), key::ALT_X);
    type("\x1b");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nextKey(con), key::ESC);
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(DEFAULT_ESCAPE_WAIT_MS - 20));
}

TEST_F(TerminalTest, EscapeWaitFromTheEnvironment) {
    struct Case {
        const char* escdelay;
        int ms;
    };
    // Only a string of plain digits is taken. Large values are brought down to the longest wait,
    // even 12345678901234, which does not fit a 32-bit int, while a sign, an exponent or a leading
    // space gives the default.
    for (const Case& c :
         {Case{nullptr, DEFAULT_ESCAPE_WAIT_MS}, Case{"", DEFAULT_ESCAPE_WAIT_MS}, Case{"100", 100},
          Case{"0", 0}, Case{"25", 25}, Case{"1000", 1000}, Case{"99999", LONGEST_ESCAPE_WAIT_MS},
          Case{"12345678901234", LONGEST_ESCAPE_WAIT_MS}, Case{"-5", DEFAULT_ESCAPE_WAIT_MS},
          Case{"1e3", DEFAULT_ESCAPE_WAIT_MS}, Case{" 50", DEFAULT_ESCAPE_WAIT_MS}}) {
        EXPECT_EQ(withOnly("ESCDELAY", c.escdelay, escapeWaitFromEnvironment), c.ms)
            << (c.escdelay ? c.escdelay : "(unset)");
    }
}

// With the mouse asked for, button events in the SGR form are on while the program holds
// the terminal and off again whenever it lets go; clicks and the wheel arrive as keys.
TEST_F(TerminalTest, MouseModesOnWhileOpenAndOffOnTheWayOut) {
    TerminalOptions o = options();
    o.mouse = true;
    {
        // The block ends this backend's life before the next one is made, because a second one
        // cannot be opened while the first holds the terminal.
        TerminalBackend term(o);
        Console con(term);
        con.readKey();
        Emulator screen;
        screen.feed(drain());
        EXPECT_TRUE(screen.mouseButtons);
        EXPECT_TRUE(screen.mouseSgr);
        // The SGR form gives button, column and row, with M for a press and m for a release. The
        // press at column 30, row 7 becomes a click at 7, 30, the release gives no key, and button
        // 65 is the wheel turned down.
        type("\x1b[<0;30;7M\x1b[<0;30;7m\x1b[<65;2;3M");
        EXPECT_EQ(nextKey(con), key::mouse(key::MouseAction::Click, 7, 30));
        EXPECT_EQ(nextKey(con), key::DOWN);  // the console gives the wheel as the arrows
        // Closed by hand so that the modes can be checked at once; the destructor still runs at
        // the end of the block and has to cope with a backend already closed.
        term.close();
        screen.feed(drain());
        EXPECT_FALSE(screen.mouseButtons);
        EXPECT_FALSE(screen.mouseSgr);
        EXPECT_FALSE(screen.alternate);
    }
    // Without it the modes are never sent.
    TerminalBackend term(options());
    Console con(term);
    con.readKey();
    std::string sent = drain();
    EXPECT_EQ(sent.find("\x1b[?1002h"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[?1006h"), std::string::npos);
}

TEST_F(TerminalTest, MetaModeOnlyWhereAskedAndOffAgainOnLeaving) {
    TerminalOptions o = options();
    o.metaMode = true;
    {
        TerminalBackend term(o);
        Console con(term);
        drawSample(con);
        con.readKey();
        // Searched for in the raw bytes, as the emulator lets private modes it does not track pass
        // without recording them.
        EXPECT_NE(drain().find("\x1b[?1036h"), std::string::npos);
    }
    // Sent by the destructor at the end of the block above, which is why it is looked for only
    // here.
    EXPECT_NE(drain().find("\x1b[?1036l"), std::string::npos);
    {
        TerminalBackend term(options());
        Console con(term);
        drawSample(con);
        con.readKey();
    }
    EXPECT_EQ(drain().find("1036"), std::string::npos);
}

// Meta mode for xterm, which says so in XTERM_VERSION (not kitty, whatever else is set).
TEST_F(TerminalTest, MetaModeAndThePicturesWarningFromTheEnvironment) {
    // Static so that the lambda can read it without a capture; each case replaces the whole list.
    static std::vector<std::pair<std::string, std::string>> vars;
    auto lookup = [](const char* name) -> const char* {
        for (auto& [k, v] : vars)
            if (k == name) return v.c_str();
        return nullptr;
    };
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        bool meta;
    } cases[] = {
        {{}, false},
        {{{"XTERM_VERSION", "XTerm(379)"}}, true},
        {{{"XTERM_VERSION", ""}}, false},
        {{{"XTERM_VERSION", "XTerm(379)"}, {"KITTY_WINDOW_ID", "1"}}, false},
        {{{"XTERM_VERSION", "XTerm(379)"}, {"TERM", "xterm-kitty"}}, false},
        {{{"TERM", "xterm-256color"}}, false},
    };
    for (const Case& c : cases) {
        vars = c.vars;
        EXPECT_EQ(metaModeFromEnvironment(lookup), c.meta);
    }
    // The accepted words give no warning, while "Sixel" does because of its capital: the
    // comparison is exact.
    for (const char* fine : {"sixel", "kitty", "blocks", ""})
        EXPECT_EQ(withOnly("QELT_PICTURES", fine, picturesVariableWarning), "") << fine;
    EXPECT_EQ(withOnly("QELT_PICTURES", nullptr, picturesVariableWarning), "");
    EXPECT_EQ(withOnly("QELT_PICTURES", "Sixel", picturesVariableWarning),
              "QELT_PICTURES=Sixel is not sixel, kitty or blocks; the terminal decides");
}

TEST_F(TerminalTest, MouseFromTheEnvironment) {
    struct Case {
        const char* value;
        bool on;
    };
    // Only the exact text "0" turns the mouse off; an unset variable or "00" leaves it on.
    for (const Case& c :
         {Case{nullptr, true}, Case{"1", true}, Case{"", true}, Case{"0", false}, Case{"00", true}}) {
        EXPECT_EQ(withOnly("QELT_MOUSE", c.value, mouseFromEnvironment), c.on)
            << (c.value ? c.value : "(unset)");
    }
}

TEST_F(TerminalTest, WorkGlancesAtKeysWithoutWaitingAndSlowPagesDropOne) {
    TerminalBackend term(options());
    Console con(term);
    EXPECT_EQ(con.checkKey(), key::NONE);
    type("ab");
    Key k;
    // checkKey() does not wait, and typed bytes can take a moment to cross the pseudo-terminal, so
    // the first key is asked for repeatedly. The b was written together with the a and is expected
    // at once.
    for (int i = 0; i < 1000 && k.empty(); ++i) k = con.checkKey();
    EXPECT_EQ(k, Key::character('a'));
    EXPECT_EQ(con.checkKey(), Key::character('b'));
    type("cd");
    EXPECT_EQ(nextKey(con), Key::character('c'));
    // Drops one key and no more. The second call finds the queue empty and must not hold on to the
    // e typed later.
    con.discardWaitingKey();  // d
    con.discardWaitingKey();  // nothing left: no wait, no harm
    type("e");
    EXPECT_EQ(nextKey(con), Key::character('e'));
}

TEST_F(TerminalTest, DeviceAttributesQueryWithoutAnswerEnds) {
    TerminalBackend term(options());
    // With nobody answering, the query gives up after its reply wait of 1000 ms and settles for
    // half blocks, so this test takes about a second.
    EXPECT_EQ(term.queryPictureSupport(), PictureProtocol::HalfBlocks);
    EXPECT_NE(drain().find("\x1b[c"), std::string::npos);
}

TEST_F(TerminalTest, DeviceAttributesAnswerIsReadAndNeverLeaksAsKeys) {
    TerminalBackend term(options());
    Console con(term);
    // Placed in the input before the question is asked, with a key in front of the answer. The 4
    // among the numbers offers sixel, and the k has to be kept for the next readKey().
    type("k\x1b[?62;4;22c");
    EXPECT_EQ(term.queryPictureSupport(), PictureProtocol::Sixel);
    EXPECT_EQ(nextKey(con), Key::character('k'));
    type("\x1b[?1;2c");
    EXPECT_EQ(term.queryPictureSupport(), PictureProtocol::HalfBlocks);
    // An answer that comes late, while the program reads keys.
    type("\x1b[?62;4c");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(con.readKey(), key::NONE);
    type("z");
    EXPECT_EQ(nextKey(con), Key::character('z'));
}

TEST_F(TerminalTest, PictureProtocolFromTheEnvironment) {
    struct Env {
        std::vector<std::pair<std::string, std::string>> vars;
    };
    static Env env;
    auto lookup = [](const char* name) -> const char* {
        for (auto& [k, v] : env.vars)
            if (k == name) return v.c_str();
        return nullptr;
    };
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        std::optional<PictureProtocol> expected;
    };
    // The cases fix the order of precedence. QELT_PICTURES wins even inside tmux; next, TMUX
    // forces half blocks even where kitty's window number is set; then the terminal's own
    // variables count. No value means the environment does not decide, which is also the outcome
    // of an unknown word in QELT_PICTURES.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{{"QELT_PICTURES", "sixel"}, {"TMUX", "/tmp/x"}}, PictureProtocol::Sixel},
        {{{"QELT_PICTURES", "kitty"}}, PictureProtocol::Kitty},
        {{{"QELT_PICTURES", "blocks"}, {"TERM", "xterm-kitty"}}, PictureProtocol::HalfBlocks},
        {{{"TMUX", "/tmp/x"}, {"KITTY_WINDOW_ID", "1"}}, PictureProtocol::HalfBlocks},
        {{{"TERM", "xterm-kitty"}}, PictureProtocol::Kitty},
        {{{"TERM_PROGRAM", "WezTerm"}}, PictureProtocol::Kitty},
        {{{"TERM_PROGRAM", "ghostty"}}, PictureProtocol::Kitty},
        {{{"KITTY_WINDOW_ID", "3"}}, PictureProtocol::Kitty},
        {{{"TERM", "xterm-256color"}, {"QELT_PICTURES", "nonsense"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        env.vars = c.vars;
        EXPECT_EQ(pictureProtocolFromEnvironment(lookup), c.expected);
    }
    // Sixel is the parameter 4 standing by itself. A 4 that is only a digit of another number, as
    // in 64 or 44, does not count.
    EXPECT_TRUE(deviceAttributesOfferSixel("\x1b[?62;4;22c"));
    EXPECT_TRUE(deviceAttributesOfferSixel("\x1b[?4c"));
    EXPECT_FALSE(deviceAttributesOfferSixel("\x1b[?64;1;2;6;9;15;18;21;22c"));
    EXPECT_FALSE(deviceAttributesOfferSixel("\x1b[?44c"));
}

TEST_F(TerminalTest, GraphicsScreenThenTextRedrawnExactly) {
    TerminalBackend term(options());
    Console con(term);
    drawSample(con);
    con.readKey();
    Emulator screen;
    screen.feed(drain());
    // The picture overwrites cells of the terminal that the console's text knows nothing about, so
    // on the way back the presenter cannot rely on what it sent before and has to draw the text
    // again. The cursor is hidden while the picture is up.
    con.setGraphicsMode(GraphicsMode::Cga320x200);
    con.plot(1, 1, 4);
    con.readKey();
    screen.feed(drain());
    EXPECT_FALSE(screen.cursorVisible);
    con.setTextMode();
    drawSample(con);
    con.readKey();
    screen.feed(drain());
    EXPECT_EQ(screen.differenceFrom(con), "");
    EXPECT_TRUE(screen.cursorVisible);
}

TEST_F(TerminalTest, SmallTerminalShowsAMessageAndDropsKeysUntilLargeEnough) {
    TerminalBackend term(options());
    Console con(term);
    drawSample(con);
    con.readKey();
    Emulator screen;
    screen.feed(drain());

    resize(60, 20);
    type("q");
    // The q was typed while only the message is on the screen, so it must be dropped and not kept
    // for later; 20 polls give it time to appear.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(con.readKey(), key::NONE);
    std::string sent = drain();
    EXPECT_NE(sent.find(terminalTooSmallMessage(60, 20)), std::string::npos);
    EXPECT_EQ(terminalTooSmallMessage(60, 20), "qelt needs a terminal of at least 80x25 (now 60x20)");
    EXPECT_EQ(term.geometry().columns, 60);

    // Narrower: the message wraps, centred, every cell written in black.
    resize(40, 10);
    con.readKey();
    // A new emulator, because the other one is 80 columns wide and would place these cells
    // wrongly.
    Emulator narrow(40, 10);
    narrow.feed(drain());
    auto rowOf = [&](int r) {
        std::string text;
        for (int c = 1; c <= 40; ++c)
            text += static_cast<char>(narrow.glyph[static_cast<std::size_t>((r - 1) * 40 + c - 1)]);
        return text;
    };
    // Two lines in ten rows leave four above them, so they start at row 5. The first, 39
    // characters wide, has no room for a blank on its left; the second has 11 characters and 29
    // blanks, 14 to the left and 15 to the right.
    EXPECT_EQ(rowOf(5), "qelt needs a terminal of at least 80x25 ");
    EXPECT_EQ(rowOf(6), "              (now 40x10)               ");
    for (std::size_t i = 0; i < narrow.written.size(); ++i) {
        ASSERT_TRUE(narrow.written[i]) << i;
        ASSERT_EQ(narrow.bg[i], 0) << i;
    }

    resize(80, 25);
    con.readKey();
    screen.feed(drain());
    EXPECT_EQ(screen.differenceFrom(con), "");
    type("w");
    EXPECT_EQ(nextKey(con), Key::character('w'));
}

TEST_F(TerminalTest, BellAndNotes) {
    TerminalBackend term(options());
    Console con(term);
    con.beep();
    // Each note rings the bell once, so two notes and the beep before them make three.
    con.playNotes({{40, 2}, {30, 2}});
    Emulator screen;
    screen.feed(drain());
    EXPECT_EQ(screen.bells, 3);
}

TEST_F(TerminalTest, PauseKeepsKeysTypedMeanwhile) {
    TerminalBackend term(options());
    Console con(term);
    type("ab");
    // Waiting must not swallow input: both keys are there before the pause begins and have to come
    // out after it, in the order they were typed.
    con.pause(1);
    EXPECT_EQ(con.readKey(), Key::character('a'));
    EXPECT_EQ(con.readKey(), Key::character('b'));
}

TEST_F(TerminalTest, ClosingRestoresEverything) {
    {
        TerminalBackend term(options());
        Console con(term);
        drawSample(con);
        con.showCursor(false);
        con.readKey();
        // Only one backend may hold the terminal at a time. The refusal must also leave the first
        // one working, since its closing is what the rest of the test examines.
        EXPECT_THROW(TerminalBackend second(options()), std::logic_error);
    }
    Emulator screen;
    // Holds everything from opening to closing, so the flags below are the state the terminal was
    // finally left in. A cursor style of 0 asks for the terminal's own default.
    screen.feed(drain());
    EXPECT_FALSE(screen.alternate);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_TRUE(screen.autowrap);
    EXPECT_EQ(screen.cursorStyle, 0);
    termios now{};
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag, original.c_lflag);
    EXPECT_EQ(now.c_iflag, original.c_iflag);
    EXPECT_EQ(now.c_oflag, original.c_oflag);
    restoreTerminal();  // nothing held: harmless
    EXPECT_EQ(drain(), "");
}

TEST_F(TerminalTest, NotATerminalIsRefused) {
    int fds[2];
    // A pipe has valid descriptors but no terminal settings or size, so the constructor has to
    // throw before it changes anything.
    ASSERT_EQ(pipe(fds), 0);
    TerminalOptions o;
    o.input = fds[0];
    o.output = fds[1];
    EXPECT_THROW(TerminalBackend term(o), std::runtime_error);
    close(fds[0]);
    close(fds[1]);
}

// A fatal signal restores the terminal, then ends the process by that signal.
TEST_F(TerminalTest, FatalSignalRestoresAndEndsByTheSignal) {
    for (int sig : {SIGTERM, SIGSEGV, SIGINT, SIGHUP}) {
        // The signal ends the process it hits, so a child opens the terminal and dies while the
        // parent watches from the master. The parent's own slave stays open, which keeps the
        // terminal's settings readable afterwards.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TerminalOptions o = options();
            o.mouse = true;
            TerminalBackend term(o);
            Console con(term);
            drawSample(con);
            con.showCursor(false);
            con.readKey();
            raise(sig);
            // Reached only if the signal did not end the child. The normal exit then fails the
            // WIFSIGNALED check, and _exit() keeps the child from running the rest of the tests or
            // the exit handlers copied from its parent.
            _exit(0);
        }
        int status = 0;
        std::string sent;
        for (;;) {
            // Draining while waiting keeps the child from blocking on a full terminal buffer, and
            // its 50 ms poll also paces the loop, as WNOHANG returns at once.
            sent += drain();
            if (waitpid(child, &status, WNOHANG) == child) break;
        }
        // Picks up what the child sent between the last drain and its end, which is where the
        // restoring sequences may lie.
        sent += drain();
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer reports a SIGSEGV itself and exits
        ASSERT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
#else
        // A SIGSEGV is left out of this check only; the terminal must have been restored after it
        // in this build as well.
        if (sig != SIGSEGV) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        }
#endif
        Emulator screen;
        screen.feed(sent);
        EXPECT_FALSE(screen.alternate) << sig;
        EXPECT_TRUE(screen.cursorVisible) << sig;
        EXPECT_FALSE(screen.mouseButtons) << sig;
        EXPECT_FALSE(screen.mouseSgr) << sig;
        termios now{};
        tcgetattr(slave, &now);
        EXPECT_EQ(now.c_lflag, original.c_lflag) << sig;
    }
}
