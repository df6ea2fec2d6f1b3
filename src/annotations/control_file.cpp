#include "annotations/control_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "annotations/tables.h"
#include "annotations/address_labels.h"
#include "tables/cp437.h"
#include "tables/fixed_text.h"
#include "tables/outside_text.h"
#include "tables/text.h"
#include "tables/utf8.h"

namespace qelt {

namespace {

// Words an assembler reads as something other than a label: registers, conditions, every
// mnemonic (documented and undocumented) and the keywords and operators of pasmo.
constexpr std::array<FixedText<7>, 137> RESERVED_WORDS = {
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

// Plain ASCII tests, independent of the locale and defined for negative char values. CP437 bytes
// above 127 therefore count as neither letter nor digit, and claim turns them into "_".
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

DescribedRange describedRange(const RangeDescription& range) {
    const std::int32_t start = range.start & 0xFFFF;
    // Masks both ends to 16 bits and never lets the end fall below the start, so callers can rely
    // on start <= end <= FFFFh. A range of 9000h-8000h becomes the single address 9000h.
    return {start, std::max(start, range.end & 0xFFFF)};
}

bool isReservedAssemblerWord(std::string_view name) {
    static const std::unordered_set<std::string_view> words(RESERVED_WORDS.begin(), RESERVED_WORDS.end());
    // The set is built on the first call and its views point into the constant array. The words
    // there are in upper case, so the name must be raised before the lookup.
    return words.count(toUpper(name)) > 0;
}

bool AssemblerNames::taken(std::string_view name) const { return taken_.count(toUpper(name)) > 0; }

std::string AssemblerNames::claim(std::string_view wanted) {
    std::string name;
    // Each character that is not an ASCII letter, digit or "_" becomes "_", so "main loop" gives
    // main_loop.
    for (char c : wanted) name += isLetter(c) || isDigit(c) || c == '_' ? c : '_';
    // A name must begin with a letter: "3e" becomes L3e. An empty text becomes "L", which is a
    // register, so the loop below turns it into L_2.
    if (name.empty() || !isLetter(name[0])) name.insert(0, "L");
    std::string unique = name;
    // Numbering starts at 2 and always extends the base name, giving LOOP, LOOP_2, LOOP_3 and not
    // LOOP_2_3. The suffix is not held to any length, so a ten-character label can grow past
    // MAX_LABEL and be cut when the file is read again.
    for (int n = 2; isReservedAssemblerWord(unique) || taken(unique); ++n)
        unique = name + "_" + std::to_string(n);
    // Stored in upper case to match the lookup in taken: after "Start", the name "START" counts as
    // used and becomes START_2.
    taken_.insert(toUpper(unique));
    return unique;
}

std::map<std::int32_t, std::string> assemblerLabelNames(const AnnotationTables& tables,
                                                        AssemblerNames& names) {
    std::map<std::int32_t, const std::string*> first;
    // emplace leaves an existing key alone, so the earliest table entry at an address gives its
    // name. The map also makes claim run in address order, so of two equal labels the one at the
    // lower address keeps the plain name. The pointers refer to strings in tables, which must stay
    // unchanged meanwhile.
    for (const AddressLabel& entry : tables.addressLabels) first.emplace(entry.address, &entry.label);
    std::map<std::int32_t, std::string> out;
    for (const auto& [address, label] : first) out.emplace(address, names.claim(*label));
    return out;
}

namespace {

constexpr std::size_t MAX_LABEL = 10;

std::string codePointName(char32_t c) {
    std::string hex = hex4(static_cast<int>(c & 0xFFFF));
    if (c > 0xFFFF) hex.insert(0, std::string(1, HEX_DIGITS[(c >> 16) & 0xF]));
    if (c > 0xFFFFF) hex.insert(0, "1");
    return "U+" + hex;
}

// "" when the UTF-8 text may be stored; else what it holds that may not.
std::string textFault(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character u = utf8CharacterAt(text, i);
        const char32_t c = u.code;
        i += u.length;  // text that isUtf8 took
        if ((c < 32 && c != '\t') || c == 127) return "holds the control code " + std::to_string(c);
        if (c >= 0x80 && c <= 0x9F) return "holds the control character " + codePointName(c);
        if (turnsTextDirection(c)) return "holds the bidirectional control " + codePointName(c);
    }
    return "";
}

// A number of a SkoolKit macro: decimal, or hexadecimal after "$"; nullopt when there is none.
std::optional<std::uint32_t> macroNumber(std::string_view text, std::size_t& pos) {
    bool hex = pos < text.size() && text[pos] == '$';
    std::size_t at = pos + (hex ? 1 : 0), digits = 0;
    std::uint32_t value = 0;
    for (; at < text.size() && digits < 8; ++at, ++digits) {
        char c = text[at];
        if (hex ? !isHexDigit(c) : !isDigit(c)) break;
        value = value * (hex ? 16 : 10) + (hex ? hexDigitValue(c) : static_cast<std::uint32_t>(c - '0'));
    }
    if (digits == 0) return std::nullopt;
    pos = at;
    return value;
}

// The title with every "#CHR(n)" and "#CHRn" (SkoolKit's macro for the character n) turned
// into that character; other macros stay as they are written.
std::string expandCharacterMacros(std::string_view title) {
    constexpr std::string_view MACRO = "#CHR";
    if (title.find(MACRO) == std::string_view::npos) return std::string(title);
    std::string out;
    for (std::size_t i = 0; i < title.size();) {
        if (title.substr(i, MACRO.size()) == MACRO) {
            std::size_t pos = i + MACRO.size();
            bool bracketed = pos < title.size() && title[pos] == '(';
            if (bracketed) ++pos;
            std::optional<std::uint32_t> n = macroNumber(title, pos);
            bool closed = !bracketed || (pos < title.size() && title[pos] == ')');
            if (n && closed && *n > 0 && *n <= 0x10FFFF && (*n < 0xD800 || *n > 0xDFFF)) {
                out += utf8Encode(*n);
                i = pos + (bracketed ? 1 : 0);
                continue;
            }
        }
        out += title[i++];
    }
    return out;
}

// A control file address: decimal, or hexadecimal after "$".
bool parseAddress(std::string_view token, std::int32_t& address) {
    bool hex = !token.empty() && token[0] == '$';
    if (hex) token.remove_prefix(1);
    if (token.empty() || token.size() > (hex ? 4u : 5u)) return false;
    std::int32_t value = 0;
    for (char c : token) {
        if (isDigit(c))
            value = value * (hex ? 16 : 10) + (c - '0');
        else if (hex && isHexDigit(c))
            value = value * 16 + static_cast<std::int32_t>(hexDigitValue(c));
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

// A sub-block line with an address (and a length) alone: it only splits a block for SkoolKit,
// and holds nothing the tables could keep, so it is not counted as skipped.
bool onlyLaysOut(std::string_view directive, std::string_view afterDirective) {
    return directive.size() == 1 && std::string_view("BCSTW").find(directive[0]) != std::string_view::npos &&
           !afterDirective.empty() && afterDirective.find_first_of(" \t") == std::string_view::npos;
}

// Why `word` is not an address, for the message of a skipped line.
std::string notAnAddress(std::string_view word, bool block) {
    constexpr std::size_t SHOWN = 40;  // of a word that may be a whole line
    std::string shown = escapeControls(word.substr(0, SHOWN));
    if (word.size() > SHOWN) shown += "...";
    std::string quoted = "'" + shown + "'";
    std::size_t cut = word.find_first_of(",-");
    std::int32_t start = 0;
    if (block && cut != std::string_view::npos && cut > 0 && parseAddress(word.substr(0, cut), start))
        return quoted + ": a block directive takes one address, without a length or an end";
    return quoted + " is not an address (0-65535, or $0000-$FFFF)";
}

// Reads the lines of one control file into `contents`.
class ControlFileReader {
public:
    explicit ControlFileReader(ControlFileContents& contents) : c_(contents) {}

    // False when the line is not text; the file is then refused.
    bool read(std::string_view line) {
        ++lineNumber_;
        if (line.size() > MAX_CONTROL_LINE) {
            // Checked first, so that a long line is never looked at more than once.
            skip("longer than " + std::to_string(MAX_CONTROL_LINE) + " characters");
            return true;
        }
        if (!isUtf8(line)) return false;
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
        if (trimmed.find_first_not_of(" \t") == std::string_view::npos) return true;
        const bool marked = marked_;
        marked_ = false;
        std::size_t at = 0;
        std::string_view directive = nextWord(trimmed, at);
        const bool block = directive.size() == 1 && isBlockDirective(directive[0]);
        if (!block && directive != "@") {
            marked_ = trimmed == LABEL_BLOCK_MARK;
            if (!marked_ && !onlyLaysOut(directive, trimmed.substr(at))) ++c_.otherLines;
            return true;
        }
        std::string_view addressWord = nextWord(trimmed, at);
        std::int32_t address = 0;
        if (!parseAddress(addressWord, address)) {
            skip(notAnAddress(addressWord, block));
            return true;
        }
        std::string_view rest = trimmed.substr(at);
        if (block) {
            // Only the titles of c and b blocks are kept; the others may hold what they like.
            const bool described = (directive[0] == 'c' || directive[0] == 'b') && !marked;
            std::string title = described ? expandCharacterMacros(rest) : std::string();
            if (std::string fault = textFault(title); !fault.empty()) return skip(fault);
            std::uint32_t titleIndex = 0;
            if (!title.empty()) {
                titles_.push_back(stored(title));
                titleIndex = static_cast<std::uint32_t>(titles_.size());
            }
            blocks_.push_back({address, directive[0], described, titleIndex});
            return true;
        }
        if (!rest.starts_with("label=") || trim(rest.substr(6)).empty()) {
            if (rest != "start" && rest != "org") ++c_.otherLines;
            return true;
        }
        std::string name = trim(rest.substr(6));
        if (std::string fault = textFault(name); !fault.empty()) return skip(fault);
        std::string label = name == "*" ? "L" + hex4(address) : stored(name);
        if (label.size() > MAX_LABEL) {
            label.resize(MAX_LABEL);
            if (c_.cutLabels.size() < MAX_NAMED_LABELS) c_.cutLabels.push_back(label);
            ++c_.cutLabelCount;
        }
        c_.labels.push_back({address, label});
        return true;
    }

    // Each c and b block runs to the start of the next block with a later start. Blocks
    // are taken in the order of their starts, those of one start in the order of the file:
    // sorted as start and place in one number, so that a million of them sort fast.
    void finish() {
        std::vector<std::uint64_t> order(blocks_.size());
        for (std::size_t i = 0; i < blocks_.size(); ++i)
            order[i] = static_cast<std::uint64_t>(blocks_[i].start) << 32 | i;
        std::sort(order.begin(), order.end());
        std::vector<std::int32_t> ends(order.size());
        std::int32_t nextStart = 0x10000;
        for (std::size_t k = order.size(); k > 0; --k) {
            const std::int32_t start = static_cast<std::int32_t>(order[k - 1] >> 32);
            if (k < order.size() && static_cast<std::int32_t>(order[k] >> 32) != start)
                nextStart = static_cast<std::int32_t>(order[k] >> 32);
            ends[k - 1] = nextStart - 1;
        }
        for (std::size_t k = 0; k < order.size(); ++k) {
            Block& b = blocks_[order[k] & 0xFFFFFFFF];
            if (!b.described) {
                if (b.kind != 'i' && b.kind != 'c' && b.kind != 'b') ++c_.otherLines;
                continue;
            }
            std::string title = b.title > 0 ? std::move(titles_[b.title - 1]) : std::string();
            if (title.size() > MAX_ANNOTATION_TEXT) {
                title.resize(MAX_ANNOTATION_TEXT);
                ++c_.textsCut;
            }
            const std::int32_t end = ends[k];
            std::vector<RangeDescription>& kind = b.kind == 'c' ? c_.codeBlocks : c_.dataBlocks;
            // The same block again adds nothing (the merge would leave it out).
            if (!kind.empty() && kind.back().start == b.start && kind.back().description == title) continue;
            kind.push_back({b.start, end, std::move(title)});
        }
    }

    int lineNumber() const { return lineNumber_; }

private:
    struct Block {
        std::int32_t start;
        char kind;
        bool described;      // a c or b block that is not only a label's
        std::uint32_t title;  // 1 + its place in titles_, or 0 for none
    };

    bool skip(std::string why) {
        if (c_.skipped.size() < MAX_NAMED_LINES) c_.skipped.push_back({lineNumber_, std::move(why)});
        ++c_.skippedCount;
        return true;
    }

    // UTF-8 text as the tables keep it: tabs as blanks, in code page 437.
    std::string stored(std::string text) {
        for (char& ch : text)
            if (ch == '\t') {
                ch = ' ';
                ++c_.tabs;
            }
        return utf8ToCp437(text, &c_.outsideCp437);
    }

    ControlFileContents& c_;
    std::vector<Block> blocks_;
    std::vector<std::string> titles_;
    int lineNumber_ = 0;
    bool marked_ = false;  // the line before was LABEL_BLOCK_MARK
};

}  // namespace

std::string readControlFile(std::span<const std::uint8_t> bytes, ControlFileContents& contents) {
    contents = {};
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);  // the byte order mark some editors write
    ControlFileReader reader(contents);
    for (std::size_t pos = 0; pos < all.size();) {
        std::size_t eol = all.find_first_of("\r\n", pos);
        if (eol == std::string_view::npos) eol = all.size();
        std::string_view line = all.substr(pos, eol - pos);
        pos = eol + 1;
        if (eol < all.size() && all[eol] == '\r' && pos < all.size() && all[pos] == '\n') ++pos;
        if (!reader.read(line)) {
            std::string where = "line " + std::to_string(reader.lineNumber()) + ": ";
            contents = {};
            return where + "holds bytes that are not UTF-8 text";
        }
    }
    reader.finish();
    return "";
}

namespace {

std::string counted(int n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string mergeControlFile(const ControlFileContents& contents, AnnotationTables& tables) {
    int leftOut = 0;
    int code = appendMissing(tables.codeDescriptions, contents.codeBlocks, leftOut);
    int data = appendMissing(tables.dataDescriptions, contents.dataBlocks, leftOut);
    int labels = appendMissing(tables.addressLabels, contents.labels, leftOut);
    std::string message = "added " + counted(code, "code block", "code blocks") + ", " +
                          counted(data, "data block", "data blocks") + " and " +
                          counted(labels, "label", "labels");
    if (contents.cutLabelCount > 0) {
        message += "; " + counted(contents.cutLabelCount, "label", "labels") + " cut to " +
                   std::to_string(MAX_LABEL) + " characters:";
        for (const std::string& label : contents.cutLabels) message += " " + cp437ToUtf8(label);
        int unnamed = contents.cutLabelCount - static_cast<int>(contents.cutLabels.size());
        if (unnamed > 0) message += " and " + std::to_string(unnamed) + " more";
    }
    if (contents.textsCut > 0)
        message += "; " + counted(contents.textsCut, "title", "titles") + " cut to " +
                   std::to_string(MAX_ANNOTATION_TEXT) + " characters";
    if (contents.outsideCp437 > 0)
        message += "; " + counted(contents.outsideCp437, "character", "characters") +
                   " outside code page 437 stored as ?";
    if (contents.tabs > 0)
        message += "; " + counted(contents.tabs, "tab stored as a blank", "tabs stored as blanks");
    if (leftOut > 0)
        message += "; " + counted(leftOut, "entry", "entries") + " left out: a table holds at most " +
                   std::to_string(MAX_ANNOTATIONS);
    if (contents.skippedCount > 0)
        message += "; " + counted(contents.skippedCount, "faulty line", "faulty lines") + " skipped";
    if (contents.otherLines > 0)
        message += "; " + counted(contents.otherLines, "line", "lines") + " of other kinds skipped";
    return message;
}

}  // namespace qelt
