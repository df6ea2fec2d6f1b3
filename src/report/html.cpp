// The web page of a disassembly. It is laid out in two passes: the first decides the rows of
// every block (and so which row holds each address, and what refers to it), the second writes
// them, each operand a link to the row that holds its address.
#include "report/html.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "annotations/tables.h"
#include "files/files.h"
#include "report/assembler.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/cp437.h"
#include "tables/hex.h"
#include "tables/outside_text.h"
#include "tables/rom_labels.h"
#include "tables/text.h"
#include "z80/format.h"
#include "z80/references.h"

namespace qelt {

namespace {

// What each code page 437 byte becomes in the page. Bytes that pass as they are (printable
// ASCII but for the five with a meaning to HTML) are copied in runs.
struct HtmlGlyphs {
    std::array<bool, 256> plain{};
    std::array<std::string, 256> text;
    HtmlGlyphs() {
        for (int b = 0; b < 256; ++b) {
            const auto u = static_cast<std::size_t>(b);
            plain[u] = b >= 0x20 && b <= 0x7E && b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
            text[u] = cp437Glyph(static_cast<std::uint8_t>(b));
        }
        // These replace what the loop stored for the five characters, so they have to come after
        // it. With both quotes replaced as well, the result also fits inside a quoted attribute
        // value.
        text['&'] = "&amp;";
        text['<'] = "&lt;";
        text['>'] = "&gt;";
        text['"'] = "&quot;";
        text['\''] = "&#39;";
    }
};

const HtmlGlyphs& htmlGlyphs() {
    // Built at the first call and then shared, as filling 256 strings for each piece of text would
    // be wasteful.
    static const HtmlGlyphs glyphs;
    return glyphs;
}

// A text from outside (a label, a description): control codes shown as the report shows them.
void appendOutsideText(std::string& out, std::string_view cp437) { appendHtmlText(out, printable(cp437)); }

// Three bytes make a 24-bit number that is cut into four digits of 6 bits. The bytes 4D 61 6E give
// 4D616Eh, digits 19, 22, 5 and 46, written TWFu.
void appendBase64(std::string& out, std::string_view bytes) {
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    // The step through unsigned char matters where char is signed: a byte of 80h or more would
    // otherwise become a negative number and spoil the higher digits.
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += DIGITS[v >> 18];
        out += DIGITS[(v >> 12) & 63];
        out += DIGITS[(v >> 6) & 63];
        out += DIGITS[v & 63];
    }
    // One byte left over gives two digits and two equals signs, two bytes give three digits and
    // one. The single byte 4Dh counts as 4D0000h, digits 19 and 16, written TQ==.
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += DIGITS[v >> 18];
        out += DIGITS[(v >> 12) & 63];
        out += rest == 2 ? DIGITS[(v >> 6) & 63] : '=';
        out += '=';
    }
}

// The page's style: the rows in a fixed-width font, columns kept; the row a link leads to
// stands out.
constexpr std::string_view STYLE =
    R"(body{margin:0 auto;max-width:64em;padding:0 1em 3em;font:16px/1.4 sans-serif;color:#1d1d1b;background:#fbfbf7}
