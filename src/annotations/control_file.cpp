#include "annotations/control_file.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "annotations/tables.h"
#include "annotations/address_labels.h"
#include "tables/cp437.h"
#include "tables/text.h"

namespace qelt {

namespace {

// Words an assembler reads as something other than a label: registers, conditions, every
// mnemonic (documented and undocumented) and the keywords and operators of pasmo.
constexpr std::array<std::string_view, 137> RESERVED_WORDS = {
    "A",    "B",     "C",     "D",    "E",    "H",    "L",    "I",     "R",      "F",       "AF",      "BC",
    "DE",   "HL",    "SP",    "IX",   "IY",   "IXH",  "IXL",  "IYH",   "IYL",    "NZ",      "Z",       "NC",
    "PO",   "PE",    "P",     "M",    "ADC",  "ADD",  "AND",  "BIT",   "CALL",   "CCF",     "CP",      "CPD",
    "CPDR", "CPI",   "CPIR",  "CPL",  "DAA",  "DEC",  "DI",   "DJNZ",  "EI",     "EX",      "EXX",     "HALT",
    "IM",   "IN",    "INC",   "IND",  "INDR", "INI",  "INIR", "JP",    "JR",     "LD",      "LDD",     "LDDR",
    "LDI",  "LDIR",  "NEG",   "NOP",  "OR",   "OTDR", "OTIR", "OUT",   "OUTD",   "OUTI",    "POP",     "PUSH",
    "RES",  "RET",   "RETI",  "RETN", "RL",   "RLA",  "RLC",  "RLCA",  "RLD",    "RR",      "RRA",     "RRC",
    "RRCA", "RRD",   "RST",   "SBC",  "SCF",  "SET",  "SLA",  "SLL",   "SRA",    "SRL",     "SUB",     "XOR",
    "ORG",  "EQU",   "DEFL",  "DEFB", "DEFW", "DEFM", "DEFS", "DB",    "DW",     "DS",      "END",     "IF",
    "ELSE", "ENDIF", "MACRO", "ENDM", "REPT", "IRP",  "IRPC", "LOCAL", "PUBLIC", "INCLUDE", "INCBIN",  "PROC",
    "ENDP", "ALIGN", "EXITM", "NOT",  "MOD",  "SHL",  "SHR",  "HIGH",  "LOW",    "NUL",     "DEFINED", "EQ",
    "NE",   "LT",    "LE",    "GT",   "GE"};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string controlAddress(std::int32_t address) { return "$" + hex4(address); }

}  // namespace

DescribedRange describedRange(const RangeDescription& range) {
    const std::int32_t start = range.start & 0xFFFF;
    return {start, std::max(start, range.end & 0xFFFF)};
}

bool isReservedAssemblerWord(std::string_view name) {
    static const std::unordered_set<std::string_view> words(RESERVED_WORDS.begin(), RESERVED_WORDS.end());
    return words.count(toUpper(name)) > 0;
}

bool AssemblerNames::taken(std::string_view name) const { return taken_.count(toUpper(name)) > 0; }

std::string AssemblerNames::claim(std::string_view wanted) {
    std::string name;
    for (char c : wanted) name += isLetter(c) || isDigit(c) || c == '_' ? c : '_';
    if (name.empty() || !isLetter(name[0])) name.insert(0, "L");
    std::string unique = name;
    for (int n = 2; isReservedAssemblerWord(unique) || taken(unique); ++n)
        unique = name + "_" + std::to_string(n);
    taken_.insert(toUpper(unique));
    return unique;
}

std::map<std::int32_t, std::string> assemblerLabelNames(const AnnotationTables& tables,
                                                        AssemblerNames& names) {
    std::map<std::int32_t, const std::string*> first;
    for (const AddressLabel& entry : tables.addressLabels) first.emplace(entry.address, &entry.label);
    std::map<std::int32_t, std::string> out;
    for (const auto& [address, label] : first) out.emplace(address, names.claim(*label));
    return out;
}

std::string buildControlFile(const AnnotationTables& tables) {
    struct Block {
        DescribedRange range;
        char kind;
        const std::string* text;
    };
    std::vector<Block> blocks;
    for (const RangeDescription& d : tables.codeDescriptions)
        blocks.push_back({describedRange(d), 'c', &d.description});
    for (const RangeDescription& d : tables.dataDescriptions)
        blocks.push_back({describedRange(d), 'b', &d.description});
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.range.start < b.range.start; });
    blocks.erase(std::unique(blocks.begin(), blocks.end(),
                             [](const Block& a, const Block& b) { return a.range.start == b.range.start; }),
                 blocks.end());

    // Lines by address; at one address a label comes before the block line.
    std::multimap<std::pair<std::int32_t, int>, std::string> lines;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        std::string line = std::string(1, b.kind) + " " + controlAddress(b.range.start);
        if (!b.text->empty()) line += " " + cp437ToUtf8(*b.text);
        lines.emplace(std::pair{b.range.start, 1}, line);
        std::int32_t end = b.range.end;
        if (i + 1 < blocks.size()) end = std::min(end, blocks[i + 1].range.start - 1);
        bool continued = i + 1 < blocks.size() && blocks[i + 1].range.start == end + 1;
        if (!continued && end < 0xFFFF) lines.emplace(std::pair{end + 1, 1}, "i " + controlAddress(end + 1));
    }
    AssemblerNames names;
    for (const auto& [address, name] : assemblerLabelNames(tables, names))
        lines.emplace(std::pair{address, 0}, "@ " + controlAddress(address) + " label=" + name);

    std::string out;
    for (const auto& [key, line] : lines) out += line + "\n";
    return out;
}

