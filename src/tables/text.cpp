/*
 * Shapes texts for display: a centred start column, changed case, trimmed or fixed width, and
 * control codes replaced. The inputs are only read; text results are new strings, except that
 * appendPrintable adds to the caller's own.
 */
#include "tables/text.h"

#include <cctype>

namespace qelt {

int centreColumn(int length) {
    // 40 - L/2 with banker's rounding: L even gives a whole number; L odd gives x.5, which
    // goes to the even neighbour.
    if (length % 2 == 0) return 40 - length / 2;
    // Length 5 (37.5) gives lower 37, which is odd, so 38; length 7 (36.5) gives 36, already even.
    int lower = 40 - (length + 1) / 2;  // floor of 40 - L/2
    return lower % 2 == 0 ? lower : lower + 1;
}

std::string toUpper(std::string_view text) {
    std::string out(text);
    // A plain char may be signed, and toupper is undefined for negative values other than EOF, so
    // bytes above 127 are made unsigned first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string toLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view text) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::string trimRight(std::string_view text) {
    std::size_t e = text.find_last_not_of(' ');
    if (e == std::string_view::npos) return {};
    return std::string(text.substr(0, e + 1));
}

std::string padRight(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

void appendPrintable(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Each stretch without control codes is copied whole.
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) >= 32) ++j;
        out.append(text, i, j - i);
        if (j == text.size()) break;
        out += CONTROL_STAND_IN;
        i = j + 1;
    }
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendPrintable(out, text);
    return out;
}

}  // namespace qelt
