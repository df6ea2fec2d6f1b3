#include "tui/hex_dec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tables/text.h"

namespace qelt {

namespace {

constexpr int INPUT_ROW = 21;
constexpr int RESULT_ROW = 23;
constexpr int TEXT_COLUMN = 55;
// The input area blanked after every line is 25 columns wide; one is kept free for the cursor.
constexpr int MAX_INPUT = 24;

// A decimal value up to 2^63 - 1; digits only, anything else (an empty text gives 0) or a
// larger value gives nothing.
std::optional<std::uint64_t> readDecimal(std::string_view digits) {
    constexpr std::uint64_t LIMIT = 0x7FFFFFFFFFFFFFFFull;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (value > (LIMIT - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

// A hexadecimal value below 2^31, read as parseHex reads it (a blank is a zero digit); a
// larger value gives nothing rather than a number that wrapped round.
std::optional<std::int32_t> readHexadecimal(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * 16 + static_cast<std::uint64_t>(parseHex(std::string_view(&c, 1)));
        if (value > 0x7FFFFFFFull) return std::nullopt;
    }
    return parseHex(digits);
}

bool onlyHexDigitsAndBlanks(std::string_view text) {
    for (char c : text) {
        const bool ok = isHexDigit(c) || c == ' ';  // the text is in lower case by now
        if (!ok) return false;
    }
    return true;
}

void blanks(Console& con, int row, int column, int count) {
    con.writeAt(row, column, std::string(static_cast<std::size_t>(count), ' '));
}

// An error is shown over the result line for two seconds and then wiped with it.
void showError(Console& con, const std::string& message) {
    con.writeAt(RESULT_ROW, TEXT_COLUMN, message);
    con.pause(2);
    blanks(con, RESULT_ROW, TEXT_COLUMN, static_cast<int>(message.size()));
}

void showResult(Console& con, const std::string& result) {
    blanks(con, RESULT_ROW, TEXT_COLUMN - 1, 26);  // columns 54-79; 54 stands for a sign
    con.writeAt(RESULT_ROW, TEXT_COLUMN, result);
}

}  // namespace


void hexDecConverter(Console& con) {
    con.setColour(10, 0);
    con.writeAt(INPUT_ROW, 46, "Value  : ");
    con.writeAt(RESULT_ROW, 46, "Result = ");
    con.setColour(11, 0);
    for (;;) {
        // Esc wipes the line; Esc on an empty one leaves, as an empty line does.
        const std::string line = toLower(con.readLine(INPUT_ROW, TEXT_COLUMN, MAX_INPUT, true));
        if (line.empty()) break;
        const char base = line.back();
        const std::string_view number = std::string_view(line).substr(0, line.size() - 1);
        if (!onlyHexDigitsAndBlanks(number)) {
            showError(con, "Invalid characters");
        } else if (base != 'd' && base != 'h') {
            showError(con, "Please add d or h to end");
        } else if (base == 'd') {
            // Letters and blanks are no decimal digits, and a value too large for the
            // program's numbers is refused the same way rather than shown wrong.
            if (auto value = readDecimal(number))
                showResult(con, formatHex(*value));
            else
                showError(con, "Invalid characters");
        } else {
            if (auto value = readHexadecimal(number))
                showResult(con, std::to_string(*value));
            else
                showError(con, "Invalid characters");
        }
        blanks(con, INPUT_ROW, TEXT_COLUMN, 25);
    }
    con.setColour(7, 0);
}

}  // namespace qelt
