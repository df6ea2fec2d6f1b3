// The Spectrum listings of real snapshots against tools written elsewhere: the BASIC
// program against fuse-utils' listbasic, the variables against SkoolKit's `snapinfo -v`
// (both saved in the corpus's expected/ folder), and the system variables and memory map
// against the memory libspectrum reads from the same files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "fixtures/builders.h"
#include "files/files.h"
#include "fixtures/scratch_dir.h"
#include "snapshot/snapshot_io.h"
#include "annotations/document.h"
#include "spectrum/listings.h"
#include "tables/cp437.h"
#include "tables/spectrum_characters.h"
#include "tables/system_variables.h"
#include "tables/text.h"

#include <libspectrum.h>

using namespace qelt;
namespace fs = std::filesystem;

namespace {

const fs::path CORPUS = QELT_CORPUS_DIR;
const std::set<std::string> REFUSED = {"PROGV1.Z80", "P16K.Z80", "P128.Z80", "BBG128.Z80"};
// Wide enough that no BASIC line is split: the comparison is of whole lines.
constexpr int UNSPLIT = 1 << 20;

struct Loaded {
    Document app;
    LoadResult result;
    explicit Loaded(const fs::path& path) {
        app.snapshot.snapshotFileName = path.string();
        app.snapshot.snapshotExtension = toUpper(path.extension().string());
        result = loadFromSnapshot(app.memory, app.snapshot);
    }
};

std::vector<std::string> readLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

class BasicCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
    }
};

// ---- BASIC program against listbasic
//
// Both listings are brought to one form before they are compared, line by line:
// 1. listbasic's spellings become ours: "\\" -> "/", "\*" (copyright) -> "[c]", "\a".."\u"
//    (UDGs) -> "{a}".."{u}", the 128K keywords SPECTRUM and PLAY that it prints for codes
//    163 and 164 -> "{t}" and "{u}", the word RESET that it prints for code 127 right
//    after a keyword -> "[c]", a block graphic ("\" and two of " .':") -> nothing,
//    "'" -> ",", "`" -> the pound sign, "~" -> "-".
// 2. The line number is read as a number, and the one blank after it dropped (listbasic
//    pads numbers to five places, we to four).
// 3. Every run of blanks directly before or after a keyword (the texts of codes 165-255,
//    taken where no capital letter continues them, and "{t}", "{u}" and "[c]", which
//    listbasic may space as keywords) is removed, on both sides: the two tools space
//    keywords differently.
// Anything else that differs is a fault.

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }

// Where `word` stands at `at` without a capital letter continuing it on either side.
bool wholeWord(const std::string& s, std::size_t at, std::string_view word) {
    if (isCapital(word.front()) && at > 0 && isCapital(s[at - 1])) return false;
    const std::size_t end = at + word.size();
    if (isCapital(word.back()) && end < s.size() && isCapital(s[end])) return false;
    return true;
}

// Whether the text before `at`, blanks left out, ends with a keyword.
bool followsKeyword(const std::string& s, std::size_t at) {
    const std::size_t end = s.find_last_not_of(' ', at == 0 ? std::string::npos : at - 1);
    if (at == 0 || end == std::string::npos) return false;
    for (int code = 165; code <= 255; ++code) {
        const std::string_view word = SpectrumCharacterTable[static_cast<std::size_t>(code)];
        if (end + 1 >= word.size() && s.compare(end + 1 - word.size(), word.size(), word) == 0 &&
            wholeWord(s, end + 1 - word.size(), word))
            return true;
    }
    return false;
}

