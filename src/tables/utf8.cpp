/*
 * Converts between UTF-8 bytes and code points, one character at a time. Reading starts from the
 * lead byte: utf8Length gives the length, utf8CharacterAt checks and joins the bytes after it, and
 * isUtf8 steps through a text by the lengths it returns. Writing picks the shortest form by the
 * size of the code point. Nothing is kept between calls.
 */
#include "tables/utf8.h"

namespace qelt {

std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

Utf8Character utf8CharacterAt(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    const std::size_t length = utf8Length(byte(0));
    // Checked before byte(1) and later ones are read, so a sequence cut short never reads past the
    // text.
    if (length == 0 || pos + length > text.size()) return {};
    if (length == 1) return {byte(0), 1};
    // The mask keeps the lead byte's own bits: 1Fh, 0Fh or 07h for lengths 2, 3 and 4. E2h 82h ACh
    // gives 2, then 82h, then 20ACh.
    char32_t code = byte(0) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return {};
        code = code << 6 | (byte(k) & 0x3F);
    }
    // The shortest form only (C0h and C1h never lead), no surrogates, nothing past Unicode.
    static constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SHORTEST[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
    return {code, length};
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8CharacterAt(text, i).length;
        if (length == 0) return false;
        i += length;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8Encode(char32_t c) {
    std::string out;
    appendUtf8(out, c);
    return out;
}

}  // namespace qelt
