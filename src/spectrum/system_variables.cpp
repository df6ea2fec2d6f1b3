#include "tables/system_variables.h"

#include "spectrum/listings.h"
#include "tables/text.h"

namespace qelt {

namespace {

// Width of the name column; continuation lines of long rows start with as many blanks.
constexpr std::size_t NAME_COLUMN = 10;

std::string binaryDigits(int value) {
    std::string out;
    for (int bit = 7; bit >= 0; --bit) out += (value >> bit) & 1 ? '1' : '0';
    return out;
}

}  // namespace

std::vector<std::string> formatSystemVariables(const MemoryImage& memory, int wrap) {
    std::vector<std::string> lines;
    const std::size_t width = static_cast<std::size_t>(wrap);
    for (const SystemVariable& v : SystemVariableTable) {
        std::string line = padRight(v.name, NAME_COLUMN);
        if (v.length > 8) {
            // The long rows (the stream table, the calculator's memory) wrap.
            for (int i = 0; i < v.length; ++i) {
                line += hex2(memory.readByte(v.address + i));
                if (line.size() >= width && i + 1 < v.length) {
                    lines.push_back(line);
                    line.assign(NAME_COLUMN, ' ');
                }
            }
        } else if (v.kind == 'r') {
            for (int i = v.length - 1; i >= 0; --i) line += hex2(memory.readByte(v.address + i));
        } else if (v.kind == 'b') {
            line += binaryDigits(memory.readByte(v.address)) + " (Binary)";
        } else {
            for (int i = 0; i < v.length; ++i) line += hex2(memory.readByte(v.address + i));
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qelt
