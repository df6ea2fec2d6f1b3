// The field the search term is typed in, shared by the search screen and the multi-compare
// screen.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/keys.h"

namespace qelt {

// The keys that end the search term's field: Enter, F1-F10, Up, Down and Esc.
bool endsSearchTerm(Key k);

// An input field in the current colours that ends on a key of `ends` and returns it. The
// cursor index (1-based) comes in and goes back out in `cursorIndex`; Esc does not clear
// the text.
Key searchTermField(Console& console, std::string& text, int row, int column, int width, int maxLength,
                    int& cursorIndex, bool (*ends)(Key) = endsSearchTerm);

}  // namespace qelt