namespace {

constexpr std::size_t MAX_LABEL = 10;

// The length of the UTF-8 character starting at text[i], or 0 when the bytes there are not
// one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80             ? 1
                      : (b & 0xE0) == 0xC0 ? 2
                      : (b & 0xF0) == 0xE0 ? 3
                      : (b & 0xF8) == 0xF0 ? 4
                                           : 0;
    if (len == 0 || i + len > text.size()) return 0;
    if (len == 2 && b < 0xC2) return 0;  // an overlong form of an ASCII character
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return len;
}

// "" when the line is text: UTF-8 with no control codes but tabs; else what it holds.
std::string textProblem(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        if ((b < 32 && b != '\t') || b == 127) return "holds the control code " + std::to_string(b);
        std::size_t len = utf8Length(line, i);
        if (len == 0) return "holds bytes that are not UTF-8 text";
        i += len;
    }
    return "";
}

// A control file address: decimal, or hexadecimal after "$".
bool parseAddress(std::string_view token, std::int32_t& address) {
    bool hex = !token.empty() && token[0] == '$';
    if (hex) token.remove_prefix(1);
    if (token.empty() || token.size() > (hex ? 4u : 5u)) return false;
    std::int32_t value = 0;
    for (char c : token) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (isDigit(u))
            value = value * (hex ? 16 : 10) + (u - '0');
        else if (hex && isUpperHexDigit(u))
            value = value * 16 + static_cast<std::int32_t>(hexDigitValue(u));
        else
            return false;
    }
    if (value > 0xFFFF) return false;
    address = value;
    return true;
}

// The word at `pos` (up to the next blank) and the position after the blanks that follow it.
std::string_view nextWord(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    std::string_view word = line.substr(start, pos - start);
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return word;
}

bool isBlockDirective(char c) { return std::string_view("bcgistuw").find(c) != std::string_view::npos; }

}  // namespace