std::string fromListbasic(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            const char n = s[i + 1];
            if (n == '\\') {
                out += '/';
                ++i;
            } else if (n == '*') {
                out += "[c]";
                ++i;
            } else if (n >= 'a' && n <= 'u') {
                out += std::string("{") + n + "}";
                ++i;
            } else if (i + 2 < s.size() && std::string(" .':").find(n) != std::string::npos &&
                       std::string(" .':").find(s[i + 2]) != std::string::npos) {
                i += 2;
            } else {
                out += c;
            }
        } else if (c == '\'') {
            out += ',';
        } else if (c == '`') {
            out += '\x9C';
        } else if (c == '~') {
            out += '-';
        } else {
            out += c;
        }
    }
    for (auto [word, ours] :
         {std::pair{"SPECTRUM", "{t}"}, std::pair{"PLAY", "{u}"}, std::pair{"RESET", "[c]"}}) {
        const std::string w = word;
        for (std::size_t at = out.find(w); at != std::string::npos; at = out.find(w, at + 1)) {
            if (!wholeWord(out, at, w)) continue;
            if (w == "RESET" && !followsKeyword(out, at)) continue;
            out.replace(at, w.size(), ours);
        }
    }
    return out;
}

std::string withoutKeywordBlanks(const std::string& s) {
    std::vector<bool> drop(s.size(), false);
    std::vector<std::string_view> words = {"[c]"};
    for (int code = 163; code <= 255; ++code)
        words.push_back(SpectrumCharacterTable[static_cast<std::size_t>(code)]);
    for (const std::string_view word : words) {
        for (std::size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) {
            if (!wholeWord(s, at, word)) continue;
            for (std::size_t j = at; j > 0 && s[j - 1] == ' '; --j) drop[j - 1] = true;
            for (std::size_t j = at + word.size(); j < s.size() && s[j] == ' '; ++j) drop[j] = true;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!drop[i]) out += s[i];
    return out;
}

// "number|text" with the blank after the number dropped, or the line itself when it does
// not start with a number.
std::string normalised(const std::string& line) {
    std::size_t i = line.find_first_not_of(' ');
    std::size_t digits = i;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (i == std::string::npos || digits == i) return "?" + withoutKeywordBlanks(line);
    std::string rest = line.substr(digits);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return std::to_string(std::stol(line.substr(i, digits - i))) + "|" + withoutKeywordBlanks(rest);
}

// Compares the two listings, reporting each line that differs.
void expectSameListing(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                       const std::string& what) {
    EXPECT_EQ(ours.size(), theirs.size()) << what;
    for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        const std::string a = normalised(ours[i]);
        const std::string b = normalised(fromListbasic(theirs[i]));
        EXPECT_EQ(cp437ToUtf8(a), cp437ToUtf8(b))
            << what << " line " << i + 1 << "\n  ours:      " << cp437ToUtf8(ours[i])
            << "\n  listbasic: " << theirs[i];
    }
}

TEST_F(BasicCorpus, ProgramsListAsListbasicListsThem) {
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(CORPUS)) {
        const std::string name = entry.path().filename().string();
        const fs::path expected = CORPUS / "expected" / (name + ".listbasic.txt");
        if (REFUSED.count(name) || !fs::exists(expected)) continue;
        Loaded l(entry.path());
        ASSERT_EQ(l.result.outcome, LoadOutcome::Loaded) << name;
        expectSameListing(formatBasicProgram(l.app.memory, false, false, UNSPLIT), readLines(expected), name);
        ++compared;
    }
    EXPECT_GE(compared, 14);
}

