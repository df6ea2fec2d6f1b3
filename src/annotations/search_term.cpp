/*
 * Reads a typed search term into the bytes to look for. Character mode copies the text as it
 * stands, while the other two modes share one loop that collects digits and turns them into a byte
 * at each blank. A label name is first rewritten as hex text, so it takes the same path as typed
 * digits. On failure `bytes` may hold the numbers read so far.
 */
#include "annotations/search_term.h"

#include <cctype>

#include "annotations/tables.h"
#include "tables/hex.h"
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

bool parseSearchTerm(std::string& text, SearchMode mode, std::vector<std::uint8_t>& bytes,
                     const AnnotationTables& annotations) {
    bytes.clear();
    if (text.empty()) return false;
    if (mode == SearchMode::Character) {
        bytes.assign(text.begin(), text.end());
        return true;
    }
    if (mode == SearchMode::Hex) {
        // The lookup comes before any digit is read, so a label called AB wins over the byte AB.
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
            for (char d : digits) value = value * 10 + (d - '0');
            if (value > 255) return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        digits.clear();
        return true;
    };
    for (char raw : text) {
        // toupper is undefined for negative values, hence the cast through unsigned char.
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        if (c == ' ') {
            if (!finish()) return false;
            continue;
        }
        bool digit = (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F');
        if (!digit) return false;
        digits += c;
        // Checked at each digit, so finish never sees more than FF or 999.
        if (digits.size() > (hex ? 2u : 3u)) return false;
    }
    if (!digits.empty() && !finish()) return false;
    return !bytes.empty();
}

}  // namespace qelt
