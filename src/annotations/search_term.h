// The search term: the bytes that what the user typed stands for. The search screen and the
// multi-compare screen read it the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotations/tables.h"

namespace qelt {

enum class SearchMode { Hex = 1, Decimal = 2, Character = 3 };

// Turns `text` into bytes; false when it is invalid (empty, a character that is no digit of
// the mode, a byte of too many digits or above 255). In hex mode a text that names an
// address label becomes that address in Z80 byte order ("50 C3" for C350); in hex and
// decimal modes double blanks are folded once. Both rewrites are written back into `text`.
bool parseSearchTerm(std::string& text, SearchMode mode, std::vector<std::uint8_t>& bytes,
                     const AnnotationTables& annotations);

}  // namespace qelt