// The characters the corpus does not hold (block graphics, every UDG, the characters the
// Spectrum has its own, control codes) in a program written here, read by listbasic.
TEST(BasicListbasic, EveryCharacterOfAWrittenProgram) {
    if (std::system("command -v listbasic >/dev/null 2>&1") != 0) GTEST_SKIP() << "listbasic not installed";
    fx::Bytes allCodes = {0xEA};  // REM, then every code that is not a control or a number marker
    for (int c = 32; c < 256; ++c) allCodes.push_back(static_cast<std::uint8_t>(c));
    const std::vector<fx::BasicLine> lines = {
        fx::rawLine(10, allCodes),
        fx::basicLine(20, "PRINT \"a{10}{02}b{11}{03}c{16}{01}{02}d\"; INK 2;\"'\\`~{7F}{80}{8F}{90}{A4}\""),
        fx::basicLine(30, "IF a<=b THEN STOP: LET x=NOT y OR z AND w: GO TO 10"),
        fx::basicLine(40, "PRINT CODE 1{C4}(2){A5}{A5}: CLS : DEF FN s(x)=x*x: OPEN #4,\"b\""),
        fx::basicLine(9999, "REM x:y \"z"),
    };
    const fx::Memory48 mem = fx::spectrumWithBasic(lines, {});
    const fx::ScratchDir scratch;
    const std::string& dir = scratch.path();
    const fs::path sna = fs::path(dir) / "ALL.SNA";
    const fs::path out = fs::path(dir) / "all.txt";
    fx::writeBytes(sna.string(), fx::makeSna(mem));
    ASSERT_EQ(std::system(("listbasic '" + sna.string() + "' > '" + out.string() + "'").c_str()), 0);

    Document app;
    app.memory = fx::toImage(mem);
    expectSameListing(formatBasicProgram(app.memory, false, false, UNSPLIT), readLines(out), "written program");
}

// ---- Variables against snapinfo -v

struct Value {
    enum Kind { Number, String, NumberArray, CharArray, ForLoop } kind = Number;
    std::string name;             // lower case, "$" after a string or character array name
    std::vector<double> numbers;  // the value, the elements, or value, limit, step, line, statement
    std::string text;             // a string, or the characters of an array in order
    std::vector<int> sizes;
};

// Every number in `text` ("1.5", "-2e-09", "[[0, 1], [2, 3]]") in order.
std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> out;
    static const std::regex number(R"re([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)re");
    for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
        out.push_back(std::stod(it->str()));
    return out;
}

std::vector<Value> parseSnapinfo(const std::vector<std::string>& lines) {
    std::vector<Value> out;
    static const std::regex forLoop(
        R"re(^(\w+)=(\S+) \(limit=(\S+), step=(\S+), line=(\d+), statement=(\d+)\)$)re");
    static const std::regex array(R"re(^(\w+)(\$?)\(([\d,]+)\)=(.*)$)re");
    static const std::regex string(R"re(^(\w+)\$="(.*)"$)re");
    static const std::regex number(R"re(^(\w+)=(\S+)$)re");
    for (const auto& line : lines) {
        std::smatch m;
        Value v;
        if (std::regex_match(line, m, forLoop)) {
            v.kind = Value::ForLoop;
            v.name = m[1];
            for (int i = 2; i <= 6; ++i) v.numbers.push_back(std::stod(m[i].str()));
        } else if (std::regex_match(line, m, array)) {
            v.name = m[1].str() + m[2].str();
            for (double d : numbersIn(m[3].str())) v.sizes.push_back(static_cast<int>(d));
            if (m[2].length() > 0) {
                v.kind = Value::CharArray;
                static const std::regex quoted(R"re('([^']*)')re");
                const std::string body = m[4];
                for (std::sregex_iterator it(body.begin(), body.end(), quoted), end; it != end; ++it)
                    v.text += (*it)[1].str();
            } else {
                v.kind = Value::NumberArray;
                v.numbers = numbersIn(m[4].str());
            }
        } else if (std::regex_match(line, m, string)) {
            v.kind = Value::String;
            v.name = m[1].str() + "$";
            v.text = m[2];
        } else if (std::regex_match(line, m, number)) {
            v.name = m[1];
            v.numbers.push_back(std::stod(m[2].str()));
        } else {
            ADD_FAILURE() << "snapinfo line not understood: " << line;
            continue;
        }
        out.push_back(v);
    }
    return out;
}

