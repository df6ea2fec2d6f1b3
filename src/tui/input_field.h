// The one editing control: a single-line field edited in place until Enter.
#pragma once

#include <string>

#include "platform/console.h"

namespace qelt {

// Edits `text` at (row, column); returns when Enter is pressed with the result in `text`.
// Esc empties the field and editing goes on.
void inputField(Console& console, std::string& text, int row, int column, int width, int maxLength,
                bool replaceOnFirstKey, bool highlightText, bool boxed, int foreground, int background);

}  // namespace qelt