std::string readControlFile(std::span<const std::uint8_t> bytes, ControlFileContents& contents) {
    contents = {};
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);  // the byte order mark some editors write
    struct Block {
        std::int32_t start;
        char kind;
        std::string title;
    };
    std::vector<Block> blocks;
    int lineNumber = 0;
    for (std::size_t pos = 0; pos < all.size();) {
        ++lineNumber;
        std::size_t eol = all.find('\n', pos);
        if (eol == std::string_view::npos) eol = all.size();
        std::string_view line = all.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.size() > MAX_CONTROL_LINE)
            return where + "longer than " + std::to_string(MAX_CONTROL_LINE) + " characters";
        if (std::string problem = textProblem(line); !problem.empty()) return where + problem;
        if (trim(line).empty()) continue;

        std::size_t at = 0;
        std::string_view directive = nextWord(line, at);
        bool block = directive.size() == 1 && isBlockDirective(directive[0]);
        if (!block && directive != "@") {
            ++contents.otherLines;
            continue;
        }
        std::string_view addressWord = nextWord(line, at);
        std::int32_t address = 0;
        if (!parseAddress(addressWord, address))
            return where + "'" + std::string(addressWord) + "' is not an address (0-65535, or $0000-$FFFF)";
        std::string_view rest = line.substr(at);
        if (block) {
            blocks.push_back({address, directive[0], utf8ToCp437(trimRight(rest))});
            continue;
        }
        std::string name = rest.starts_with("label=") ? trim(rest.substr(6)) : std::string();
        if (name.empty()) {
            ++contents.otherLines;
            continue;
        }
        std::string label = utf8ToCp437(name);
        if (label.size() > MAX_LABEL) {
            contents.cutLabels.emplace_back(name);
            label.resize(MAX_LABEL);
        }
        contents.labels.push_back({address, label});
    }

    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.start < b.start; });
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Block& b = blocks[i];
        if (b.kind != 'c' && b.kind != 'b') {
            if (b.kind != 'i') ++contents.otherLines;
            continue;
        }
        std::int32_t end = 0xFFFF;
        for (std::size_t k = i + 1; k < blocks.size(); ++k)
            if (blocks[k].start > b.start) {
                end = blocks[k].start - 1;
                break;
            }
        if (b.title.size() > MAX_ANNOTATION_TEXT) {
            b.title.resize(MAX_ANNOTATION_TEXT);
            ++contents.textsCut;
        }
        (b.kind == 'c' ? contents.codeBlocks : contents.dataBlocks).push_back({b.start, end, b.title});
    }
    return "";
}

namespace {

std::string counted(int n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Appends the entries that the table does not hold yet, as far as it has room; counts
// those left out for want of room.
template <typename Entry, typename Same>
int mergeInto(std::vector<Entry>& table, const std::vector<Entry>& entries, Same same, int& leftOut) {
    int added = 0;
    for (const Entry& e : entries) {
        if (std::any_of(table.begin(), table.end(), [&](const Entry& t) { return same(t, e); })) continue;
        if (static_cast<int>(table.size()) >= MAX_ANNOTATIONS) {
            ++leftOut;
            continue;
        }
        table.push_back(e);
        ++added;
    }
    return added;
}

}  // namespace

std::string mergeControlFile(const ControlFileContents& contents, AnnotationTables& tables) {
    auto sameRange = [](const RangeDescription& a, const RangeDescription& b) {
        return a.start == b.start && a.end == b.end && a.description == b.description;
    };
    auto sameLabel = [](const AddressLabel& a, const AddressLabel& b) {
        return a.address == b.address && a.label == b.label;
    };
    int leftOut = 0;
    int code = mergeInto(tables.codeDescriptions, contents.codeBlocks, sameRange, leftOut);
    int data = mergeInto(tables.dataDescriptions, contents.dataBlocks, sameRange, leftOut);
    int labels = mergeInto(tables.addressLabels, contents.labels, sameLabel, leftOut);
    std::string message = "added " + counted(code, "code block", "code blocks") + ", " +
                          counted(data, "data block", "data blocks") + " and " +
                          counted(labels, "label", "labels");
    if (!contents.cutLabels.empty()) {
        message += "; " + counted(static_cast<int>(contents.cutLabels.size()), "label", "labels") +
                   " cut to " + std::to_string(MAX_LABEL) + " characters:";
        for (const std::string& name : contents.cutLabels) message += " " + name;
    }
    if (contents.textsCut > 0)
        message += "; " + counted(contents.textsCut, "title", "titles") + " cut to " +
                   std::to_string(MAX_ANNOTATION_TEXT) + " characters";
    if (leftOut > 0)
        message += "; " + counted(leftOut, "entry", "entries") + " left out: a table holds at most " +
                   std::to_string(MAX_ANNOTATIONS);
    if (contents.otherLines > 0)
        message += "; " + counted(contents.otherLines, "line", "lines") + " of other kinds skipped";
    return message;
}

}  // namespace qelt
