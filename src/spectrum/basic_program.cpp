#include <algorithm>
#include <cstring>
#include <string_view>

#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/spectrum_characters.h"
#include "tables/system_variables.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr int NUMBER_MARKER = 14;
constexpr int COLON = 58;
constexpr int QUOTE = 34;

bool endsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

// The decimal digits of a non-negative value, written backwards so that they end just
// before `end`; returns where they start.
char* decimalDigits(char* end, int value) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    return end;
}

// formatBasicLine, building each display line in `text`, a buffer the caller may keep from
// one line to the next so that a whole program is listed without a buffer for every line,
// and handing it to addLine (a std::string_view) when it is done.
template <typename AddLine>
void appendBasicLine(const MemoryImage& memory, std::int32_t& address, const AddLine& addLine, bool showCodes,
                     bool formatLines, std::int32_t endAddress, int lineWidth, std::string& text) {
    const std::int32_t a = address;
    const int number = 256 * memory.readByte(a) + memory.readByte(a + 1);
    std::int32_t length = memory.readByte(a + 2) + 256 * memory.readByte(a + 3);
    if (a + length + 3 > endAddress) length = endAddress - 3 - a;

    const std::size_t width = static_cast<std::size_t>(std::max(lineWidth, 0));
    const std::size_t continuationIndent = formatLines ? 7 : 5;
    constexpr std::size_t STATEMENT_INDENT = 5;

    // The number is right-aligned in four places (a five-digit number is shown whole), then
    // a blank.
    char numbered[7];
    std::memset(numbered, ' ', sizeof numbered);
    char* const digitsEnd = numbered + 6;
    const char* first = std::min<const char*>(decimalDigits(digitsEnd, number), digitsEnd - 4);
    text.reserve(width + 16);
    text.assign(first, static_cast<std::size_t>(numbered + sizeof numbered - first));

    int previous = 0;
    bool inQuotes = false;
    char tag[16];  // "{PAPER" + blank + up to three digits + "}"
    for (std::int32_t i = 4; i <= length + 3; ++i) {
        const int c = memory.readByte(a + i);
        std::string_view piece = SpectrumCharacterTable[static_cast<std::size_t>(c)];
        if (c >= 16 && c <= 23) {
            // A control code and its operand: a tag such as {INK 2}, or nothing at all.
            ++i;
            if (showCodes) {
                char* end = tag + sizeof tag;
                *--end = '}';
                char* start = decimalDigits(end, memory.readByte(a + i));
                *--start = ' ';
                start -= piece.size();
                piece.copy(start, piece.size());
                piece = std::string_view(start, static_cast<std::size_t>(tag + sizeof tag - start));
            } else {
                piece = {};
            }
        } else if (c == NUMBER_MARKER) {
            i += 5;  // the hidden five-byte form of the number just written
        }
        // A code without text (the end of line, hidden codes, block graphics) adds nothing,
        // neither a blank nor a break, though it still counts as the previous code.
        if (!piece.empty()) {
            if (text.size() + piece.size() < width) {
                if ((isSpacedKeyword(c) || isSpacedKeyword(previous)) && !endsWith(text, ' ') &&
                    !endsWith(text, ':') && c != COLON)
                    text += ' ';
                // Most pieces are one character: appended inline.
                if (piece.size() == 1) {
                    text.push_back(piece.front());
                } else {
                    text += piece;
                }
            } else {
                addLine(std::string_view(text));
                text.assign(continuationIndent, ' ');
                text += piece;
            }
            // A statement ends the display line when its colon is not inside a string. The
            // text ends as its last piece does, so only a code with text can end one.
            if (formatLines && piece.back() == ':' && !inQuotes) {
                addLine(std::string_view(text));
                text.assign(STATEMENT_INDENT, ' ');
            }
        }
        previous = c;
        if (c == QUOTE) inQuotes = !inQuotes;
    }
    if (text.size() != STATEMENT_INDENT || text.find_first_not_of(' ') != std::string::npos)
        addLine(std::string_view(text));
    address = a + length + 3;
}

// The lines of a list that holds at most MAX_BASIC_LINES.
auto addingTo(std::vector<std::string>& lines) {
    return [&lines](std::string_view text) {
        if (lines.size() < MAX_BASIC_LINES) lines.emplace_back(text);
    };
}

// Each line of the program from PROG to VARS - 1 to addLine; `atLine` learns the address
// of each BASIC line before its display lines are added.
template <typename AddLine, typename AtLine>
void appendBasicProgram(const MemoryImage& memory, const AddLine& addLine, bool showCodes, bool formatLines,
                        int lineWidth, const AtLine& atLine) {
    const std::int32_t end = memory.readWord(sysvar::VARS) - 1;
    std::string text;
    for (std::int32_t address = memory.readWord(sysvar::PROG); address <= end; ++address) {
        atLine(address);
        appendBasicLine(memory, address, addLine, showCodes, formatLines, end, lineWidth, text);
    }
}

template <typename AddLine>
void appendBasicProgram(const MemoryImage& memory, const AddLine& addLine, bool showCodes, bool formatLines,
                        int lineWidth) {
    appendBasicProgram(memory, addLine, showCodes, formatLines, lineWidth, [](std::int32_t) {});
}

}  // namespace

void formatBasicLine(const MemoryImage& memory, std::int32_t& address, std::vector<std::string>& lines,
                     bool showCodes, bool formatLines, std::int32_t endAddress, int lineWidth) {
    std::string text;
    appendBasicLine(memory, address, addingTo(lines), showCodes, formatLines, endAddress, lineWidth, text);
}

std::vector<std::string> formatBasicProgram(const MemoryImage& memory, bool showCodes, bool formatLines,
                                            int lineWidth) {
    std::vector<std::string> lines;
    // Room for about one line in every eight bytes of the program, so the list seldom grows.
    const std::int32_t programSize = memory.readWord(sysvar::VARS) - memory.readWord(sysvar::PROG);
    if (programSize > 0)
        lines.reserve(std::min<std::size_t>(MAX_BASIC_LINES, static_cast<std::size_t>(programSize) / 8 + 1));
    appendBasicProgram(memory, addingTo(lines), showCodes, formatLines, lineWidth);
    return lines;
}

std::vector<std::string> formatBasicProgram(const MemoryImage& memory, bool showCodes, bool formatLines,
                                            int lineWidth, std::vector<BasicLinePlace>& places) {
    std::vector<std::string> lines;
    places.clear();
    appendBasicProgram(memory, addingTo(lines), showCodes, formatLines, lineWidth, [&](std::int32_t address) {
        // A line that the full list leaves out has no place.
        if (lines.size() < MAX_BASIC_LINES)
            places.push_back({lines.size(), address, 256 * memory.readByte(address) + memory.readByte(address + 1)});
    });
    return lines;
}

void listBasicProgram(const MemoryImage& memory, bool showCodes, bool formatLines, int lineWidth,
                      const std::function<void(std::string_view)>& emit) {
    std::size_t count = 0;
    auto addLine = [&emit, &count](std::string_view text) {
        if (count == MAX_BASIC_LINES) return;
        ++count;
        emit(text);
    };
    appendBasicProgram(memory, addLine, showCodes, formatLines, lineWidth);
}

}  // namespace qelt
