/*
 * Draws frames, centred text and modal boxes by writing CP437 strings straight to console cells.
 * The frame is drawn first, since it blanks its inside, and the texts go over it. The questions
 * then read keys until one maps to an answer's index, and put the screen back. All of it shares
 * the console's current colours, which the question, wait and message boxes set to 7 on 0 before
 * they return.
 */
#include "tui/boxes.h"

#include <algorithm>
#include <optional>
#include <string>

#include "files/files.h"
#include "platform/keys.h"
#include "tables/cp437.h"
#include "tables/text.h"

namespace qelt {

// Columns 10 to 69 give 58 inner cells and rows of 60 characters. A box narrower than two columns
// is still drawn two wide, as the inner width stops at 0.
void drawBox(Console& con, int left, int top, int right, int bottom, const BoxStyle& style) {
    const std::size_t inner = static_cast<std::size_t>(std::max(right - left - 1, 0));
    std::string line;
    line += static_cast<char>(style.topLeft);
    line.append(inner, static_cast<char>(style.horizontal));
    line += static_cast<char>(style.topRight);
    con.writeAt(top, left, line);
    std::string middle;
    middle += static_cast<char>(style.vertical);
    middle.append(inner, ' ');
    middle += static_cast<char>(style.vertical);
    for (int r = top + 1; r <= bottom - 1; ++r) con.writeAt(r, left, middle);
    // The bottom row is the top one with other corners; the line has at least two characters, so
    // the two ends are distinct.
    line.front() = static_cast<char>(style.bottomLeft);
    line.back() = static_cast<char>(style.bottomRight);
    con.writeAt(bottom, left, line);
}

// Call it after drawBox, whose middle rows would wipe the line.
void drawBoxDivider(Console& con, int column, int top, int bottom) {
    con.writeAt(top, column, "\xC2");
    for (int r = top + 1; r <= bottom - 1; ++r) con.writeAt(r, column, "\xB3");
    con.writeAt(bottom, column, "\xC1");
}

void drawBox(Console& con, int left, int top, int right, int bottom, int style, int fg, int bg) {
    // Set first because the other drawBox draws in whatever colours are current.
    con.setColour(fg, bg);
    constexpr BoxStyle NO_LINES{0, 0, 0, 0, 0, 0};
    drawBox(con, left, top, right, bottom, style == 1 ? SINGLE_LINES : style == 2 ? DOUBLE_LINES : NO_LINES);
}

// Counts one cell per byte and cuts nothing, so a text that may be too long has to be shortened by
// the caller.
void writeCentred(Console& con, int row, std::string_view text) {
    con.writeAt(row, centreColumn(static_cast<int>(text.size())), text);
}

void writeSnapshotTitle(Console& con, const std::string& snapshotFileName) {
    std::string name = screenName(snapshotFileName);
    // Drops the last four characters, a dot and three letters in ".SNA"; a shorter name leaves an
    // empty title.
    name = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
    int diff = 8 - static_cast<int>(name.size());
    // Integer division rounds towards zero, so negative values are handled apart: 11 characters
    // give diff -3, then -2, and column 57.
    int column = 59 + (diff >= 0 ? diff / 2 : -((1 - diff) / 2));  // floor of diff / 2
    if (column < 1) column = 1;
    con.setColour(11, 0);
    // Cut at column 80: a 38-character name starts at column 44 and keeps 37 characters.
    con.writeAt(1, column, name.substr(0, static_cast<std::size_t>(81 - column)));
    con.setColour(7, 0);
}

namespace {

// The red question box: title, message, the answers' words on row 15 and the prompt on row 18.
void drawQuestion(Console& con, std::string_view title, std::string_view message,
                  std::span<const Answer> answers, std::string_view prompt, int promptColumn) {
    // Row 13 is left blank for the note, which askChoice writes once this has returned.
    drawBox(con, 10, 4, 69, 21, 1, 12, colour::MESSAGE_BOX);
    con.setColour(13, colour::MESSAGE_BOX);
    con.writeAt(5, 37, "MESSAGE");
    con.writeAt(6, 37, "-------");
    con.setColour(14, colour::MESSAGE_BOX);
    writeCentred(con, 9, title);
    writeCentred(con, 11, message);
    con.setColour(15, colour::MESSAGE_BOX);
    for (const Answer& a : answers) con.writeAt(15, a.column, a.word);
    con.setColour(11, colour::MESSAGE_BOX);
    con.writeAt(18, promptColumn, prompt);
}

// The answer whose letter the key is; Esc counts as `escape` when that is one.
std::optional<std::size_t> answerOf(const Key& k, std::span<const Answer> answers, std::optional<std::size_t> escape) {
    // Without an escape index, Esc is compared with the letters like any other key.
    if (k == key::ESC && escape) return escape;
    // The first match wins, so two answers must not share a letter.
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (k.isLetter(answers[i].letter)) return i;
    return std::nullopt;
}

}  // namespace

bool askYesNo(Console& con, std::string_view title, std::string_view message) {
    static constexpr Answer ANSWERS[] = {{'Y', "Yes", 30}, {'N', "No", 49}};
    con.saveScreen();
    drawQuestion(con, title, message, ANSWERS, "Please press Y or N", 31);
    std::optional<std::size_t> answer;
    while (!answer) answer = answerOf(con.readKey(), ANSWERS, std::nullopt);
    con.setColour(7, 0);
    con.restoreScreen();
    // Index 0 is "Yes", so the order of ANSWERS matters.
    return *answer == 0;
}

// `escape` is returned unchecked as an index, so it must be one of `answers`.
std::size_t askChoice(Console& con, std::string_view title, std::string_view message, std::string_view note,
                      std::span<const Answer> answers, std::size_t escape) {
    const Console::ScreenCopy under = con.copyScreen();
    std::string prompt = "Please press ";
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Letters A, B and C give "Please press A, B or C", 22 characters, which drawQuestion then
        // starts at column 29.
        if (i > 0) prompt += i + 1 == answers.size() ? " or " : ", ";
        prompt += answers[i].letter;
    }
    drawQuestion(con, title, message, answers, prompt, centreColumn(static_cast<int>(prompt.size())));
    con.setColour(7, colour::MESSAGE_BOX);
    writeCentred(con, 13, note);
    std::optional<std::size_t> answer;
    while (!answer) answer = answerOf(con.readKey(), answers, escape);
    con.putScreen(under);
    con.setColour(7, 0);
    return *answer;
}