// Our lines as the same values: one block per variable, ended by its empty line.
std::vector<Value> parseOurs(const std::vector<std::string>& lines) {
    std::vector<Value> out;
    std::size_t i = 0;
    auto after = [](const std::string& line, const std::string& mark) {
        const std::size_t at = line.find(mark);
        return at == std::string::npos ? std::string() : line.substr(at + mark.size());
    };
    while (i < lines.size()) {
        std::vector<std::string> block;
        while (i < lines.size() && !lines[i].empty()) block.push_back(lines[i++]);
        ++i;
        if (block.empty() || block[0] == ">001<") continue;
        Value v;
        const std::string head = block[0].substr(0, 7);
        std::string name = after(block[0], "Variable = ");
        const std::size_t paren = name.find('(');
        if (paren != std::string::npos) {
            for (double d : numbersIn(name.substr(paren))) v.sizes.push_back(static_cast<int>(d));
            name = name.substr(0, paren);
        }
        v.name = toLower(name);
        if (head == "Number ") {
            v.numbers = numbersIn(after(block[1], "Value ="));
        } else if (head == "FOR    ") {
            for (std::size_t k = 1; k <= 3; ++k) v.numbers.push_back(numbersIn(after(block[k], "="))[0]);
            for (double d : numbersIn(after(block[4], "line"))) v.numbers.push_back(d);
            v.kind = Value::ForLoop;
        } else if (head == "String ") {
            v.kind = Value::String;
            std::string text = after(block[2], "Value = \"");
            for (std::size_t k = 3; k < block.size(); ++k) text += block[k].substr(17);
            if (!text.empty()) text.pop_back();  // the closing quote
            v.text = text;
        } else if (head == "N Array") {
            v.kind = Value::NumberArray;
            for (std::size_t k = 1; k < block.size(); ++k)
                v.numbers.push_back(numbersIn(after(block[k], ") ="))[0]);
        } else if (head == "$ Array") {
            v.kind = Value::CharArray;
            for (std::size_t k = 1; k < block.size(); ++k) v.text += after(block[k], ") =\"").substr(0, 1);
        }
        out.push_back(v);
    }
    return out;
}

// Equal as single-precision values written with seven significant digits.
bool close(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); }

TEST_F(BasicCorpus, VariablesHoldWhatSnapinfoReads) {
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(CORPUS / "expected")) {
        const std::string file = entry.path().filename().string();
        const std::string suffix = ".variables.txt";
        if (file.size() <= suffix.size() || file.substr(file.size() - suffix.size()) != suffix) continue;
        const std::string name = file.substr(0, file.size() - suffix.size());
        Loaded l(CORPUS / name);
        ASSERT_EQ(l.result.outcome, LoadOutcome::Loaded) << name;
        const auto expected = parseSnapinfo(readLines(entry.path()));
        const auto ours = parseOurs(formatBasicVariables(l.app.memory, 40));
        ASSERT_EQ(ours.size(), expected.size()) << name;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const Value& a = ours[i];
            const Value& b = expected[i];
            SCOPED_TRACE(name + " " + b.name);
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.sizes, b.sizes);
            EXPECT_EQ(a.text, b.text);
            ASSERT_EQ(a.numbers.size(), b.numbers.size());
            for (std::size_t k = 0; k < a.numbers.size(); ++k)
                EXPECT_TRUE(close(a.numbers[k], b.numbers[k])) << a.numbers[k] << " vs " << b.numbers[k];
        }
        ++compared;
    }
    EXPECT_GE(compared, 2);
}

// ---- System variables and memory map against libspectrum

struct Reference {
    std::vector<std::uint8_t> memory;  // 4000h-FFFFh
    int sp = 0;
    int byte(int address) const { return memory.at(static_cast<std::size_t>(address - 0x4000)); }
    int word(int address) const { return byte(address) + 256 * byte(address + 1); }
};

