/*
 * Edits one line of text in a screen field that scrolls sideways when the text is longer than the
 * field. Each entry point builds a Field for a single visit; its loop waits for a key, changes the
 * text, redraws and places the cursor. The caller's string is changed directly, so leaving the
 * field does not undo anything. The cursor index and the first visible character together decide
 * what is shown, and each edit must keep them in step.
 */
#include "tui/input_field.h"

#include <algorithm>
#include <string>

#include "platform/keys.h"
#include "tables/cp437.h"
#include "tui/boxes.h"

namespace qelt {

namespace {

// Everything one call of inputField works with. Indices are 1-based as the user sees them:
// cursorIndex is where the next character goes, firstVisible the character in the first cell.
class Field {
public:
    // A maxLength of 0 stands for 32000 and a negative width counts as 0. An initial text longer
    // than maxLength is not cut here.
    Field(Console& con, std::string& text, int row, int column, int width, int maxLength, bool highlight,
          int fg, int bg, const FieldEditing& editing = FieldEditing())
        : con_(con),
          text_(text),
          row_(row),
          column_(column),
          width_(std::max(width, 0)),
          maxLength_(maxLength == 0 ? 32000 : maxLength),
          highlight_(highlight),
          fg_(fg),
          bg_(bg),
          escapeClears_(editing.escapeClears),
          endAlwaysScrolls_(editing.endAlwaysScrolls),
          highestCode_(editing.highestCode) {
        // One past the last character is allowed, since that is where text is appended: 1 to 6 for
        // five characters.
        cursorIndex_ = std::clamp(editing.cursorIndex, 1, length() + 1);
        // A cursor left beyond the field by an earlier visit scrolls the text so it stays inside.
        if (width_ > 0 && cursorIndex_ - firstVisible_ > width_ - 1) firstVisible_ = cursorIndex_ - width_ + 1;
    }

    int cursorIndex() const { return cursorIndex_; }

    void drawFrame(bool boxed) {
        con_.setColour(fg_, bg_);
        // The frame takes one cell on every side, so it is drawn only where those cells lie within
        // rows 1-25 and columns 1-80; elsewhere the field is just blanked.
        if (boxed && row_ > 1 && column_ > 1 && row_ < 25 && column_ + width_ < 81) {
            drawBox(con_, column_ - 1, row_ - 1, column_ + width_, row_ + 1);
        } else {
            blankField();
        }
    }

    // The first key decides whether a non-empty initial text is thrown away. With
    // `escapeLeaves`, Esc on an empty text ends the field; false then, true after Enter.
    bool run(bool replaceOnFirstKey, bool escapeLeaves = false) {
        redraw();
        placeCursor();
        Key k;
        if (!text_.empty() && replaceOnFirstKey) {
            k = con_.waitKey();
            // A printable key becomes the whole text; any other key keeps the text and goes on to
            // the loop below, where it acts as usual.
            if (isPrintable(k)) {
                blankField();
                text_ = std::string(1, k.character());
                cursorIndex_ = 2;
                firstVisible_ = 1;
                redraw();
                placeCursor();
                // The key is used up; left in place, the loop would type it a second time.
                k = key::NONE;
            }
        }
        for (;;) {
            if (k.empty()) k = con_.waitKey();
            if (k == key::ENTER) break;
            // With text in the field, Esc goes on to handle, which wipes the text if escapeClears_
            // is set.
            if (k == key::ESC && escapeLeaves && text_.empty()) {
                finish();
                return false;
            }
            handle(k);
            k = key::NONE;
        }
        finish();
        return true;
    }

    // Edits until a key for which `ends` is true, and returns it.
    Key runUntil(const std::function<bool(Key)>& ends) {
        // No frame is drawn on this path, and redraw writes only the text, so the old cells are
        // wiped here.
        blankField();
        redraw();
        placeCursor();
        for (;;) {
            const Key k = con_.waitKey();
            // Asked before any editing, so the ending key never changes the text, even when it is
            // printable.
            if (ends(k)) {
                finish();
                return k;
            }
            handle(k);
        }
    }

private:
    // On leaving, whatever key ended the field: the cursor home, hidden, an underline again.
    void finish() {
        con_.moveCursor(1, 1);
        con_.setCursorShape(7, 8);
        con_.showCursor(false);
        con_.setColour(fg_, bg_);
    }