void showWaitBox(Console& con, std::string_view title, std::string_view message) {
    drawBox(con, 10, 11, 69, 15, 1, 11, colour::WAIT_BOX);
    con.setColour(14, colour::WAIT_BOX);
    writeCentred(con, 12, title);
    writeCentred(con, 14, message);
    con.setColour(7, 0);
}

void showWaitBox(Console& con, std::string_view title, std::string_view message, std::string_view note) {
    drawBox(con, 10, 11, 69, 17, 1, 11, colour::WAIT_BOX);
    con.setColour(14, colour::WAIT_BOX);
    writeCentred(con, 12, title);
    writeCentred(con, 14, message);
    con.setColour(15, colour::WAIT_BOX);
    // 58 is the room inside the frame: a full note covers columns 11 to 68.
    writeCentred(con, 16, note.substr(0, 58));
    con.setColour(7, 0);
}

// The box keeps its own copy of the screen under it rather than the console's single saved
// one, which the caller may still need: a feature opened from the main screen reports a
// failure, and the main loop then restores the main screen from that copy.
void showMessageBox(Console& con, std::string_view title, std::string_view message) {
    const Console::ScreenCopy under = con.copyScreen();
    con.showCursor(false);
    drawBox(con, 4, 9, 77, 16, 1, 12, colour::MESSAGE_BOX);
    con.setColour(14, colour::MESSAGE_BOX);
    // 70 characters start at column 5, just inside the frame, and end at column 74.
    writeCentred(con, 11, title.substr(0, 70));
    con.setColour(15, colour::MESSAGE_BOX);
    writeCentred(con, 13, message.substr(0, 70));
    con.setColour(11, colour::MESSAGE_BOX);
    writeCentred(con, 15, "Press any key to continue");
    con.waitKey();
    con.putScreen(under);
    con.setColour(7, 0);
}

}  // namespace qelt
