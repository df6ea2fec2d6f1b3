/*
 * Rewrites text for three destinations, each function building a new string in one pass. The two
 * escape functions turn unwanted codes into visible escapes, sharing appendByteEscape for single
 * bytes, while controlFileText converts to UTF-8 and then replaces one character.
 */
#include "tables/outside_text.h"

#include <cstdint>

#include "tables/cp437.h"
#include "tables/hex.h"
#include "tables/utf8.h"

namespace qelt {

namespace {

void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    appendHex2(out, byte);
}

}  // namespace

bool turnsTextDirection(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::string escapeControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Character u = utf8CharacterAt(utf8, i);
        const char32_t c = u.code;
        const std::size_t length = u.length;
        // No whole character starts here: stepping over just this byte keeps the loop moving and
        // tries again at the next.
        if (length == 0) {
            appendByteEscape(out, static_cast<unsigned char>(utf8[i++]));
        } else if (c < 0x20 || c == 0x7F) {
            appendByteEscape(out, static_cast<unsigned char>(c));
            ++i;
        } else if ((c >= 0x80 && c <= 0x9F) || turnsTextDirection(c)) {
            // Four digits are enough for every code that gets here, the highest being 2069h.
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
        // Tested as unsigned, since a signed char would make codes from 80h up negative and so
        // less than 20h.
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
    // Single bytes can be compared because UTF-8 never uses the byte of "#" inside a longer
    // character.
    for (char c : text) {
        if (c == '#')
            out += "#CHR(35)";
        else
            out += c;
    }
    return out;
}

}  // namespace qelt
