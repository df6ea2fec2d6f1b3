// The one editing control: a single-line field edited in place until Enter.
#pragma once

#include <functional>
#include <string>

#include "platform/console.h"

namespace qelt {

// Edits `text` at (row, column); returns when Enter is pressed with the result in `text`.
// Esc empties the field and editing goes on.
void inputField(Console& console, std::string& text, int row, int column, int width, int maxLength,
                bool replaceOnFirstKey, bool highlightText, bool boxed, int foreground, int background);

// inputField for a prompt that may be left (the jump and cross-reference prompts): Esc empties
// the field as there, and Esc on an empty field leaves it, so a second Esc always gets out.
// True when Enter ended it; false when Esc did, with `text` empty.
bool promptField(Console& console, std::string& text, int row, int column, int width, int maxLength, bool boxed,
                 int foreground, int background);

// How a field that ends on more keys than Enter edits (the search term's field).
struct FieldEditing {
    int cursorIndex = 1;            // where the cursor starts; where it ended, on return
    bool escapeClears = true;       // false: Esc is left to the caller's ending keys
    bool endAlwaysScrolls = false;  // End scrolls the text even when maxLength equals width
    int highestCode = 255;          // the highest character code typed into the text
};

// The editing of inputField in the current colours: blanks `width` cells at (row, column),
// shows `text` from the character that keeps the cursor inside the field, and edits until a
// key for which `ends` is true, which it returns. The cursor is then left as inputField
// leaves it (row 1, column 1, hidden, underline).
Key editField(Console& console, std::string& text, int row, int column, int width, int maxLength,
              FieldEditing& editing, const std::function<bool(Key)>& ends);

}  // namespace qelt
