#include "tables/outside_text.h"

#include <cstdint>

#include "tables/cp437.h"
#include "tables/hex.h"

namespace qelt {

namespace {

void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    appendHex2(out, byte);
}

}  // namespace

std::size_t utf8CharacterAt(std::string_view text, std::size_t pos, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    const unsigned char b = byte(0);
    std::size_t length;
    char32_t smallest;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        length = 2;
        smallest = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        length = 3;
        smallest = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        length = 4;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        c = c << 6 | (byte(k) & 0x3F);
    }
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

bool turnsTextDirection(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::string escapeControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = utf8CharacterAt(utf8, i, c);
        if (length == 0) {
            appendByteEscape(out, static_cast<unsigned char>(utf8[i++]));
        } else if (c < 0x20 || c == 0x7F) {
            appendByteEscape(out, static_cast<unsigned char>(c));
            ++i;
        } else if ((c >= 0x80 && c <= 0x9F) || turnsTextDirection(c)) {
            out += "\\u";
            appendHex4(out, static_cast<int>(c));
            i += length;
        } else {
            out.append(utf8, i, length);
            i += length;
        }
    }
    return out;
}

std::string escapeCp437Controls(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char ch : cp437) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F)
            appendByteEscape(out, b);
        else
            out += ch;
    }
    return out;
}

std::string controlFileText(std::string_view cp437) {
    std::string text = cp437ToUtf8(cp437);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '#')
            out += "#CHR(35)";
        else
            out += c;
    }
    return out;
}

}  // namespace qelt
