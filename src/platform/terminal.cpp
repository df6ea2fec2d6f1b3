#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/palette.h"
#include "platform/terminal_modes.h"
#include "tables/cp437.h"

namespace qelt {

namespace {

constexpr char CLEAR[] = "\x1b[0m\x1b[H\x1b[2J";

// ---- text ----

// Printable ASCII: its own glyph, in one byte.
bool isAscii(std::uint8_t code) { return code >= 0x20 && code < 0x7F; }

// The UTF-8 of every CP437 glyph, ready to append.
class GlyphTable {
public:
    GlyphTable() {
        for (int code = 0; code < 256; ++code) {
            const std::string& glyph = cp437Glyph(static_cast<std::uint8_t>(code));
            Entry& e = entries_[static_cast<std::size_t>(code)];
            e.length = static_cast<std::uint8_t>(std::min(glyph.size(), sizeof e.bytes));
            std::memcpy(e.bytes, glyph.data(), e.length);
        }
    }
    std::size_t length(std::uint8_t code) const { return entries_[code].length; }
    // Writes the glyph at `at`, which has room for three bytes; returns its end.
    char* put(char* at, std::uint8_t code) const {
        if (isAscii(code)) {
            *at = static_cast<char>(code);
            return at + 1;
        }
        const Entry& e = entries_[code];
        std::memcpy(at, e.bytes, sizeof e.bytes);
        return at + e.length;
    }

private:
    struct Entry {
        char bytes[3] = {};
        std::uint8_t length = 0;
    };
    std::array<Entry, 256> entries_{};
};

const GlyphTable& glyphTable() {
    static const GlyphTable table;
    return table;
}

// The first cell, from `from` on, where the two rows differ; SCREEN_COLUMNS when none does.
// Eight bytes at a time: a changed row usually differs in a few cells only.
int nextDifference(const Cell* a, const Cell* b, int from) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    constexpr std::size_t END = SCREEN_COLUMNS * sizeof(Cell);
    std::size_t i = static_cast<std::size_t>(from) * sizeof(Cell);
    for (; i + 8 <= END; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, pa + i, 8);
        std::memcpy(&y, pb + i, 8);
        if (const std::uint64_t d = x ^ y; d != 0) {
            const int byte = std::endian::native == std::endian::little ? std::countr_zero(d) / 8
                                                                        : std::countl_zero(d) / 8;
            return static_cast<int>((i + static_cast<std::size_t>(byte)) / sizeof(Cell));
        }
    }
    for (; i < END; ++i)
        if (pa[i] != pb[i]) return static_cast<int>(i / sizeof(Cell));
    return SCREEN_COLUMNS;
}

// ---- colours ----

// Writes the digits of `n` at `at`, which has room for 11; returns their end.
char* putNumber(char* at, int n) {
    // Rows and columns: one or two digits.
    if (n >= 0 && n < 100) {
        if (n >= 10) *at++ = static_cast<char>('0' + n / 10);
        *at++ = static_cast<char>('0' + n % 10);
        return at;
    }
    return std::to_chars(at, at + 11, n).ptr;
}

void appendNumber(std::string& out, int n) {
    char digits[11];
    out.append(digits, static_cast<std::size_t>(putNumber(digits, n) - digits));
}

// The SGR parameters of one colour of the text: "34" or "38;2;0;0;170" for blue in the
// foreground. Text backgrounds are 0-7.
void appendColour(std::string& out, int colour, bool background, ColourMode mode) {
    appendSgrColourParameters(out, background ? colour & 7 : colour & 15, background, mode);
}

// Writes the cursor move to (row, column) at `at`, which has room for 26 bytes; returns its end.
char* putCursorTo(char* at, int row, int column) {
    *at++ = '\x1b';
    *at++ = '[';
    if (row != 1 || column != 1) {
        at = putNumber(at, row);
        if (column != 1) {
            *at++ = ';';
            at = putNumber(at, column);
        }
    }
    *at++ = 'H';
    return at;
}

