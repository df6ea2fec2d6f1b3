// The search term: parsing what the user typed, and the field it is typed in. The search
// screen and the multi-compare screen share both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/app_state.h"

namespace qelt {

enum class SearchMode { Hex = 1, Decimal = 2, Character = 3 };

// Turns `text` into bytes; false when it is invalid (empty, a character that is no digit of
// the mode, a byte of too many digits or above 255). In hex mode a text that names an
// address label becomes that address in Z80 byte order ("50 C3" for C350); in hex and
// decimal modes double blanks are folded once. Both rewrites are written back into `text`.
bool parseSearchTerm(std::string& text, SearchMode mode, std::vector<std::uint8_t>& bytes,
                     const AnnotationTables& annotations);

// The keys that end the search term's field: Enter, F1-F10, Up, Down and Esc.
bool endsSearchTerm(Key k);

// An input field in the current colours that ends on a key of `ends` and returns it. The
// cursor index (1-based) comes in and goes back out in `cursorIndex`; Esc does not clear
// the text.
Key searchTermField(Console& console, std::string& text, int row, int column, int width, int maxLength,
                    int& cursorIndex, bool (*ends)(Key) = endsSearchTerm);

}  // namespace qelt
