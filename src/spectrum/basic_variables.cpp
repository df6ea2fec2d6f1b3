#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "snapshot/memory.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/system_variables.h"

namespace qelt {

std::string numberText(double value, int precision) {
    if (value == 0) return " 0";
    std::string out = value < 0 ? "-" : " ";
    // The decimal digits rounded to `precision` places, and the power of ten of the first.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int count = static_cast<int>(digits.size());

    const int before = exponent >= 0 ? exponent + 1 : 0;
    const int after = std::max(count - exponent - 1, 0);
    if (before > precision || after > precision) {
        out += digits[0];
        if (count > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "E-" : "E+";
        out += std::to_string(std::abs(exponent));
        return out;
    }
    if (exponent >= 0) {
        std::string whole = digits.substr(0, std::min(count, before));
        whole.append(static_cast<std::size_t>(before - static_cast<int>(whole.size())), '0');
        out += whole;
        if (count > before) out += "." + digits.substr(static_cast<std::size_t>(before));
    } else {
        out += "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

namespace {

// The small-integer form: first byte 0, a sign byte, and a little-endian word.
bool smallInteger(const MemoryImage& memory, std::int32_t address, int& value) {
    if (memory.readByte(address) != 0) return false;
    const int word = memory.readByte(address + 2) + 256 * memory.readByte(address + 3);
    value = memory.readByte(address + 1) == 0 ? word : word - 65536;
    return true;
}

}  // namespace

float spectrumNumberValue(const MemoryImage& memory, std::int32_t address) {
    int whole = 0;
    if (smallInteger(memory, address, whole)) return static_cast<float>(whole);
    const int exponent = memory.readByte(address) - 128;
    const int first = memory.readByte(address + 1);
    const std::uint32_t mantissa = (static_cast<std::uint32_t>(first & 0x7F) << 24) |
                                   (static_cast<std::uint32_t>(memory.readByte(address + 2)) << 16) |
                                   (static_cast<std::uint32_t>(memory.readByte(address + 3)) << 8) |
                                   static_cast<std::uint32_t>(memory.readByte(address + 4));
    // The fraction lies in [0.5, 1]; the divisor is 2^32 - 1, which is why it is formed in
    // double precision before it is kept in single.
    const float fraction = static_cast<float>(mantissa / 4294967295.0 + 0.5);
    // fraction * 2^exponent, as std::ldexp gives it: exact in double precision (the power
    // of two is a normal double for every exponent from -128 to 127), then rounded once to
    // single. Done by hand so that the program needs no maths library at all.
    const double power = std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
    const float magnitude = static_cast<float>(static_cast<double>(fraction) * power);
    return (first & 0x80) != 0 ? -magnitude : magnitude;
}

std::string spectrumNumberText(const MemoryImage& memory, std::int32_t address) {
    int whole = 0;
    if (smallInteger(memory, address, whole)) return numberText(whole, 10);
    return numberText(spectrumNumberValue(memory, address), FLOAT_DIGITS);
}

namespace {

constexpr int NUMBER_SIZE = 5;

// Whole numbers in the number text rules: a blank and the digits.
std::string wholeText(long long value) { return numberText(static_cast<double>(value), 19); }

// The index text of an array element, "( 1, 2, 3)", kept up to date as the indices count
// like an odometer: only the part from the first index that changed on is written again, so
// that the elements of an array of many dimensions do not each cost a whole new text.
class ElementIndex {
public:
    explicit ElementIndex(const std::vector<int>& sizes)
        : sizes_(sizes), index_(sizes.size(), 1), starts_(sizes.size()), text_("(") {
        writeFrom(0);
    }
    const std::string& text() const { return text_; }
    void advance() {
        std::size_t d = index_.size();
        while (d-- > 0) {
            if (++index_[d] <= sizes_[d]) break;
            index_[d] = 1;
        }
        writeFrom(d < index_.size() ? d : 0);
    }

private:
    void writeFrom(std::size_t first) {
        text_.resize(first == 0 ? 1 : starts_[first]);  // "(" stays
        for (std::size_t d = first; d < index_.size(); ++d) {
            starts_[d] = text_.size();
            if (d > 0) text_ += ',';
            text_ += ' ';
            text_ += std::to_string(index_[d]);
        }
        text_ += ')';
    }

    const std::vector<int>& sizes_;
    std::vector<int> index_;
    std::vector<std::size_t> starts_;  // where the text of each index begins, its comma included
    std::string text_;
};

struct VariableLister {
    const MemoryImage& memory;
    std::size_t wrap;
    const std::function<bool(std::string&&)>& emit;
    bool stopped = false;

    // Hands one line on; once the receiver has had enough, nothing more is built.
    void add(std::string line) {
        if (!stopped) stopped = !emit(std::move(line));
    }

    int byte(std::int32_t address) const { return memory.readByte(address); }
    int word(std::int32_t address) const { return memory.readWord(address); }

    // Lists the variable at `address` and returns the address after it.
    std::int32_t list(std::int32_t address) {
        const int first = byte(address);
        const std::string name(1, static_cast<char>(0x60 + (first & 0x1F)));
        switch (first >> 5) {
            case 0:
            case 3:
                number(name, address + 1);
                return address + 1 + NUMBER_SIZE;
            case 2:
                return string(name, address);
            case 5:
                return longName(name, address);
            case 4:
            case 6:
                return array(name, address, (first >> 5) == 6);
            case 7:
                return forLoop(name, address);
            default:
                add(">001<");
                return address + 1;
        }
    }

    void number(const std::string& name, std::int32_t value) {
        add("Number : Variable = " + name);
        add("         Value =" + spectrumNumberText(memory, value));
    }

    std::int32_t longName(std::string name, std::int32_t address) {
        // The further characters end with the one whose bit 7 is set. A name that runs off
        // the end of memory ends there (memory reads as 0 beyond it).
        std::int32_t p = address + 1;
        for (; p <= MEMORY_END; ++p) {
            const int c = byte(p);
            name += static_cast<char>(c & 0x7F);
            if ((c & 0x80) != 0) break;
        }
        number(name, p + 1);
        return p + 1 + NUMBER_SIZE;
    }

    std::int32_t string(const std::string& name, std::int32_t address) {
        const int length = word(address + 1);
        add("String : Variable = " + name + "$");
        add("         Length =" + wholeText(length));
        std::string line = "         Value = \"";
        for (int i = 0; i < length; ++i) {
            line += static_cast<char>(byte(address + 3 + i));
            if (line.size() >= wrap && i + 1 < length) {
                add(line);
                line.assign(17, ' ');
            }
        }
        add(line + "\"");
        return address + 3 + length;
    }

    static std::string indexText(const std::vector<int>& values) {
        std::string out = "(";
        for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? "," : "") + wholeText(values[i]);
        return out + ")";
    }

    std::int32_t array(const std::string& name, std::int32_t address, bool characters) {
        // Skipped: the total length (2 bytes). Then the number of dimensions and their sizes.
        const int dimensions = byte(address + 3);
        std::vector<int> sizes;
        std::int32_t p = address + 4;
        long long elements = 1;
        for (int d = 0; d < dimensions; ++d, p += 2) {
            sizes.push_back(word(p));
            elements = std::min(elements * sizes.back(), 1LL << 32);
        }
        add((characters ? "$ Array: Variable = " + name + "$" : "N Array: Variable = " + name) +
                        indexText(sizes));

        // Elements run with the last index fastest. Only those that lie in memory are
        // listed: sizes from a damaged area could otherwise ask for billions of lines.
        const int elementSize = characters ? 1 : NUMBER_SIZE;
        ElementIndex index(sizes);
        long long e = 0;
        for (; e < elements && p + elementSize - 1 <= MEMORY_END && !stopped; ++e, p += elementSize) {
            std::string line = e == 0 ? "         Values = " : std::string(18, ' ');
            line += index.text();
            line += " =";
            if (characters)
                line += "\"" + std::string(1, static_cast<char>(byte(p))) + "\"";
            else
                line += spectrumNumberText(memory, p);
            add(std::move(line));
            index.advance();
        }
        return e < elements ? MEMORY_END + 1 : p;
    }

    std::int32_t forLoop(const std::string& name, std::int32_t address) {
        add("FOR    : Variable = " + name);
        add("         Value =" + spectrumNumberText(memory, address + 1));
        add("         Limit =" + spectrumNumberText(memory, address + 6));
        add("         Step  =" + spectrumNumberText(memory, address + 11));
        add("         Loop to line" + wholeText(word(address + 16)) + ", statement" +
                        wholeText(byte(address + 18)));
        return address + 19;
    }
};

}  // namespace

void listBasicVariables(const MemoryImage& memory, int wrap, const std::function<bool(std::string&&)>& emit) {
    VariableLister lister{memory, static_cast<std::size_t>(std::max(wrap, 0)), emit};
    const std::int32_t last = memory.readWord(sysvar::E_LINE) - 2;
    for (std::int32_t address = memory.readWord(sysvar::VARS); address <= last && !lister.stopped;) {
        address = lister.list(address);
        lister.add("");
    }
}

std::vector<std::string> formatBasicVariables(const MemoryImage& memory, int wrap) {
    std::vector<std::string> lines;
    listBasicVariables(memory, wrap, [&](std::string&& line) {
        lines.push_back(std::move(line));
        return true;
    });
    return lines;
}

std::vector<std::string> formatBasicVariables(const MemoryImage& memory, int wrap, std::size_t maxLines) {
    std::vector<std::string> lines;
    bool more = false;
    listBasicVariables(memory, wrap, [&](std::string&& line) {
        more = lines.size() == maxLines;
        if (!more) lines.push_back(std::move(line));
        return !more;
    });
    if (more) lines.push_back("Only the first " + std::to_string(maxLines) + " lines are shown");
    return lines;
}

}  // namespace qelt