void appendCursorTo(std::string& out, int row, int column) {
    char sequence[32];
    out.append(sequence, static_cast<std::size_t>(putCursorTo(sequence, row, column) - sequence));
}

void sleepMilliseconds(int ms) {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
}  // namespace

std::string sgrColours(int fg, int bg, ColourMode mode) {
    std::string out = "\x1b[";
    appendColour(out, fg, false, mode);
    out += ';';
    appendColour(out, bg, true, mode);
    out += 'm';
    return out;
}

std::string terminalTooSmallMessage(int columns, int rows) {
    return "qelt needs a terminal of at least 80x25 (now " + std::to_string(columns) + "x" +
           std::to_string(rows) + ")";
}

std::vector<std::string> terminalTooSmallLines(int columns, int rows) {
    std::vector<std::string> lines;
    if (columns < 1 || rows < 1) return lines;
    const std::string text = terminalTooSmallMessage(columns, rows);
    const std::size_t width = static_cast<std::size_t>(columns);
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        while (word.size() > width) {  // longer than a line: cut
            if (!line.empty()) lines.push_back(std::move(line));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
            line.clear();
        }
        if (line.empty())
            line = word;
        else if (line.size() + 1 + word.size() <= width)
            line += " " + word;
        else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
    return lines;
}

TerminalBackend::TerminalBackend(const TerminalOptions& options) : options_(options) {
    if (!isatty(options_.input) || !isatty(options_.output))
        throw std::runtime_error("standard input and output must be a terminal");
    takeTerminal(options_.input, options_.output, options_.mouse, options_.metaMode);
    open_ = true;
    shown_.assign(static_cast<std::size_t>(SCREEN_ROWS * SCREEN_COLUMNS), Cell{});
    readGeometry();
}

TerminalBackend::~TerminalBackend() { close(); }

void TerminalBackend::close() {
    if (!open_) return;
    open_ = false;
    giveTerminalBack();
}

void TerminalBackend::write(std::string_view bytes) {
    if (!open_ || bytes.empty()) return;
    // Not shown: the terminal is not the program's just now. Everything is drawn anew once
    // it is again.
    if (!writeShown(options_.output, bytes.data(), bytes.size())) invalidate();
}

