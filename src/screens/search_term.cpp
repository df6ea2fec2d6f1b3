/*
 * Turns the text of a search into the bytes to look for, and wraps the line editor as the field
 * that text is typed in. A caller runs the field until a key ends it, then parses the text in the
 * mode of its choice; because the parser may rewrite the text, the field shows the rewritten form
 * when it is next opened.
 */
#include "screens/search_term.h"

#include "annotations/tables.h"
#include "platform/keys.h"
#include "tables/text.h"
#include "tui/input_field.h"

namespace qelt {

namespace {

// One pass from the left: each pair of adjacent blanks becomes one blank.
std::string foldDoubleBlanks(const std::string& text) {
    // The second blank of a pair is skipped and never starts a new pair, so three blanks and four
    // blanks both come out as two.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

}  // namespace

bool parseSearchTerm(std::string& text, SearchMode mode, std::vector<std::uint8_t>& bytes,
                     const AnnotationTables& annotations) {
    bytes.clear();
    if (text.empty()) return false;
    // Text is taken as typed, with its case and its double blanks, since every character counts in
    // the match.
    if (mode == SearchMode::Character) {
        bytes.assign(text.begin(), text.end());
        return true;
    }
    if (mode == SearchMode::Hex) {
        // Labels are looked up before any digits are read, so a label whose name is also a hex
        // number wins. Its address is written low byte first, and the loop below reads that text
        // like typed digits.
        const AddressLabel* entry = labelNamed(annotations, text);
        if (entry) text = hex2(entry->address & 0xFF) + " " + hex2(entry->address >> 8);
    }
    text = foldDoubleBlanks(text);
    const bool hex = mode == SearchMode::Hex;
    std::string digits;
    auto finish = [&]() -> bool {
        int value = 0;
        if (hex) {
            value = parseHex(digits);
        } else {
            // The loop below lets at most three digits through, so the value cannot pass 999
            // before the test: 255 is taken, 256 refused.
            for (char d : digits) value = value * 10 + (d - '0');
            if (value > 255) return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        digits.clear();
        return true;
    };
    for (char raw : text) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        if (c == ' ') {
            if (!finish()) return false;
            continue;
        }
        bool digit = (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F');
        if (!digit) return false;
        digits += c;
        if (digits.size() > (hex ? 2u : 3u)) return false;
    }
    // No blank follows the last number, so it is closed here. When that fails, as for "1 300" in
    // decimal, bytes still holds the 1, and the caller must not use it.
    if (!digits.empty() && !finish()) return false;
    return !bytes.empty();
}

bool endsSearchTerm(Key k) {
    switch (k.name()) {
        case KeyName::Enter:
        case KeyName::Esc:
        case KeyName::Up:
        case KeyName::Down:
        case KeyName::F1:
        case KeyName::F2:
        case KeyName::F3:
        case KeyName::F4:
        case KeyName::F5:
        case KeyName::F6:
        case KeyName::F7:
        case KeyName::F8:
        case KeyName::F9:
        case KeyName::F10: return true;
        default: return false;
    }
}

Key searchTermField(Console& con, std::string& text, int row, int column, int width, int maxLength,
                    int& cursorIndex, bool (*ends)(Key)) {
    // The line input's editing, but Esc keeps the text, End always scrolls, and only
    // characters up to 127 are typed.
    FieldEditing editing{cursorIndex, false, true, 127};
    const Key k = editField(con, text, row, column, width, maxLength, editing, ends);
    cursorIndex = editing.cursorIndex;
    return k;
}

}  // namespace qelt