bool readWithLibspectrum(const fs::path& path, Reference& ref) {
    static const bool initialised = libspectrum_init() == LIBSPECTRUM_ERROR_NONE;
    auto data = readFile(path.string());
    if (!initialised || !data) return false;
    libspectrum_snap* snap = libspectrum_snap_alloc();
    bool ok = libspectrum_snap_read(snap, data->data(), data->size(), LIBSPECTRUM_ID_UNKNOWN,
                                    path.string().c_str()) == LIBSPECTRUM_ERROR_NONE;
    for (int page : {5, 2, 0}) {  // 4000h, 8000h, C000h on a 48K machine
        libspectrum_byte* bytes = ok ? libspectrum_snap_pages(snap, page) : nullptr;
        if (bytes == nullptr) ok = false;
        if (ok) ref.memory.insert(ref.memory.end(), bytes, bytes + 16384);
    }
    if (ok) ref.sp = libspectrum_snap_sp(snap);
    libspectrum_snap_free(snap);
    return ok;
}

TEST_F(BasicCorpus, SystemVariablesAndMemoryMapShowTheWordsLibspectrumReads) {
    for (const char* name : {"PROG.Z80", "TIMING.Z80"}) {
        SCOPED_TRACE(name);
        Loaded l(CORPUS / name);
        ASSERT_EQ(l.result.outcome, LoadOutcome::Loaded);
        Reference ref;
        ASSERT_TRUE(readWithLibspectrum(CORPUS / name, ref));

        // Each row's digits, continuation lines joined, read back as the bytes they show.
        const auto lines = formatSystemVariables(l.app.memory, 40);
        std::size_t at = 0;
        for (const SystemVariable& v : SystemVariableTable) {
            ASSERT_LT(at, lines.size());
            std::string digits = lines[at++].substr(10);
            while (at < lines.size() && lines[at].compare(0, 10, std::string(10, ' ')) == 0)
                digits += lines[at++].substr(10);
            SCOPED_TRACE(std::string(v.name));
            if (v.kind == 'b') {
                EXPECT_EQ(std::stoi(digits.substr(0, 8), nullptr, 2), ref.byte(v.address));
                continue;
            }
            ASSERT_EQ(digits.size(), static_cast<std::size_t>(2 * v.length));
            for (int i = 0; i < v.length; ++i) {
                // Rows of kind r show the last byte first.
                const int shown = v.kind == 'r' && v.length <= 8 ? v.length - 1 - i : i;
                EXPECT_EQ(parseHex(digits.substr(static_cast<std::size_t>(2 * shown), 2)),
                          ref.byte(v.address + i));
            }
        }
        EXPECT_EQ(at, lines.size());

        const auto map = formatMemoryMap(l.app.memory, l.app.snapshot.stackPointer);
        ASSERT_EQ(map.size(), 16u);
        auto end = [&](int address) { return (ref.word(address) - 1) & 0xFFFF; };
        const int bounds[11][2] = {
            {0x5CB6, end(sysvar::CHANS)},
            {ref.word(sysvar::CHANS), end(sysvar::PROG)},
            {ref.word(sysvar::PROG), end(sysvar::VARS)},
            {ref.word(sysvar::VARS), end(sysvar::E_LINE)},
            {ref.word(sysvar::E_LINE), end(sysvar::WORKSP)},
            {ref.word(sysvar::WORKSP), end(sysvar::STKBOT)},
            {ref.word(sysvar::STKBOT), end(sysvar::STKEND)},
            {ref.word(sysvar::STKEND), (ref.sp - 1) & 0xFFFF},
            {ref.sp, ref.word(sysvar::RAMTOP)},
            {(ref.word(sysvar::RAMTOP) + 1) & 0xFFFF, end(sysvar::UDG)},
            {ref.word(sysvar::UDG), ref.word(sysvar::P_RAMT)},
        };
        for (int i = 0; i < 11; ++i) {
            const std::string& line = map[static_cast<std::size_t>(i + 5)];
            EXPECT_EQ(parseHex(line.substr(0, 4)), bounds[i][0]) << line;
            EXPECT_EQ(parseHex(line.substr(7, 4)), bounds[i][1]) << line;
        }
    }
}

}  // namespace