void TerminalBackend::readGeometry() {
    winsize ws{};
    if (ioctl(options_.output, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        if (ioctl(options_.input, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    }
    geometry_.rows = ws.ws_row;
    geometry_.columns = ws.ws_col;
    geometry_.pixelWidth = ws.ws_xpixel;
    geometry_.pixelHeight = ws.ws_ypixel;
}

void TerminalBackend::takeSignals() {
    const TerminalSignals signals = takeTerminalSignals();
    if (signals.resized) {
        readGeometry();
        invalidate();
    }
    if (signals.redrawAll) invalidate();
}

void TerminalBackend::invalidate() {
    showing_ = Showing::Nothing;
    termRow_ = termColumn_ = 0;
    sgrForeground_ = sgrBackground_ = -1;
    cursorVisible_ = -1;
    cursorStyle_ = -1;
}

void TerminalBackend::present(const Console& console) {
    if (!open_) return;
    takeSignals();
    // One buffer for every flush: its room, once grown, stays for the next.
    std::string& out = output_;
    out.clear();
    if (tooSmall()) {
        if (showing_ != Showing::TooSmall) presentTooSmall(out);
    } else if (console.graphicsMode() != GraphicsMode::Text) {
        if (showing_ != Showing::Graphics || console.version() != shownVersion_)
            presentGraphics(console, out);
    } else if (showing_ != Showing::Text || console.version() != shownVersion_) {
        presentText(console, out);
    }
    shownVersion_ = console.version();
    write(out);
    // A picture's bytes are not kept for the screens of text that follow.
    if (out.capacity() > 65536) out = std::string();
}

void TerminalBackend::presentTooSmall(std::string& out) {
    if (showing_ == Showing::Graphics && protocol_) out += clearGraphicsScreen(*protocol_);
    out += CLEAR;
    out += "\x1b[?25l";
    invalidate();
    // Every cell written as a blank in black, the message centred on it.
    setColours(7, 0, out);
    const std::vector<std::string> lines = terminalTooSmallLines(geometry_.columns, geometry_.rows);
    const int count = static_cast<int>(lines.size());
    const int first = (geometry_.rows - count) / 2 + 1;
    for (int row = 1; row <= geometry_.rows; ++row) {
        std::string text(static_cast<std::size_t>(std::max(0, geometry_.columns)), ' ');
        if (row >= first && row < first + count) {
            const std::string& line = lines[static_cast<std::size_t>(row - first)];
            text.replace((text.size() - line.size()) / 2, line.size(), line);
        }
        appendCursorTo(out, row, 1);
        out += text;
    }
    termRow_ = termColumn_ = 0;
    cursorVisible_ = 0;
    showing_ = Showing::TooSmall;
}

void TerminalBackend::presentGraphics(const Console& console, std::string& out) {
    PictureProtocol protocol = pictureProtocol();
    if (showing_ == Showing::Graphics) out += clearGraphicsScreen(protocol);
    out += "\x1b[?25l";
    out += CLEAR;
    TerminalGeometry geometry = geometry_;
    geometry.colours = options_.colours;
    out += renderGraphicsScreen(console, protocol, geometry);
    invalidate();
    cursorVisible_ = 0;
    showing_ = Showing::Graphics;
}

void TerminalBackend::presentText(const Console& console, std::string& out) {
    const bool full = showing_ != Showing::Text;
    if (full) {
        if (showing_ == Showing::Graphics && protocol_) out += clearGraphicsScreen(*protocol_);
        out += CLEAR;
        termRow_ = termColumn_ = 1;
        sgrForeground_ = sgrBackground_ = -1;
    }
    const GlyphTable& glyphs = glyphTable();
    // A row's bytes gather here: a cell takes at most a cursor move within the screen (8
    // bytes) and its glyph (3). Colour changes go to `out` directly.
    char bytes[SCREEN_COLUMNS * 16];
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        const Cell* row = console.rowCells(r);
        Cell* shownRow = &shown_[static_cast<std::size_t>((r - 1) * SCREEN_COLUMNS)];
        // Most rows are as they were: one comparison passes them.
        if (!full && std::memcmp(row, shownRow, SCREEN_COLUMNS * sizeof(Cell)) == 0) continue;
        char* at = bytes;
        for (int c = 0;; ++c) {
            if (!full) c = nextDifference(row, shownRow, c);
            if (c >= SCREEN_COLUMNS) break;
            const Cell& cell = row[c];
            if (termRow_ != r || termColumn_ != c + 1) at = moveTo(row, r, c + 1, at);
            if (cell.foreground != sgrForeground_ || cell.background != sgrBackground_) {
                out.append(bytes, static_cast<std::size_t>(at - bytes));
                at = bytes;
                setColours(cell.foreground, cell.background, out);
            }
            at = glyphs.put(at, cell.code);
            shownRow[c] = cell;
            // Past the last column the terminal's cursor stays there (no autowrap) or goes
            // on (a wider terminal): either way it is not worth tracking.
            termColumn_ = c + 1 < SCREEN_COLUMNS ? c + 2 : 0;
        }
        out.append(bytes, static_cast<std::size_t>(at - bytes));
    }
    if (full) blankOutside(out);
    const bool visible = console.cursorVisible();
    if (visible) {
        char move[32];
        const char* end = moveTo(console.rowCells(console.cursorRow()), console.cursorRow(),
                                 std::clamp(console.cursorColumn(), 1, SCREEN_COLUMNS), move);
        out.append(move, static_cast<std::size_t>(end - move));
        // A tall range of scan lines is a block, the usual two lines an underline; both blink
        // as a PC's cursor does.
        auto [first, last] = console.cursorShape();
        int style = last - first >= 3 ? 1 : 3;
        if (cursorStyle_ != style) {
            out += "\x1b[";
            appendNumber(out, style);
            out += " q";
            cursorStyle_ = style;
        }
    }
    if (cursorVisible_ != static_cast<int>(visible)) {
        out += visible ? "\x1b[?25h" : "\x1b[?25l";
        cursorVisible_ = visible;
    }
    showing_ = Showing::Text;
}

void TerminalBackend::blankOutside(std::string& out) {
    const int columns = geometry_.columns;
    const int rows = geometry_.rows;
    if (columns <= SCREEN_COLUMNS && rows <= SCREEN_ROWS) return;
    // Blanks in black, written out: some terminals erase to their own default background.
    setColours(7, 0, out);
    if (columns > SCREEN_COLUMNS) {
        const std::string right(static_cast<std::size_t>(columns - SCREEN_COLUMNS), ' ');
        for (int r = 1; r <= SCREEN_ROWS; ++r) {
            appendCursorTo(out, r, SCREEN_COLUMNS + 1);
            out += right;
        }
    }
    const std::string below(static_cast<std::size_t>(columns), ' ');
    for (int r = SCREEN_ROWS + 1; r <= rows; ++r) {
        appendCursorTo(out, r, 1);
        out += below;
    }
    termRow_ = termColumn_ = 0;
}

char* TerminalBackend::moveTo(const Cell* rowCells, int row, int column, char* at) {
    if (termRow_ == row && termColumn_ == column) return at;
    if (termRow_ == row && termColumn_ > 0 && column > termColumn_) {
        // Forward on the same row: rewrite the cells in between when that is shorter than a
        // cursor move and needs no colour change (they show what the model holds).
        const int gap = column - termColumn_;
        const std::size_t forward = gap == 1 ? 3 : gap < 10 ? 4 : gap < 100 ? 5 : 6;
        std::size_t fill = 0;
        bool rewrite = true;
        for (int c = termColumn_; c < column && rewrite; ++c) {
            const Cell& cell = rowCells[c - 1];
            rewrite = cell.foreground == sgrForeground_ && cell.background == sgrBackground_;
            fill += glyphTable().length(cell.code);
            rewrite = rewrite && fill <= forward;
        }
        if (rewrite) {
            for (int c = termColumn_; c < column; ++c) at = glyphTable().put(at, rowCells[c - 1].code);
        } else {
            *at++ = '\x1b';
            *at++ = '[';
            if (gap > 1) at = putNumber(at, gap);
            *at++ = 'C';
        }
    } else if (termRow_ > 0 && column == 1 && (row == termRow_ || row == termRow_ + 1)) {
        *at++ = '\r';
        if (row != termRow_) *at++ = '\n';
    } else {
        at = putCursorTo(at, row, column);
    }
    termRow_ = row;
    termColumn_ = column;
    return at;
}

void TerminalBackend::setColours(int fg, int bg, std::string& out) {
    bool f = fg != sgrForeground_;
    bool b = bg != sgrBackground_;
    if (!f && !b) return;
    out += "\x1b[";
    if (f) appendColour(out, fg, false, options_.colours);
    if (f && b) out += ';';
    if (b) appendColour(out, bg, true, options_.colours);
    out += 'm';
    sgrForeground_ = fg;
    sgrBackground_ = bg;
}

void TerminalBackend::bell() { write("\a"); }

void TerminalBackend::notes(const std::vector<Note>& notes) {
    write("\a");
    int sounding =
        static_cast<int>(std::count_if(notes.begin(), notes.end(), [](const Note& n) { return n.note > 0; }));
    if (sounding > 1) {
        // A terminal has one sound: a second bell a moment later tells a tune from a beep.
        sleepMilliseconds(150);
        write("\a");
    }
}

void TerminalBackend::modeChanged(const Console&) {
    if (showing_ != Showing::TooSmall) showing_ = Showing::Nothing;
}

PictureProtocol TerminalBackend::pictureProtocol() {
    if (!protocol_) {
        auto env =
            pictureProtocolFromEnvironment([](const char* name) -> const char* { return std::getenv(name); });
        protocol_ = env ? *env : queryPictureSupport();
        noteKittyPictures(*protocol_ == PictureProtocol::Kitty);
    }
    return *protocol_;
}

}  // namespace qelt