h1{font-size:1.6em;margin:.8em 0 .2em}
h2{font-size:1.3em;margin:2em 0 .6em;border-bottom:1px solid #c8c8c0}
h3{font-size:1.05em;margin:1.6em 0 .4em}
pre,.rows{font:14px/19px monospace;margin:0}
pre{overflow-x:auto}
.chunk{content-visibility:auto}
.chunk>div{white-space:pre}
.rows h4{font:bold 14px/19px monospace;margin:.9em 0 0;color:#6b3a00}
.rows h4.title{font-family:sans-serif;color:#1d1d1b;font-weight:normal;font-style:italic}
.rows .used{white-space:normal;padding-left:20ch;text-indent:-4ch;color:#5a5a55}
a{color:#0a4fa8;text-decoration:none}
a:hover{text-decoration:underline}
.rom{color:#a0281e}
.ran{background:#dcefd6}
:target{background:#ffe27a}
nav ul{margin:.2em 0;padding-left:1.4em}
img{image-rendering:pixelated}
.screen{display:block;max-width:100%;height:auto;border:1px solid #c8c8c0}
.udgs{display:flex;flex-wrap:wrap;gap:.8em;margin:0;padding:0;list-style:none}
.udgs li{text-align:center;font:14px monospace}
.udgs img{display:block;border:1px solid #c8c8c0}
#goto{position:fixed;top:.5em;right:.5em;background:#fff;border:1px solid #c8c8c0;padding:.3em .5em;font-size:14px}
#goto input{font:14px monospace;width:5ch}
@media print{.chunk{content-visibility:visible}#goto{display:none}}
)";

// Adds a box to go to an address (g or / goes to it) and the keys j and k, to the next and the
// previous row. The page needs none of it.
constexpr std::string_view SCRIPT = R"((function () {
  var rows = document.querySelectorAll('.chunk > div[id]');
  if (!rows.length) return;
  var box = document.createElement('form');
  box.id = 'goto';
  box.innerHTML = '<label>Go to <input name="address" maxlength="4" autocomplete="off"></label>';
  document.body.appendChild(box);
  var field = box.elements.address;
  function show(row) { if (row) location.hash = row.id; }
  function rowAt(v) {
    var best = null, bestStart = -1;
    for (var i = 0; i < rows.length; i++) {
      var s = parseInt(rows[i].id, 16);
      if (s === v) return rows[i];
      if (s < v && s > bestStart) { best = rows[i]; bestStart = s; }
    }
    return best;
  }
  function current() {
    var id = location.hash.slice(1);
    for (var i = 0; i < rows.length; i++) if (rows[i].id === id) return i;
    return -1;
  }
  box.addEventListener('submit', function (e) {
    e.preventDefault();
    var t = field.value.trim();
    if (/^[0-9a-fA-F]{1,4}$/.test(t)) show(rowAt(parseInt(t, 16)));
  });
  document.addEventListener('keydown', function (e) {
    if (e.target === field || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'g' || e.key === '/') {
      e.preventDefault();
      field.focus();
      field.select();
    } else if (e.key === 'j' || e.key === 'k') {
      var i = current();
      i = e.key === 'j' ? i + 1 : (i < 0 ? rows.length : i) - 1;
      if (i >= 0 && i < rows.length) show(rows[i]);
    }
  });
})();
)";

std::string_view runtimeKindName(ReferenceKind kind) {
    switch (kind) {
        case ReferenceKind::Read:
            return "read";
        case ReferenceKind::Write:
            return "write";
        case ReferenceKind::Jump:
            return "jump";
        case ReferenceKind::Call:
            return "call";
        case ReferenceKind::Return:
            return "return";
    }
    // Reached only by a value outside the enumerators. As the switch has no default, a compiler
    // can warn when a new kind is not handled.
    return "";
}

// The page's sections, with their anchors; the headings are the report's, without the colon.
struct PageSection {
    // Written unescaped both as the id of the section and as the link target in the contents, so
    // it may hold only characters that need no escape there.
    std::string_view id;
    std::string_view heading;
};
constexpr std::string_view withoutColon(std::string_view heading) {
    // Drops the last character whatever it is, so it fits only headings that end in a colon. The
    // result is a view into the heading passed in, which has to live on.
    return heading.substr(0, heading.size() - 1);
}
constexpr PageSection SCREEN{"screen", "Screen"};
constexpr PageSection MEMORY_MAP{"memory-map", withoutColon(section::MEMORY_MAP)};
constexpr PageSection SYSTEM_VARIABLES{"system-variables", withoutColon(section::SYSTEM_VARIABLES)};
constexpr PageSection BASIC_PROGRAM{"basic-program", withoutColon(section::BASIC_PROGRAM)};
constexpr PageSection BASIC_VARIABLES{"basic-variables", withoutColon(section::BASIC_VARIABLES)};
constexpr PageSection DISASSEMBLY{"disassembly", withoutColon(section::DISASSEMBLY)};
constexpr PageSection DATA{"data", "Data"};
constexpr PageSection USER_GRAPHICS{"user-graphics", withoutColon(section::USER_GRAPHICS)};
constexpr PageSection ADDRESS_LABELS{"labels", withoutColon(section::ADDRESS_LABELS)};

// One past the last address; it serves as the size of the per-address tables and as the limit that
// addresses are checked against.
constexpr std::int32_t ADDRESSES = 0x10000;
constexpr std::size_t BYTES_COLUMN = 10;  // the bytes of an instruction and the blanks after them
constexpr std::size_t PIECE = 64 * 1024;  // what is handed to a sink at once
// The rows of a block stand in chunks that the browser lays out only when they come into
// view: a page of 30,000 rows laid out whole takes seconds to open. Until then a chunk takes
// the height of its rows.
constexpr std::size_t CHUNK_ROWS = 128;
// Has to agree with the 19px in the rows' font in STYLE. Otherwise the height reserved for chunks
// not yet laid out would be off, and the scroll position would shift as they come into view.
constexpr std::size_t ROW_HEIGHT = 19;  // pixels, the line height of the rows

enum class RowKind : std::uint8_t { Code, Bytes, Text };

// A row keeps its range and kind but not its text. The second pass reads the memory again, so the
// image has to stay unchanged between the passes.
struct Row {
    std::int32_t start = 0;
    std::int32_t next = 0;  // the address after it (past FFFFh at the end)
    RowKind kind = RowKind::Code;
    bool anchored = false;  // the first row at its address: it carries the address as its id
};

struct Block {
    ReportBlock block;
    bool data = false;
    // The block's rows are those from firstRow up to but not including endRow in rows_. Being
    // indices, they stay valid while rows_ grows; they are equal for a block without rows.
    std::size_t firstRow = 0;
    std::size_t endRow = 0;
    std::string id;  // "code-1", "data-2"
};

// Builds one page and is good for one call of write(). The layout fills the tables indexed by
// address, and the writing then only looks things up in them while it appends to out_. The
// document, options, memory map, pictures, run and sink are held by reference or pointer, so they
// have to outlive the object.
class HtmlPage {
public:
    // A run whose map does not have exactly 65536 entries is treated as no run at all. That lets
    // ran() index the map without a check of its size.
    HtmlPage(const Document& document, const OutputOptions& options,
             const std::vector<std::string>& memoryMap, const HtmlPictures& pictures, const HtmlRun* run,
             const ReportSink* sink)
        : doc_(document),
          memory_(document.memory),
          options_(options),
          memoryMap_(memoryMap),
          pictures_(pictures),
          run_(run && run->executed.size() == ADDRESSES ? run : nullptr),
          sink_(sink),
          labels_(document.annotations) {}

    std::string write() {
        layOut();
        // With a sink, out_ is emptied once it passes PIECE, so room for two pieces usually does.
        // Without one it grows to the whole page, for which 64 bytes a row is a first estimate.
        out_.reserve(sink_ ? PIECE * 2 : rows_.size() * 64 + 65536);
        writeHead();
        writeContents();
        writeSections();
        out_ += "<script>\n";
        // The script stands at the end of the body because it looks for the rows as soon as it
        // runs, and they have to exist by then. It goes in unescaped, so it must not contain the
        // end tag of a script element.
        out_ += SCRIPT;
        out_ += "</script>\n</body>\n</html>\n";
        // Hands over the last piece, however short. With a sink the string returned is therefore
        // empty.
        if (sink_) spill(true);
        return std::move(out_);
    }

private:
    // ---- The first pass: rows, anchors, references.

    bool showsBasicProgram() const { return options_.includeBasicProgram && hasBasicProgram(memory_); }
    bool showsUserGraphics() const { return options_.includeUserGraphics && userGraphicsAreaValid(memory_); }

    // The order matters. The start tables come first because layOutData reads describedData_. Code
    // goes before data, so where the two overlap a code row gets the id of a shared start address.
    // The references are indexed last, when all of them are collected.
    void layOut() {
        describedCode_ = startsOf(doc_.annotations.codeDescriptions);
        describedData_ = startsOf(doc_.annotations.dataDescriptions);
        if (options_.includeAssembly) {
            int n = 0;
            for (const ReportBlock& b : codeBlocks(options_, doc_.annotations)) layOutCode(b, ++n);
        }
        if (options_.includeDataDumps) {
            int n = 0;
            for (const ReportBlock& b : dataBlocks(options_, doc_.annotations)) layOutData(b, ++n);
        }
        indexReferences();
    }

    static std::vector<bool> startsOf(const std::vector<RangeDescription>& table) {
        std::vector<bool> starts(ADDRESSES, false);
        // Starts outside 0000-FFFFh are left out, as they have no place in the table.
        for (const RangeDescription& d : table)
            if (d.start >= 0 && d.start < ADDRESSES) starts[static_cast<std::size_t>(d.start)] = true;
        return starts;
    }

    void addRow(Row row) {
        const auto s = static_cast<std::size_t>(row.start);
        // An id may occur once in a page, so a second row at the same address gets none. Say a row
        // covers 8000h-8002h and a later, overlapping block has a row at 8001h: that row is
        // anchored too and owner(8001h) gives 8001h, but 8002h still belongs to 8000h, because
        // holder_ keeps the first row that claimed an address. The range is clipped as a last
        // instruction can reach past FFFFh.
        row.anchored = !anchored_[s];
        if (row.anchored) {
            anchored_[s] = true;
            for (std::int32_t x = row.start; x < std::min(row.next, ADDRESSES); ++x)
                if (holder_[static_cast<std::size_t>(x)] < 0)
                    holder_[static_cast<std::size_t>(x)] = row.start;
        }
        rows_.push_back(row);
    }

    void layOutCode(const ReportBlock& b, int n) {
        Block block{b, false, rows_.size(), 0, "code-" + std::to_string(n)};
        for (std::int32_t s = b.start; s <= b.end;) {
            const DecodedInstruction d = decodeInstruction(memory_, s, {.fullIndex = options_.fullDecoding});
            // Ends the block early when the decoder reports the end of memory, even if the block's
            // own end lies further on.
            if (d.endOfMemory) break;
            // Makes sure the loop moves on: if the decoder's next address were not above s, the
            // same addresses would be laid out again without end. An instruction that begins at or
            // before the block's end is kept whole, even when its last bytes lie past it.
            const std::int32_t next = d.next > s ? d.next : s + 1;
            // Has to be read before addRow, which marks the address as anchored.
            const bool first = !anchored_[static_cast<std::size_t>(s)];
            addRow({s, next, RowKind::Code, false});
            // A row that repeats an earlier one (blocks that overlap) refers to nothing new.
            if (first)
                if (std::optional<CrossReference> r = referenceFrom(d)) references_.push_back(*r);
            s = next;
        }
        block.endRow = rows_.size();
        blocks_.push_back(std::move(block));
    }

    void layOutData(const ReportBlock& b, int n) {
        Block block{b, true, rows_.size(), 0, "data-" + std::to_string(n)};
        const std::int32_t end = std::min(b.end, ADDRESSES - 1);
        for (std::int32_t a = b.start; a <= end;) {
            // A row ends before a label or the start of a data description, so that each of them
            // begins a row of its own. In a block of zeros from 8000h with a label at 8003h, the
            // first row takes three bytes and the next starts at the label. The test against the
            // end comes first and keeps the table index in range.
            const DataRow row = dataRowAt(memory_, a, [&](std::int32_t x) {
                return x <= end && labels_.find(x) == nullptr && !describedData_[static_cast<std::size_t>(x)];
            });
            addRow({a, a + row.length, row.text ? RowKind::Text : RowKind::Bytes, false});
            a += row.length;
        }
        block.endRow = rows_.size();
        blocks_.push_back(std::move(block));
    }

    // The references sorted by their target; a target's first one is found through `start`,
    // which is made here: for every address, where its references begin.
    template <typename Reference, typename Less>
    static void indexByTarget(std::vector<Reference>& references, std::vector<std::size_t>& start,
                              Less less) {
        std::stable_sort(references.begin(), references.end(), less);
        // Each reference is counted one place after its target, and the running sums then turn
        // counts into positions: the references to address a stand from start[a] up to but not
        // including start[a + 1]. Targets 5, 5 and 9 give start[5] = 0, start[6] = 2, start[9] = 2
        // and start[10] = 3. The extra entry makes this work for FFFFh too. Targets have to lie in
        // 0000-FFFFh, and the order passed in has to sort by target first.
        start.assign(ADDRESSES + 1, 0);
        for (const Reference& r : references) ++start[static_cast<std::size_t>(targetOf(r)) + 1];
        for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    }
    static std::int32_t targetOf(const CrossReference& r) { return r.target; }
    static std::int32_t targetOf(const RuntimeReference& r) { return r.to; }

    void indexReferences() {
        indexByTarget(references_, referenceStart_,
                      [](const CrossReference& a, const CrossReference& b) { return a.target < b.target; });
        // Copied because sorting reorders the list and the run belongs to the caller. Without a
        // run the list stays empty, and so does the range of each address in its index.
        if (run_) runReferences_ = run_->references;
        indexByTarget(runReferences_, runReferenceStart_,
                      [](const RuntimeReference& a, const RuntimeReference& b) {
                          return std::tie(a.to, a.kind, a.from) < std::tie(b.to, b.kind, b.from);
                      });
    }

    // The row whose id an address's links use: the row that starts there, else the first
    // anchored row that holds it; -1 when no row holds it.
    std::int32_t owner(std::int32_t address) const {
        if (address < 0 || address >= ADDRESSES) return -1;
        const auto a = static_cast<std::size_t>(address);
        // The anchor is asked first, since holder_ may name an earlier row that overlaps the one
        // starting here.
        return anchored_[a] ? address : holder_[a];
    }

    // ---- The second pass: the text.

    void spill(bool all = false) {
        // Called after whole rows and lines, not within them: writeInstruction works out its
        // padding from positions in out_, which a clear halfway would upset. Pieces are therefore
        // at least PIECE long, except the last. Without a sink this does nothing.
        if (sink_ && (all || out_.size() >= PIECE)) {
            (*sink_)(out_);
            out_.clear();
        }
    }

    // For texts the report itself makes. Labels and descriptions go through appendOutsideText
    // instead, which treats their control codes first.
    void text(std::string_view cp437) { appendHtmlText(out_, cp437); }

    void writeHead() {
        const std::string title = reportTitle(doc_.snapshot);
        out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        // The page loads nothing from anywhere: its pictures are inside it.
        out_ +=
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
            "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n";
        out_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
        // The empty icon keeps browsers from asking for a favicon.
        out_ += "<link rel=\"icon\" href=\"data:,\">\n<title>";
        text(title);
        out_ += "</title>\n<style>\n";
        // Goes in unescaped, because HTML escapes are not decoded inside a style element.
        out_ += STYLE;
        out_ += "</style>\n</head>\n<body>\n<h1>";
        text(title);
        out_ += "</h1>\n";
        if (options_.fullDecoding) {
            out_ += "<p>";
            text(FULL_DECODING_NOTE);
            out_ += "</p>\n";
        }
        if (run_) {
            const auto count = std::count(run_->executed.begin(), run_->executed.end(), true);
            out_ += "<p><span class=\"ran\">Marked rows</span> ran: ";
            // The source name is UTF-8 while appendHtmlText reads code page 437, so it is
            // converted first. Its control codes are escaped before the HTML step.
            appendHtmlText(out_, escapeCp437Controls(utf8ToCp437(run_->source)));
            out_ += " shows instructions starting at " + std::to_string(count) +
                    (count == 1 ? " address.</p>\n" : " addresses.</p>\n");
        }
    }

    // Leaves the list item open, so that the list of blocks can be nested in it; the caller closes
    // it.
    void contentsEntry(const PageSection& s) {
        out_ += "<li><a href=\"#";
        out_ += s.id;
        out_ += "\">";
        out_ += s.heading;
        out_ += "</a>";
    }

    void contentsBlocks(bool data) {
        out_ += "\n<ul>\n";
        for (const Block& b : blocks_) {
            if (b.data != data) continue;
            out_ += "<li><a href=\"#" + b.id + "\">";
            text(blockHeading(b.block));
            out_ += "</a></li>\n";
        }
        out_ += "</ul>";
    }

    bool anyBlocks(bool data) const {
        return std::any_of(blocks_.begin(), blocks_.end(), [data](const Block& b) { return b.data == data; });
    }

    // The conditions and their order mirror writeSections. A section shown under a condition that
    // differs from the one here would leave a link without a target, or a section missing from the
    // contents.
    void writeContents() {
        out_ += "<nav>\n<h2>Contents</h2>\n<ul>\n";
        auto entry = [&](const PageSection& s) {
            contentsEntry(s);
            out_ += "</li>\n";
        };
        entry(SCREEN);
        if (options_.includeMemoryMap) entry(MEMORY_MAP);
        if (options_.includeSystemVariables) entry(SYSTEM_VARIABLES);
        if (showsBasicProgram()) entry(BASIC_PROGRAM);
        if (options_.includeBasicVariables && hasVariables()) entry(BASIC_VARIABLES);
        if (options_.includeAssembly) {
            contentsEntry(DISASSEMBLY);
            if (anyBlocks(false)) contentsBlocks(false);
            out_ += "</li>\n";
        }
        if (options_.includeDataDumps) {
            contentsEntry(DATA);
            if (anyBlocks(true)) contentsBlocks(true);
            out_ += "</li>\n";
        }
        if (showsUserGraphics()) entry(USER_GRAPHICS);
        if (options_.includeAddressLabels && !listing().empty()) entry(ADDRESS_LABELS);
        out_ += "</ul>\n</nav>\n";
    }

    bool hasVariables() const {
        bool any = false;
        // One line is enough to know, so the callback returns false at the first, where the one in
        // writeSections returns true to go on.
        listBasicVariables(memory_, REPORT_WIDTH, [&any](std::string&&) {
            any = true;
            return false;
        });
        return any;
    }

    const std::vector<std::string>& listing() {
        // Made at the first call and kept, as the contents, the section's condition and the
        // section itself all ask for it.
        if (!listing_) listing_ = buildAnnotationListing(doc_.annotations, LISTING_WIDTH);
        return *listing_;
    }

    void openSection(const PageSection& s) {
        out_ += "<section id=\"";
        out_ += s.id;
        out_ += "\">\n<h2>";
        out_ += s.heading;
        out_ += "</h2>\n";
    }

    // A section of the report's lines as they are. The line break after <pre> is dropped by
    // the reader, so a first empty line stays.
    void openLines(const PageSection& s) {
        openSection(s);
        out_ += "<pre>\n";
    }
    void line(std::string_view cp437) {
        text(cp437);
        out_ += '\n';
        spill();
    }
    void closeLines() { out_ += "</pre>\n</section>\n"; }

    void writeSections() {
        writeScreen();
        if (options_.includeMemoryMap) {
            openLines(MEMORY_MAP);
            for (const std::string& l : memoryMap_) line(l);
            closeLines();
        }
        if (options_.includeSystemVariables) {
            openLines(SYSTEM_VARIABLES);
            for (const std::string& l : formatSystemVariables(memory_, REPORT_WIDTH)) line(l);
            closeLines();
        }
        if (showsBasicProgram()) {
            openLines(BASIC_PROGRAM);
            listBasicProgram(memory_, options_.showCodes, options_.formatLines, REPORT_WIDTH,
                             [this](std::string_view l) { line(l); });
            closeLines();
        }
        if (options_.includeBasicVariables) {
            // The section opens with the first line that arrives, so a program without variables
            // gets no empty section. This matches the test by hasVariables() in the contents.
            bool first = true;
            listBasicVariables(memory_, REPORT_WIDTH, [&](std::string&& l) {
                if (first) openLines(BASIC_VARIABLES);
                first = false;
                line(l);
                return true;
            });
            if (!first) closeLines();
        }
        if (options_.includeAssembly) writeBlocks(DISASSEMBLY, false);
        if (options_.includeDataDumps) writeBlocks(DATA, true);
        if (showsUserGraphics()) writeUserGraphics();
        if (options_.includeAddressLabels && !listing().empty()) writeListing();
    }

    // The picture is embedded at its own size and enlarged by the browser: 8 pixels at scale 6 are
    // shown 48 wide, and the pixelated rendering in STYLE keeps the edges sharp. The class and the
    // alternative text are written unescaped, so they must hold no quote or ampersand.
    void image(const HtmlPicture& p, int scale, std::string_view cls, std::string_view alt) {
        out_ += "<img class=\"";
        out_ += cls;
        out_ += "\" width=\"" + std::to_string(p.width * scale) + "\" height=\"" +
                std::to_string(p.height * scale);
        out_ += "\" alt=\"";
        out_ += alt;
        out_ += "\" src=\"data:image/png;base64,";
        appendBase64(out_, p.png);
        out_ += "\">";
    }

    void missingPictures() {
        out_ += "<p>No picture: ";
        text(pictures_.missing);
        out_ += "</p>\n";
    }

    void writeScreen() {
        openSection(SCREEN);
        if (pictures_.screen.empty()) {
            missingPictures();
        } else {
            image(pictures_.screen.front(), 2, "screen", "The Spectrum screen");
            out_ += '\n';
        }
        out_ += "</section>\n";
    }

    void writeUserGraphics() {
        openSection(USER_GRAPHICS);
        if (pictures_.userGraphics.empty()) {
            missingPictures();
        } else {
            out_ += "<ul class=\"udgs\">\n";
            // The letter follows from the position in the list alone, so the pictures have to come
            // in the order of their letters; the third is called C.
            char letter = 'A';
            for (const HtmlPicture& p : pictures_.userGraphics) {
                const std::string name(1, letter++);
                out_ += "<li>";
                image(p, 6, "udg", "Graphic " + name);
                out_ += name + "</li>\n";
            }
            out_ += "</ul>\n";
        }
        out_ += "</section>\n";
    }

    // The report's listing of the labels and descriptions, each entry's address a link to
    // its row where one holds it.
    void writeListing() {
        openLines(ADDRESS_LABELS);
        for (const std::string& l : listing()) {
            // An entry's first line: two blanks, then its address or the start of its range.
            const bool entry = l.size() >= 7 && l.compare(0, 2, "  ") == 0 && (l[6] == ' ' || l[6] == '-') &&
                               std::all_of(l.begin() + 2, l.begin() + 6, isUpperHexDigit);
            // For a line that starts with two blanks and 8000-80FF, the four digits from position
            // 2 give 8000h and the dash at position 6 confirms the form. Other lines, and
            // addresses that no row holds, get -1 and are written without a link.
            const std::int32_t row = entry ? owner(parseHex(l.substr(2, 4))) : -1;
            if (row < 0) {
                line(l);
                continue;
            }
            out_ += "  ";
            link(row);
            // The digits shown are the entry's own, although the link may lead to a row that
            // starts earlier and holds the address.
            out_.append(l, 2, 4);
            out_ += "</a>";
            line(std::string_view(l).substr(6));
        }
        closeLines();
    }

    // Leaves the link open for the caller to add the text and the end tag. The target is formed
    // with appendHex4, just as writeRow forms the ids, so the two match.
    void link(std::int32_t row) {
        out_ += "<a href=\"#";
        appendHex4(out_, row);
        out_ += "\">";
    }

    void writeBlocks(const PageSection& s, bool data) {
        openSection(s);
        for (const Block& b : blocks_) {
            if (b.data != data) continue;
            out_ += "<h3 id=\"" + b.id + "\">";
            text(blockHeading(b.block));
            out_ += "</h3>\n<div class=\"rows\">\n";
            for (std::size_t i = b.firstRow; i < b.endRow; ++i) {
                // A block of 300 rows gets chunks of 128, 128 and 44 rows, the last with a
                // reserved height of 44 * 19 = 836 pixels. That is an estimate, since headings and
                // "used by" lines add to it. Each new chunk closes the one before.
                if ((i - b.firstRow) % CHUNK_ROWS == 0) {
                    if (i > b.firstRow) out_ += "</div>\n";
                    out_ += "<div class=\"chunk\" style=\"contain-intrinsic-size:auto ";
                    out_ += std::to_string(std::min(CHUNK_ROWS, b.endRow - i) * ROW_HEIGHT);
                    out_ += "px\">\n";
                }
                writeRow(b, rows_[i]);
            }
            // Closes the last chunk. A block without rows has opened none, so there is nothing to
            // close.
            if (b.endRow > b.firstRow) out_ += "</div>\n";
            out_ += "</div>\n";
        }
        out_ += "</section>\n";
    }

    // What stands above a row, address by address: the titles of the descriptions that start
    // there (but the block's own), the label, and the "used by" line.
    void writeHeadings(const Block& b, const Row& row) {
        const std::vector<RangeDescription>& table =
            b.data ? doc_.annotations.dataDescriptions : doc_.annotations.codeDescriptions;
        const std::vector<bool>& described = b.data ? describedData_ : describedCode_;
        for (std::int32_t x = row.start; x < std::min(row.next, ADDRESSES); ++x) {
            // The table is searched only for addresses where some description starts, which spares
            // a scan of it for each address of the page.
            if (described[static_cast<std::size_t>(x)]) {
                for (std::size_t i = 0; i < table.size(); ++i) {
                    if (table[i].start != x || static_cast<int>(i) == b.block.entry) continue;
                    out_ += "<h4 class=\"title\">";
                    appendOutsideText(out_, table[i].description);
                    out_ += "</h4>\n";
                }
            }
            if (const std::string* label = labels_.find(x)) {
                out_ += "<h4>";
                appendOutsideText(out_, *label);
                // This happens in code rows alone, as layOutData ends a data row before a label.
                if (x != row.start) {
                    out_ += " (";
                    appendHex4(out_, x);
                    out_ += ", inside the instruction below)";
                }
                out_ += "</h4>\n";
            }
            // Where blocks overlap, an address can stand in several rows. Its references are
            // listed once, above the row its links lead to.
            if (row.anchored && owner(x) == row.start) {
                writeUsedBy(row, x);
                writeUsedAtRunTime(row, x);
            }
        }
    }

    void writeUsedBy(const Row& row, std::int32_t x) {
        const auto a = static_cast<std::size_t>(x);
        const std::size_t first = referenceStart_[a], last = referenceStart_[a + 1];
        if (first == last) return;
        out_ += "<div class=\"used\">";
        if (x != row.start) {
            appendHex4(out_, x);
            out_ += ' ';
        }
        out_ += "used by ";
        for (std::size_t i = first; i < last; ++i) {
            const CrossReference& r = references_[i];
            if (i > first) out_ += ", ";
            // These references were recorded only from instructions whose row got the anchor, so
            // the link needs no lookup through owner().
            link(r.from);
            appendHex4(out_, r.from);
            out_ += "</a> (";
            out_ += referenceKindName(r);
            out_ += ')';
        }
        out_ += "</div>\n";
    }

    void writeUsedAtRunTime(const Row& row, std::int32_t x) {
        const auto a = static_cast<std::size_t>(x);
        const std::size_t first = runReferenceStart_[a], last = runReferenceStart_[a + 1];
        if (first == last) return;
        out_ += "<div class=\"used\">";
        if (x != row.start) {
            appendHex4(out_, x);
            out_ += ' ';
        }
        out_ += "at run time used by ";
        for (std::size_t i = first; i < last; ++i) {
            const RuntimeReference& r = runReferences_[i];
            if (i > first) out_ += ", ";
            // A source address past FFFFh stands for the interrupt. It has to be sorted out before
            // the cast and the lookup below, which deal with memory addresses.
            if (r.from >= static_cast<std::uint32_t>(ADDRESSES)) {
                out_ += "the interrupt";
            } else if (const std::int32_t from = owner(static_cast<std::int32_t>(r.from)); from >= 0) {
                // The link leads to the row that holds the address, but the text shows the address
                // itself, which may lie inside that row. If no row holds it, the address stands
                // without a link.
                link(from);
                appendHex4(out_, static_cast<std::int32_t>(r.from));
                out_ += "</a>";
            } else {
                appendHex4(out_, static_cast<std::int32_t>(r.from));
            }
            out_ += " (";
            out_ += runtimeKindName(r.kind);
            // A count of 1 reads ", once" and a count of 3 reads ", 3 times".
            out_ += r.count == 1 ? ", once)" : ", " + std::to_string(r.count) + " times)";
        }
        out_ += "</div>\n";
    }

    // Whether an instruction started in the row in the run of the map.
    bool ran(const Row& row) const {
        if (!run_) return false;
        // Looks at each address of the row and not just its start: a row 8000h-8002h is marked
        // even if the run had an instruction starting at 8001h alone. Data rows are tested the
        // same way.
        for (std::int32_t x = row.start; x < std::min(row.next, ADDRESSES); ++x)
            if (run_->executed[static_cast<std::size_t>(x)]) return true;
        return false;
    }

    void writeRow(const Block& b, const Row& row) {
        // Headings stand beside the row's own element and carry no id, so the script's j and k
        // keys, which step through elements with an id, pass over them.
        writeHeadings(b, row);
        out_ += "<div";
        if (row.anchored) {
            out_ += " id=\"";
            appendHex4(out_, row.start);
            out_ += '"';
        }
        if (ran(row)) out_ += " class=\"ran\"";
        out_ += '>';
        appendHex4(out_, row.start);
        out_ += "  ";
        if (row.kind == RowKind::Code) {
            writeInstruction(row.start);
        } else {
            // Data rows leave the bytes column blank, so that DEFB and DEFM line up with the
            // instructions.
            out_.append(BYTES_COLUMN, ' ');
            writeData(row);
        }
        out_ += "</div>\n";
        spill();
    }

    void writeInstruction(std::int32_t s) {
        // The decoding option has to be the one layOutCode used, or the text would not fit the
        // range laid out for the row.
        const DecodedInstruction d = decodeInstruction(memory_, s, {.fullIndex = options_.fullDecoding});
        const std::size_t bytesAt = out_.size();
        appendBytesText(out_, d);
        const std::size_t bytes = out_.size() - bytesAt;
        // Pads the bytes to the width of the column. Text that fills the column or runs past it
        // still gets one blank, so it does not touch the instruction.
        out_.append(bytes < BYTES_COLUMN ? BYTES_COLUMN - bytes : 1, ' ');

        // The table's texts hold nothing HTML gives a meaning to; the hook makes the operands.
        const FormatStyle format{.romNames = true, .signedDisplacements = options_.fullDecoding};
        appendInstructionText(out_, d, links_, format);
    }

    // The formatter's label hook: an operand whose address a row holds is a link to that row,
    // a jump or call into the ROM that no row holds the routine's name with its address for
    // a pointer; the text is the label, the routine's name or the digits, made safe for HTML.
    class PageLinks final : public LabelHook {
    public:
        explicit PageLinks(const HtmlPage& page) : page_(page) {}
        // What is accepted here, appendName has to be able to write. An accepted operand that no
        // row holds is a ROM one, which is why the branch without a link can use the ROM style.
        bool names(const AddressOperand& operand) const override {
            return operand.rom || page_.owner(operand.address) >= 0;
        }
        void appendName(std::string& out, const AddressOperand& operand) const override {
            const std::int32_t row = page_.owner(operand.address);
            if (row >= 0) {
                out += "<a href=\"#";
                appendHex4(out, row);
            } else {
                out += "<span class=\"rom\" title=\"";
                appendHex4(out, operand.address);
            }
            out += "\">";
            // The label is looked up at the operand's exact address, while the link may lead to an
            // earlier row that holds it. An operand 8001h without a label, inside a row at 8000h,
            // shows 8001 and links to 8000. For ROM operands the table of routine names is asked
            // in place of the labels.
            const std::string* label = operand.rom ? nullptr : page_.labels_.find(operand.address);
            const std::optional<std::string_view> routine =
                operand.rom ? romRoutineName(operand.address) : std::nullopt;
            if (label) {
                appendOutsideText(out, *label);
            } else if (routine) {
                appendHtmlText(out, *routine);
            } else {
                appendHex4(out, operand.address);
            }
            out += row >= 0 ? "</a>" : "</span>";
        }

    private:
        const HtmlPage& page_;
    };

    void writeData(const Row& row) {
        if (row.kind == RowKind::Text) {
            out_ += "DEFM \"";
            for (std::int32_t a = row.start; a < row.next; ++a) {
                const char c = static_cast<char>(memory_.readByte(a));
                // dataRowAt lets no quote or backslash into a text row, but an ampersand or angle
                // bracket can occur and still needs its escape.
                text(std::string_view(&c, 1));
            }
            out_ += '"';
            return;
        }
        out_ += "DEFB ";
        for (std::int32_t a = row.start; a < row.next; ++a) {
            if (a > row.start) out_ += ',';
            appendHex2(out_, memory_.readByte(a));
        }
    }

    const Document& doc_;
    const MemoryImage& memory_;
    const OutputOptions& options_;
    const std::vector<std::string>& memoryMap_;
    const HtmlPictures& pictures_;
    const HtmlRun* run_;  // nullptr without a map
    const ReportSink* sink_;
    const AddressLabels labels_;

    std::vector<Block> blocks_;
    std::vector<Row> rows_;
    // Whether some row starts at the address, and so whether an id for it exists in the page.
    std::vector<bool> anchored_ = std::vector<bool>(ADDRESSES, false);
    // The start of the first anchored row that covers the address, or -1 when none does.
    std::vector<std::int32_t> holder_ = std::vector<std::int32_t>(ADDRESSES, -1);
    std::vector<bool> describedCode_;
    std::vector<bool> describedData_;
    // Collected while code is laid out, then sorted by target in indexReferences; the positions in
    // referenceStart_ hold only for that order.
    std::vector<CrossReference> references_;
    std::vector<std::size_t> referenceStart_;
    std::vector<RuntimeReference> runReferences_;  // by target, then kind, then where from
    std::vector<std::size_t> runReferenceStart_;
    std::optional<std::vector<std::string>> listing_;

    // Refers back to this very object, so the page has to stay where it was constructed.
    const PageLinks links_{*this};
    std::string out_;
};

}  // namespace

HtmlRun htmlRun(std::string source, std::span<const std::uint32_t> executed,
                std::vector<RuntimeReference> references) {
    HtmlRun run{std::move(source), std::vector<bool>(ADDRESSES, false), std::move(references)};
    // Counts become flags. A shorter list leaves the remaining addresses unmarked and a longer one
    // is cut, so the map has the 65536 entries that HtmlPage asks for.
    for (std::size_t a = 0; a < std::min(executed.size(), run.executed.size()); ++a)
        run.executed[a] = executed[a] != 0;
    return run;
}

void appendHtmlText(std::string& out, std::string_view cp437) {
    const HtmlGlyphs& g = htmlGlyphs();
    std::size_t i = 0;
    while (i < cp437.size()) {
        std::size_t j = i;
        while (j < cp437.size() && g.plain[static_cast<unsigned char>(cp437[j])]) ++j;
        out.append(cp437, i, j - i);
        // The text ended within a plain run, so there is no byte at j left to look up.
        if (j == cp437.size()) break;
        out += g.text[static_cast<unsigned char>(cp437[j])];
        i = j + 1;
    }
}

std::string buildHtml(const Document& document, const OutputOptions& options,
                      const std::vector<std::string>& memoryMapLines, const HtmlPictures& pictures,
                      const HtmlRun* run) {
    // Without a sink nothing is spilled, and write() returns the whole page.
    return HtmlPage(document, options, memoryMapLines, pictures, run, nullptr).write();
}

void writeHtml(const Document& document, const OutputOptions& options,
               const std::vector<std::string>& memoryMapLines, const HtmlPictures& pictures,
               const ReportSink& sink, const HtmlRun* run) {
    // The string returned can be dropped: by then the sink has received all of the page.
    HtmlPage(document, options, memoryMapLines, pictures, run, &sink).write();
}

std::string writeHtml(const Document& document, const OutputOptions& options,
                      const std::vector<std::string>& memoryMapLines, const HtmlPictures& pictures,
                      const std::string& path, const HtmlRun* run) {
    ReplacingWriter file(path, false);
    writeHtml(
        document, options, memoryMapLines, pictures, [&file](std::string_view piece) { file.write(piece); },
        run);
    // Must follow the last piece. The outcome of the whole writing is whatever finish() reports.
    return file.finish();
}

}  // namespace qelt