    // One character of code 32 or above: the code page 437 glyphs 128-255 (an accented
    // letter typed in a description, say) are taken as they are, like the rest.
    bool isPrintable(Key k) const {
        if (!k.isCharacter()) return false;
        // A plain char may be signed: 82h would be -126 and fail the test against 32.
        unsigned char c = static_cast<unsigned char>(k.character());
        return c >= 32 && c <= highestCode_;
    }

    int length() const { return static_cast<int>(text_.size()); }

    // Writes `text` from `col` on, cut at the right edge of the screen so that nothing wraps.
    void writeClipped(int col, const std::string& text) {
        int room = SCREEN_COLUMNS - col + 1;
        if (room <= 0) return;
        con_.writeAt(row_, col, std::string_view(text).substr(0, static_cast<std::size_t>(room)));
    }

    void blankField() {
        con_.setColour(fg_, bg_);
        writeClipped(column_, std::string(static_cast<std::size_t>(width_), ' '));
    }

    // Returns the number of characters written.
    int redraw() {
        // The cursor stays hidden until placeCursor shows it again, so a redraw has to be followed
        // by that call.
        con_.showCursor(false);
        std::string shown;
        if (firstVisible_ <= length())
            shown =
                text_.substr(static_cast<std::size_t>(firstVisible_ - 1), static_cast<std::size_t>(width_));
        if (highlight_)
            con_.setColour(bg_, fg_);
        else
            con_.setColour(fg_, bg_);
        writeClipped(column_, shown);
        // Back to the plain colours, so that the blank written by redrawCleanEnd is not
        // highlighted.
        con_.setColour(fg_, bg_);
        return static_cast<int>(shown.size());
    }

    // A redraw that also wipes the cell just after the text, freed by a deletion or a scroll.
    void redrawCleanEnd() {
        // One blank is enough because a deletion or a scroll step shortens the shown text by at
        // most one cell.
        int after = column_ + redraw();
        if (after < column_ + width_) writeClipped(after, " ");
    }

    void placeCursor() {
        // In a field at column 20, cursor 8 with firstVisible_ 3 lands on column 25.
        con_.moveCursor(row_, column_ + cursorIndex_ - firstVisible_);
        con_.showCursor(true);
    }

    // Appends at the end of the text; further left it inserts or overwrites, depending on
    // insertMode_. At the end of a full text the key does nothing.
    void typeCharacter(char c) {
        const int before = cursorIndex_;
        if (cursorIndex_ > length()) {
            if (length() < maxLength_) {
                text_ += c;
                ++cursorIndex_;
            }
        } else {
            const std::size_t at = static_cast<std::size_t>(cursorIndex_ - 1);
            if (insertMode_) {
                text_.insert(at, 1, c);
                // Inserting into a full text pushes its last character out: with a limit of 5, X
                // typed at position 2 of ABCDE gives AXBCD.
                if (length() > maxLength_) text_.resize(static_cast<std::size_t>(maxLength_));
            } else {
                text_[at] = c;
            }
            cursorIndex_ = std::min(cursorIndex_ + 1, maxLength_ + 1);
        }
        // Scrolls one step when the cursor has just passed the last cell: in a field of width 10
        // the tenth character moves it to 11 and firstVisible_ to 2. The comparison with `before`
        // stops a full text from scrolling on ignored keys. When maxLength_ equals width_ the
        // whole text fits, so the cursor may stand one cell right of the field instead.
        if (cursorIndex_ > before && cursorIndex_ == width_ + firstVisible_ && maxLength_ != width_)
            ++firstVisible_;
        redraw();
        placeCursor();
    }

