// Framed boxes, the yes/no question and the wait box.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace qelt {

// The line characters of a box, as CP437 codes. A box whose right-hand side meets another
// frame (the main screen's panel) takes tees for its right-hand corners.
struct BoxStyle {
    std::uint8_t topLeft = 0xDA;  // ┌ ┐ └ ┘ ─ │
    std::uint8_t topRight = 0xBF;
    std::uint8_t bottomLeft = 0xC0;
    std::uint8_t bottomRight = 0xD9;
    std::uint8_t horizontal = 0xC4;
    std::uint8_t vertical = 0xB3;
};
inline constexpr BoxStyle SINGLE_LINES{};
inline constexpr BoxStyle DOUBLE_LINES{.topLeft = 0xC9,  // ╔ ╗ ╚ ╝ ═ ║
                                       .topRight = 0xBB,
                                       .bottomLeft = 0xC8,
                                       .bottomRight = 0xBC,
                                       .horizontal = 0xCD,
                                       .vertical = 0xBA};

// The one box drawer: the frame from (top, left) to (bottom, right) in the current colours,
// blanks inside.
void drawBox(Console& console, int left, int top, int right, int bottom, const BoxStyle& style = SINGLE_LINES);

// A single line down a single-line box at `column`, meeting its top and bottom with tees
// (┬ │ ┴), in the current colours.
void drawBoxDivider(Console& console, int column, int top, int bottom);

// The box of a style number in foreground on background: 1 single lines, 2 double lines, any
// other code 0 for every line character. Leaves the colours set to foreground on background.
void drawBox(Console& console, int left, int top, int right, int bottom, int style, int foreground,
             int background);

// Asks on a red box and waits for Y or N (either case); true for Y. Uses the console's single
// saved screen itself: callers save after it returns.
bool askYesNo(Console& console, std::string_view title, std::string_view message);

// An answer of a question box: the letter that gives it and the word shown at `column`.
struct Answer {
    char letter;
    std::string_view word;
    int column;
};

// The question box of askYesNo with other answers, and a third line `note` under the message;
// waits for the letter of one of the answers (either case), Esc giving the answer `escape`.
// Returns the answer's index. The screen is put back afterwards from a copy of its own, so
// that a caller's saved screen stays.
std::size_t askChoice(Console& console, std::string_view title, std::string_view message, std::string_view note,
                      std::span<const Answer> answers, std::size_t escape);

// Two centred lines on a cyan box; returns at once and restores nothing.
void showWaitBox(Console& console, std::string_view title, std::string_view message);
// The same box two rows deeper, with `note` centred under the message in white (what the user
// can do about it: "qelt --import ..." under a refusal).
void showWaitBox(Console& console, std::string_view title, std::string_view message, std::string_view note);

// A red box with a title and a message, dismissed by any key; for failures the user must
// read (a file that could not be written, say). The screen is put back afterwards from a copy
// of its own: the console's saved screen is left to the caller.
void showMessageBox(Console& console, std::string_view title, std::string_view message);

// Writes `text` centred on `row` in the current colours.
void writeCentred(Console& console, int row, std::string_view text);

// The snapshot's name without folder and extension, in colour 11 on 0, centred in the
// 8-column gap (columns 59-66) of a top border; a longer name starts further left. The
// folder is left out so that a path does not run over the border. Colours end 7 on 0.
void writeSnapshotTitle(Console& console, const std::string& snapshotFileName);

}  // namespace qelt
