/*
 * Parses a typed search term into bytes and runs the one-line editor it is typed in. The editor is
 * a key loop over the caller's text and cursor position plus two values that live for one call:
 * the first visible character and the insert mode. Each key either ends the field with a code or
 * changes this state, after which the text is redrawn where needed and the cursor placed again.
 * Drawing has to come before placing, because drawing hides the cursor and placing shows it.
 */
#include "search/search_term.h"

#include <algorithm>

#include "annotations/annotations.h"
#include "platform/keys.h"
#include "tables/text.h"

namespace qelt {

namespace {

// One pass from the left: each pair of adjacent blanks becomes one blank.
std::string foldDoubleBlanks(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

}  // namespace

// Works in stages: a label name is replaced by its address, double blanks are folded, then digits
// are collected until a blank or the end of the text closes a number. On false, `text` may already
// be rewritten and `bytes` may hold the numbers before the bad one.
bool parseSearchTerm(std::string& text, SearchMode mode, std::vector<std::uint8_t>& bytes,
                     const AnnotationTables& annotations) {
    bytes.clear();
    if (text.empty()) return false;
    if (mode == SearchMode::Character) {
        bytes.assign(text.begin(), text.end());
        return true;
    }
    if (mode == SearchMode::Hex) {
        const AddressLabel* entry = labelNamed(annotations, text);
        // The address is a string of hex digits here; only one of exactly four can be split into
        // two bytes. "C350" gives "50" from position 2 and "C3" from position 0, so the low byte
        // comes first.
        if (entry && entry->address.size() == 4)
            text = entry->address.substr(2, 2) + " " + entry->address.substr(0, 2);
    }
    text = foldDoubleBlanks(text);
    const bool hex = mode == SearchMode::Hex;
    std::string digits;
    auto finish = [&]() -> bool {
        int value = 0;
        if (hex) {
            value = parseHex(digits);
        } else {
            for (char d : digits) value = value * 10 + (d - '0');
            // Without this check 256 would be cut to 0 by the cast to a byte.
            if (value > 255) return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        digits.clear();
        return true;
    };
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a char above 127 can have. Raising the case lets hex digits be typed in either case.
    for (char raw : text) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        if (c == ' ') {
            if (!finish()) return false;
            continue;
        }
        bool digit = (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F');
        if (!digit) return false;
        digits += c;
        // Checked after each digit, so the number stays small enough for the int in `finish`.
        if (digits.size() > (hex ? 2u : 3u)) return false;
    }
    if (!digits.empty() && !finish()) return false;
    return !bytes.empty();
}

// Edits `text` in place and returns a code for the key that ended the field: 13 for Enter, 27 for
// Esc, 1 to 10 for scan codes 59 to 68, and 72 or 80 unchanged. The text is kept in each case, and
// `cursorIndex` holds the last position for the next visit.
int searchTermField(Console& con, std::string& text, int row, int column, int width, int maxLength,
                    int& cursorIndex) {
    if (maxLength == 0) maxLength = 32000;
    con.writeAt(row, column, std::string(static_cast<std::size_t>(width), ' '));
    int length = static_cast<int>(text.size());
    // Positions count from 1, and length + 1 is the place behind the last character. The text may
    // have changed since the index was stored, so it is brought back into that range.
    cursorIndex = std::clamp(cursorIndex, 1, length + 1);
    int firstVisible = 1;
    // A cursor left beyond the field by an earlier visit scrolls the text so it stays inside.
    if (cursorIndex - firstVisible > width - 1) firstVisible = cursorIndex - width + 1;
    bool insertMode = false;

    auto redraw = [&] {
        con.showCursor(false);
        std::string visible;
        if (firstVisible - 1 < static_cast<int>(text.size()))
            visible = text.substr(static_cast<std::size_t>(firstVisible - 1), static_cast<std::size_t>(width));
        con.writeAt(row, column, visible);
        return static_cast<int>(visible.size());
    };
    // Draws the text and one blank behind it when it does not fill the field, which covers the
    // character left over when the visible part gets one shorter.
    auto redrawCleanEnd = [&] {
        int shown = redraw();
        if (column + shown < column + width) con.writeText(" ");
    };
    auto place = [&] {
        con.moveCursor(row, column + cursorIndex - firstVisible);
        con.showCursor(true);
    };

    // Whatever key ends the field, the cursor goes home as the line input leaves it: hidden,
    // and an underline again even when Ins had made it a block.
    auto finish = [&](int code) {
        con.moveCursor(1, 1);
        con.setCursorShape(7, 8);
        con.showCursor(false);
        return code;
    };

    redraw();
    place();
    for (;;) {
        std::string k = con.readKey();
        if (k.empty()) continue;
        int scan = key::scanCode(k);
        if (scan >= 59 && scan <= 68) return finish(scan - 58);
        if (scan == 72 || scan == 80) return finish(scan);
        if (k == key::ENTER) return finish(13);
        if (k == key::ESC) return finish(27);
        // Edits change the text from key to key, so the length is taken anew before the branches
        // below rely on it.
        length = static_cast<int>(text.size());
        if (scan < 0 && k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 &&
            static_cast<unsigned char>(k[0]) <= 127) {
            bool grew = false;
            // Behind the text a character is appended, and ignored once `maxLength` is reached.
            // Within the text it overwrites, or in insert mode pushes the rest right, where a
            // character beyond `maxLength` drops off the end.
            if (cursorIndex > length) {
                if (length < maxLength) {
                    text += k[0];
                    ++cursorIndex;
                    grew = true;
                }
            } else {
                if (insertMode) {
                    text.insert(static_cast<std::size_t>(cursorIndex - 1), 1, k[0]);
                    if (static_cast<int>(text.size()) > maxLength) text.resize(static_cast<std::size_t>(maxLength));
                } else {
                    text[static_cast<std::size_t>(cursorIndex - 1)] = k[0];
                }
                cursorIndex = std::min(cursorIndex + 1, maxLength + 1);
                grew = true;
            }
            // The cursor has stepped past the last cell, so the text scrolls by one: with width 20
            // and first character 1, this happens at index 21. When `maxLength` equals the width,
            // the whole text fits and stays put.
            if (grew && cursorIndex == width + firstVisible && maxLength != width) ++firstVisible;
            redraw();
            place();
            continue;
        }
        switch (scan) {
            case 71:
                cursorIndex = firstVisible = 1;
                redraw();
                place();
                break;
            case 75:
                if (cursorIndex > 1) --cursorIndex;
                // Scrolling back never shows fewer characters than before, so a plain redraw is
                // enough.
                if (firstVisible > cursorIndex) {
                    --firstVisible;
                    redraw();
                }
                place();
                break;
            case 77:
                if (cursorIndex <= length) ++cursorIndex;
                if (cursorIndex - firstVisible > width - 1 && maxLength != width) {
                    ++firstVisible;
                    redrawCleanEnd();
                }
                place();
                break;
            case 79:
                cursorIndex = length + 1;
                // Leaves the last cell free for the cursor: 30 characters in a width of 20 start
                // at character 12, which shows 19, and the cursor at index 31 takes the twentieth
                // cell.
                firstVisible = std::max(1, length - width + 2);
                redrawCleanEnd();
                place();
                break;
            case 82:
                insertMode = !insertMode;
                place();
                con.setCursorShape(insertMode ? 0 : 7, 8);
                break;
            case 83:
                if (cursorIndex <= length) text.erase(static_cast<std::size_t>(cursorIndex - 1), 1);
                redrawCleanEnd();
                place();
                break;
            default:
                if (k == key::BACKSPACE || k == "\x7f") {
                    if (cursorIndex > 1) {
                        // The character before the cursor has the zero-based index `cursorIndex` -
                        // 2: at index 5, the fourth character goes. If the cursor thereby leaves
                        // the visible part on the left, the view follows by one.
                        text.erase(static_cast<std::size_t>(cursorIndex - 2), 1);
                        --cursorIndex;
                        if (firstVisible > cursorIndex) --firstVisible;
                    }
                    redrawCleanEnd();
                    place();
                }
                break;
        }
    }
}

}  // namespace qelt
