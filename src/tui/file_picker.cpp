#include "tui/file_picker.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "platform/keys.h"
#include "tables/cp437.h"
#include "tui/boxes.h"

namespace qelt {

namespace {

constexpr int SLOTS = 4;          // names per grid row
constexpr int SLOT_SPACING = 15;  // characters from one slot to the next
constexpr int NAME_CELLS = 12;    // characters shown of each name
constexpr int GRID_WIDTH = 58;
constexpr int WINDOW_ROWS = 14;
constexpr int FIRST_SCREEN_ROW = 6;
constexpr int GRID_COLUMN = 12;

// A name as it fits its slot: a longer one keeps its first eleven characters and ends in "~"
// so that the user sees it was cut.
std::string slotText(std::string_view name) {
    std::string shown = utf8ToCp437(name);  // names on disk are UTF-8; the screen shows CP437
    if (shown.size() > static_cast<std::size_t>(NAME_CELLS)) shown = shown.substr(0, NAME_CELLS - 1) + "~";
    shown.resize(NAME_CELLS, ' ');
    return shown;
}

class Picker {
public:
    // The grid's rows are made as they are shown, so that opening on a folder of thousands
    // of names costs what its first fourteen rows cost.
    Picker(Console& con, std::shared_ptr<const FileNames> names) : con_(con), names_(std::move(names)) {
        n_ = static_cast<int>(names_->size());
        rows_ = 1 + (n_ - 1) / SLOTS;
        last_ = std::min(WINDOW_ROWS, rows_);
    }

    std::optional<std::string> run() {
        drawBox();
        drawWindow();
        highlight(true);
        for (;;) {
            const Key k = con_.waitKey();
            if (k == key::ENTER) return std::string(name(index()));
            if (k == key::ESC) return std::nullopt;
            if (auto m = k.mouseEvent()) {
                // A click on a name chooses it.
                const int r = first_ + m->row - FIRST_SCREEN_ROW;
                const int offset = m->column - GRID_COLUMN;
                const int s = offset >= 0 ? offset / SLOT_SPACING + 1 : 0;
                const int i = SLOTS * (r - 1) + s;
                if (m->row >= FIRST_SCREEN_ROW && r <= last_ && s >= 1 && s <= SLOTS &&
                    offset % SLOT_SPACING < NAME_CELLS && i <= n_)
                    return std::string(name(i));
                continue;
            }
            switch (k.name()) {
                case KeyName::Home:
                    if (row_ != 1 || slot_ != 1)
                        move([&] {
                            row_ = 1;
                            slot_ = 1;
                            if (first_ > 1) {
                                first_ = 1;
                                last_ = std::min(WINDOW_ROWS, rows_);
                                drawWindow();
                            }
                        });
                    break;
                case KeyName::End:  // End: only when more than a row of names follows
                    if (index() + SLOTS < n_)
                        move([&] {
                            row_ = rows_;
                            slot_ = n_ - SLOTS * (rows_ - 1);
                            followDown();
                        });
                    break;
                case KeyName::Up:
                    if (row_ > 1)
                        move([&] {
                            --row_;
                            followUp();
                        });
                    break;
                case KeyName::Down:  // Down: only onto a name
                    if (index() + SLOTS <= n_)
                        move([&] {
                            ++row_;
                            followDown();
                        });
                    break;
                case KeyName::Left:
                    if (index() > 1)
                        move([&] {
                            if (--slot_ == 0) {
                                slot_ = SLOTS;
                                --row_;
                            }
                            followUp();
                        });
                    break;
                case KeyName::Right:
                    if (index() < n_)
                        move([&] {
                            if (++slot_ > SLOTS) {
                                slot_ = 1;
                                ++row_;
                            }
                            followDown();
                        });
                    break;
                default:
                    break;
            }
        }
    }

private:
    int index() const { return SLOTS * (row_ - 1) + slot_; }
    // Name i (from 1).
    std::string_view name(int i) const { return (*names_)[static_cast<std::size_t>(i - 1)]; }

    void drawBox() {
        con_.setColour(7, 0);
        qelt::drawBox(con_, 10, FIRST_SCREEN_ROW - 1, 10 + GRID_WIDTH + 2, FIRST_SCREEN_ROW + WINDOW_ROWS,
                      DOUBLE_LINES);
    }

    // Grid row r (from 1): 58 characters, the names of its slots 15 apart.
    std::string gridRow(int r) const {
        std::string line(GRID_WIDTH, ' ');
        for (int s = 0; s < SLOTS; ++s) {
            const int i = (r - 1) * SLOTS + s;
            if (i >= n_) break;
            line.replace(static_cast<std::size_t>(s * SLOT_SPACING), NAME_CELLS,
                         slotText(name(i + 1)));
        }
        return line;
    }

    void drawWindow() {
        con_.setColour(7, 0);
        for (int r = first_; r <= last_; ++r) con_.writeAt(FIRST_SCREEN_ROW + r - first_, GRID_COLUMN, gridRow(r));
    }

    void highlight(bool on) {
        if (on) con_.setColour(colour::HIGHLIGHT);
        con_.writeAt(FIRST_SCREEN_ROW + row_ - first_, GRID_COLUMN + SLOT_SPACING * (slot_ - 1),
                     slotText(name(index())));
        con_.setColour(7, 0);
    }

    // Every move takes the highlight off, changes the selection (scrolling the window when
    // the selection leaves it) and puts the highlight on at the new place.
    template <typename Change>
    void move(Change change) {
        highlight(false);
        change();
        highlight(true);
    }

    void followUp() {
        if (row_ < first_) {
            first_ = row_;
            last_ = std::min(first_ + WINDOW_ROWS - 1, rows_);
            drawWindow();
        }
    }

    void followDown() {
        if (row_ > last_) {
            last_ = row_;
            first_ = std::max(1, row_ - (WINDOW_ROWS - 1));
            drawWindow();
        }
    }

    Console& con_;
    std::shared_ptr<const FileNames> names_;
    int n_ = 0;
    int rows_ = 0;
    int row_ = 1;
    int slot_ = 1;
    int first_ = 1;
    int last_ = 1;
};

}  // namespace

std::optional<std::string> pickFile(Console& console, const std::vector<std::string_view>& extensions,
                                    const std::string& folder) {
    // The folder is read as it is now, so the grid never holds a name that has gone or
    // misses one that has come since start-up.
    std::shared_ptr<const FileNames> names = listFileNames(folder, extensions);
    if (names->empty()) {
        console.beep();
        return std::nullopt;
    }
    const bool cursorWasVisible = console.cursorVisible();
    console.showCursor(false);
    Picker picker(console, std::move(names));
    std::optional<std::string> chosen = picker.run();
    console.showCursor(cursorWasVisible);
    return chosen;
}

std::optional<std::string> pickFile(Console& console, const std::string& extension, const std::string& folder) {
    // A pattern such as "*.SNA" names the same files as its extension.
    const std::string ext = !extension.empty() && extension.front() == '*' ? extension.substr(1) : extension;
    return pickFile(console, std::vector<std::string_view>{ext}, folder);
}

}  // namespace qelt
