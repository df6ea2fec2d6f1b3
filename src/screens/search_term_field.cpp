#include "screens/search_term_field.h"

#include "platform/keys.h"
#include "tui/input_field.h"

namespace qelt {

bool endsSearchTerm(Key k) {
    switch (k.name()) {
        case KeyName::Enter:
        case KeyName::Esc:
        case KeyName::Up:
        case KeyName::Down:
        case KeyName::F1:
        case KeyName::F2:
        case KeyName::F3:
        case KeyName::F4:
        case KeyName::F5:
        case KeyName::F6:
        case KeyName::F7:
        case KeyName::F8:
        case KeyName::F9:
        case KeyName::F10: return true;
        default: return false;
    }
}

Key searchTermField(Console& con, std::string& text, int row, int column, int width, int maxLength,
                    int& cursorIndex, bool (*ends)(Key)) {
    // The line input's editing, but Esc keeps the text, End always scrolls, and only
    // characters up to 127 are typed.
    FieldEditing editing{cursorIndex, false, true, 127};
    const Key k = editField(con, text, row, column, width, maxLength, editing, ends);
    cursorIndex = editing.cursorIndex;
    return k;
}

}  // namespace qelt
