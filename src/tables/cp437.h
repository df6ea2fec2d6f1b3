// Code page 437: the glyph of every byte as a Unicode code point, and conversions between
// CP437 byte strings and UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tables/utf8.h"

namespace qelt {

extern const std::array<char32_t, 256> CP437_TO_UNICODE;

// The glyph of CP437 code `code` as UTF-8.
const std::string& cp437Glyph(std::uint8_t code);
// A CP437 byte string as UTF-8.
std::string cp437ToUtf8(std::string_view cp437);
// The same, appended to `out`.
void appendCp437AsUtf8(std::string& out, std::string_view cp437);
// UTF-8 text (as written in the program's sources) as CP437 bytes; a code point with no
// CP437 glyph, and each byte that does not start a well-formed character, becomes '?', and
// is counted in `replaced` when given. ASCII passes through unchanged.
std::string utf8ToCp437(std::string_view utf8, int* replaced = nullptr);

}  // namespace qelt