    void handle(Key k) {
        if (isPrintable(k)) {
            typeCharacter(k.character());
            return;
        }
        if (k == key::BACKSPACE) {
            if (cursorIndex_ > 1) {
                // The character before the cursor, at zero-based position cursorIndex_ - 2.
                text_.erase(static_cast<std::size_t>(cursorIndex_ - 2), 1);
                --cursorIndex_;
                if (firstVisible_ > cursorIndex_) --firstVisible_;
            }
            redrawCleanEnd();
            placeCursor();
            return;
        }
        if (k == key::ESC && escapeClears_) {
            blankField();
            text_.clear();
            cursorIndex_ = 1;
            firstVisible_ = 1;
            placeCursor();
            return;
        }
        switch (k.name()) {
            case KeyName::Home:
                cursorIndex_ = 1;
                firstVisible_ = 1;
                redraw();
                placeCursor();
                break;
            case KeyName::Left:
                if (cursorIndex_ > 1) --cursorIndex_;
                if (firstVisible_ > cursorIndex_) {
                    --firstVisible_;
                    redraw();
                }
                placeCursor();
                break;
            case KeyName::Right:
                if (cursorIndex_ <= length()) {
                    ++cursorIndex_;
                    // The same scroll rule as in typeCharacter; without a scroll only the cursor
                    // moves and the text is not redrawn.
                    if (cursorIndex_ - firstVisible_ > width_ - 1 && maxLength_ != width_) {
                        ++firstVisible_;
                        redrawCleanEnd();
                    }
                }
                placeCursor();
                break;
            case KeyName::End:
                cursorIndex_ = length() + 1;
                // Leaves the last cell free for the cursor: width 10 and length 15 give
                // firstVisible_ 7, showing characters 7 to 15 with the cursor in the tenth cell.
                if (maxLength_ != width_ || endAlwaysScrolls_) firstVisible_ = std::max(1, length() - width_ + 2);
                redrawCleanEnd();
                placeCursor();
                break;
            case KeyName::Ins:
                // The cursor's shape shows the mode: full height for inserting, an underline for
                // overwriting.
                insertMode_ = !insertMode_;
                placeCursor();
                if (insertMode_)
                    con_.setCursorShape(0, 8);
                else
                    con_.setCursorShape(7, 8);
                break;
            case KeyName::Del:
                // The cursor keeps its place and the rest of the text closes up; past the last
                // character there is nothing to delete.
                if (cursorIndex_ <= length()) text_.erase(static_cast<std::size_t>(cursorIndex_ - 1), 1);
                redrawCleanEnd();
                placeCursor();
                break;
            default:
                break;
        }
    }

    Console& con_;
    std::string& text_;
    const int row_;
    const int column_;
    const int width_;
    const int maxLength_;
    const bool highlight_;
    const int fg_;
    const int bg_;
    const bool escapeClears_;
    const bool endAlwaysScrolls_;
    const int highestCode_;
    // Stays between 1 and length() + 1, which the erase and insert positions rely on.
    int cursorIndex_ = 1;
    int firstVisible_ = 1;
    bool insertMode_ = false;
};

}  // namespace

void inputField(Console& console, std::string& text, int row, int column, int width, int maxLength,
                bool replaceOnFirstKey, bool highlightText, bool boxed, int foreground, int background) {
    Field field(console, text, row, column, width, maxLength, highlightText, foreground, background);
    field.drawFrame(boxed);
    // Without escapeLeaves only Enter ends the field, so the result is always true and is ignored.
    field.run(replaceOnFirstKey);
}

bool promptField(Console& console, std::string& text, int row, int column, int width, int maxLength, bool boxed,
                 int foreground, int background) {
    Field field(console, text, row, column, width, maxLength, false, foreground, background);
    field.drawFrame(boxed);
    // The initial text is kept on the first key; false means the user left with Esc, and the text
    // is then empty.
    return field.run(false, true);
}

Key editField(Console& console, std::string& text, int row, int column, int width, int maxLength,
              FieldEditing& editing, const std::function<bool(Key)>& ends) {
    Field field(console, text, row, column, width, maxLength, false, console.foreground(), console.background(),
                editing);
    const Key k = field.runUntil(ends);
    // Handed back so that the next visit resumes here; the constructor clamps it if the text has
    // become shorter meanwhile.
    editing.cursorIndex = field.cursorIndex();
    return k;
}

}  // namespace qelt
