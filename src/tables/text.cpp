#include "tables/text.h"

#include <cctype>

namespace qelt {

namespace {
constexpr const char* HEX_DIGITS = HEX_DIGIT_CHARS;

std::string hexDigits(unsigned value) {
    std::string out;
    do {
        out.insert(out.begin(), HEX_DIGITS[value & 15]);
        value >>= 4;
    } while (value != 0);
    return out;
}
}  // namespace

std::string hex2(int value) {
    std::string s = hexDigits(static_cast<unsigned>(value));
    if (s.size() < 2) s.insert(s.begin(), '0');
    return s;
}

std::string hex4(int value) {
    unsigned v = static_cast<unsigned>(value) & 0xFFFFu;
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = HEX_DIGITS[v & 15];
        v >>= 4;
    }
    return s;
}

std::int32_t parseHex(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        value = value * 16u + digit;
    }
    return static_cast<std::int32_t>(value);
}

int centreColumn(int length) {
    // 40 - L/2 with banker's rounding: L even gives a whole number; L odd gives x.5, which
    // goes to the even neighbour.
    if (length % 2 == 0) return 40 - length / 2;
    int lower = 40 - (length + 1) / 2;  // floor of 40 - L/2
    return lower % 2 == 0 ? lower : lower + 1;
}

std::string toUpper(std::string_view text) {
    std::string out(text);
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
