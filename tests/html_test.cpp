// The web page of a disassembly: rows and their anchors, operand links, "used by" lines,
// text from outside shown as typed; whole pages against tests/golden/; the pages valid HTML5
// to tidy and html5lib with every link's target there, and opened in headless Chromium.
#include "report/html.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

#include "fixtures/builders.h"
#include "fixtures/demo.h"
#include "fixtures/golden.h"
#include "pictures/spectrum_pictures.h"
#include "report_support.h"
#include "spectrum/listings.h"

using namespace qelt;
using qelt::testing::matchesGolden;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;

namespace {

// Stand-ins for the pictures of the golden pages: real PNG data depends on the zlib that
// compressed it. The pages that the validators and the browser open have real pictures.
HtmlPictures standInPictures(int graphics) {
    HtmlPictures p;
    p.screen.push_back({"screen PNG", 256, 192});
    for (int i = 0; i < graphics; ++i)
        p.userGraphics.push_back({std::string("graphic ") + char('A' + i), 8, 8});
    return p;
}

OutputOptions onlyBlocks(const char* code, const char* data) {
    OutputOptions o;
    o.includeMemoryMap = o.includeSystemVariables = o.includeBasicProgram = o.includeBasicVariables = false;
    o.includeUserGraphics = false;
    o.codeFrom = std::string(code, 4), o.codeTo = std::string(code + 5, 4);
    o.dataFrom = std::string(data, 4), o.dataTo = std::string(data + 5, 4);
    return o;
}

// A snapshot with a row of every kind: code that calls the ROM, loops and refers into the
// middle of an instruction, into a data row and to addresses no row holds; DEFB and DEFM
// rows; labels and descriptions holding what HTML gives a meaning to, a control code and a
// character outside ASCII.
Document everyCase() {
    fx::Memory48 mem = fx::spectrumWithBasic({}, {});
    fx::pokeBytes(mem, 0x8000,
                  {
                      0x21, 0x04, 0x80,  // 8000 LD HL,8004      the middle of the next instruction
                      0x3E, 0x05,        // 8003 LD A,05
                      0x32, 0x01, 0x90,  // 8005 LD (9001),A     inside a DEFB row
                      0x3A, 0x10, 0x90,  // 8008 LD A,(9010)     a DEFM row
                      0xCD, 0x6B, 0x0D,  // 800B CALL 0D6B       a ROM routine with a name
                      0x06, 0x03,        // 800E LD B,03
                      0x10, 0xFE,        // 8010 DJNZ 8010
                      0x18, 0xEC,        // 8012 JR 8000
                      0xC3, 0x0E, 0x80,  // 8014 JP 800E
                      0x01, 0x34, 0x12,  // 8017 LD BC,1234      no row holds 1234
                      0xCD, 0x00, 0xA0,  // 801A CALL A000       nor A000
                      0xC9,              // 801D RET
                  });
    fx::pokeBytes(mem, 0x9000, {0x00, 0x01, 0x02, 0x03, 0xFF, 0x80, 0x7F, 0x22, 0x5C, 0x00});
    const std::string text = "Hi <you> & 'me'!";
    fx::pokeBytes(mem, 0x9010, fx::Bytes(text.begin(), text.end()));
    Document doc;
    doc.memory = fx::toImage(mem);
    doc.snapshot.snapshotFileName = "every<&\">.sna";
    doc.annotations.addressLabels = {{0x8000, "start"}, {0x800E, "a<b>&\"'c"},   {0x8004, "inside"},
                                     {0x9000, "table"}, {0x9010, "msg\x1b\x9c"}, {0x0D6B, "cls"}};
    doc.annotations.codeDescriptions = {{0x8000, 0x801D, "</div><script>alert(\"x\")</script> & 'more'"}};
    doc.annotations.dataDescriptions = {{0x9000, 0x902F, "data <&> \"quoted\""}};
    return doc;
}

struct Page {
    std::string text;
    bool has(const std::string& part) const { return text.find(part) != std::string::npos; }
    std::size_t count(const std::string& part) const {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

Page everyCasePage() {
    return {buildHtml(everyCase(), onlyBlocks("8000-801D", "9000-902F"), {}, standInPictures(0))};
}

// A trace's map of the same: what ran (a data row among it), and what referred to what,
// from an instruction of a row, from one that no row holds, and from the interrupt.
HtmlRun everyCaseRun() {
    HtmlRun run;
    run.source = "the map runs/<every>.map";
    run.executed.assign(0x10000, false);
    for (int a : {0x8000, 0x8003, 0x8005, 0x8008, 0x800B, 0x800E, 0x8010, 0x8012, 0x9004})
        run.executed[a] = true;
    run.references = {{0x8005, 0x9001, ReferenceKind::Write, 1},
                      {0x8012, 0x8000, ReferenceKind::Jump, 3},
                      {FROM_INTERRUPT, 0x8010, ReferenceKind::Call, 50},
                      {0x1234, 0x9010, ReferenceKind::Read, 2},
                      {0x8008, 0x9010, ReferenceKind::Read, 1}};
    return run;
}

Page everyCasePageWithRun() {
    const HtmlRun run = everyCaseRun();
    return {buildHtml(everyCase(), onlyBlocks("8000-801D", "9000-902F"), {}, standInPictures(0), &run)};
}

TEST(HtmlRows, OperandsLinkToTheRowThatHoldsTheirAddress) {
    const Page page = everyCasePage();
    struct Case {
        const char* row;
        const char* shown;
    };
    const Case cases[] = {
        // The middle of an instruction: the row it stands in.
        {"8000", "8000  210480    LD   HL,<a href=\"#8003\">inside</a>"},
        // Inside a DEFB row, and the start of a DEFM row (its label in place of the address).
        {"8005", "8005  320190    LD   (<a href=\"#9000\">9001</a>),A"},
        {"8008", "8008  3A1090    LD   A,(<a href=\"#9010\">msg?\u00A3</a>)"},
        // A ROM routine: its name, with the address beside it for a pointer.
        {"800B", "800B  CD6B0D    CALL <span class=\"rom\" title=\"0D6B\">Handle CLS command</span>"},
        {"8010", "8010  10FE      DJNZ <a href=\"#8010\">8010</a>"},
        {"8012", "8012  18EC      JR   <a href=\"#8000\">start</a>"},
        {"8014", "8014  C30E80    JP   <a href=\"#800E\">a&lt;b&gt;&amp;&quot;&#39;c</a>"},
        // Addresses no row holds: no link.
        {"8017", "8017  013412    LD   BC,1234"},
        {"801A", "801A  CD00A0    CALL A000"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(page.has(std::string("<div id=\"") + c.row + "\">" + c.shown + "</div>\n")) << c.row;
}

TEST(HtmlRows, UsedByLinesStandAboveWhatTheyReferTo) {
    const Page page = everyCasePage();
    const char* expected[] = {
        // A label, then the references to its address, then the row.
        "<h4>start</h4>\n<div class=\"used\">used by <a href=\"#8012\">8012</a> (relative jump)</div>\n"
        "<div id=\"8000\">",
        // An address inside an instruction: its label and its references above that row.
        "<h4>inside (8004, inside the instruction below)</h4>\n"
        "<div class=\"used\">8004 used by <a href=\"#8000\">8000</a> (value)</div>\n<div id=\"8003\">",
        "<div class=\"used\">used by <a href=\"#8010\">8010</a> (DJNZ)</div>\n<div id=\"8010\">",
        "<div class=\"used\">used by <a href=\"#8014\">8014</a> (jump)</div>\n<div id=\"800E\">",
        "<div class=\"used\">9001 used by <a href=\"#8005\">8005</a> (write)</div>\n<div id=\"9000\">",
        "<div class=\"used\">used by <a href=\"#8008\">8008</a> (read)</div>\n<div id=\"9010\">",
    };
    for (const char* e : expected) EXPECT_TRUE(page.has(e)) << e;
}

TEST(HtmlRows, DataRowsAreDefbAndDefmRowsThatStopWhereALabelStands) {
    const Page page = everyCasePage();
    const char* expected[] = {
        "<div id=\"9000\">9000            DEFB 00,01,02,03,FF,80,7F,22</div>",
        "<div id=\"9008\">9008            DEFB 5C,00,00,00,00,00,00,00</div>",
        "<div id=\"9010\">9010            DEFM \"Hi &lt;you&gt; &amp; &#39;me&#39;!\"</div>",
    };
    for (const char* e : expected) EXPECT_TRUE(page.has(e)) << e;
}

TEST(HtmlRows, AMapMarksTheRowsThatRanAndAddsWhatTheRunReferredTo) {
    const Page page = everyCasePageWithRun();
    EXPECT_TRUE(
        page.has("<p><span class=\"ran\">Marked rows</span> ran: the map runs/&lt;every&gt;.map shows "
                 "instructions starting at 9 addresses.</p>"));
    EXPECT_TRUE(page.has("<div id=\"8000\" class=\"ran\">8000  "));
    EXPECT_TRUE(page.has("<div id=\"8017\">8017  "));
    // A data row in which an instruction started.
    EXPECT_TRUE(page.has("<div id=\"9000\" class=\"ran\">9000            DEFB"));
    EXPECT_TRUE(page.has("<div id=\"9008\">9008"));
    const char* lines[] = {
        "<div class=\"used\">used by <a href=\"#8012\">8012</a> (relative jump)</div>\n"
        "<div class=\"used\">at run time used by <a href=\"#8012\">8012</a> (jump, 3 times)</div>\n"
        "<div id=\"8000\" class=\"ran\">",
        "<div class=\"used\">at run time used by the interrupt (call, 50 times)</div>\n<div id=\"8010\"",
        "<div class=\"used\">9001 at run time used by <a href=\"#8005\">8005</a> (write, once)</div>\n"
        "<div id=\"9000\"",
        // In order of where they come from; from an address no row holds, no link.
        "<div class=\"used\">at run time used by 1234 (read, 2 times), <a href=\"#8008\">8008</a> (read, "
        "once)"
        "</div>\n<div id=\"9010\">",
    };
    for (const char* l : lines) EXPECT_TRUE(page.has(l)) << l;
    // Without a map, nothing of it.
    const Page plain = everyCasePage();
    EXPECT_FALSE(plain.has("class=\"ran\""));
    EXPECT_FALSE(plain.has("at run time"));
}

TEST(HtmlText, NothingFromOutsideGoesIntoThePageUnescaped) {
    const Page page = everyCasePage();
    // The page's own script is the only one; no label, description or name opens a tag.
    EXPECT_EQ(page.count("<script"), 1u);
    EXPECT_FALSE(page.has("a<b>"));
    EXPECT_FALSE(page.has("<you>"));
    EXPECT_TRUE(page.has("<title>Disassembly file for EVERY&lt;&amp;&quot;&gt;.SNA</title>"));
    EXPECT_TRUE(
        page.has("<h4 class=\"title\">&lt;/div&gt;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; "
                 "&amp; &#39;more&#39;</h4>"));
    EXPECT_TRUE(page.has("<h3 id=\"data-1\">From 9000 to 902F</h3>"));
    EXPECT_TRUE(page.has("<h4 class=\"title\">data &lt;&amp;&gt; &quot;quoted&quot;</h4>"));
    // A control code is shown as the report shows it; nothing below 20h but the line ends.
    for (char c : page.text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
}

// A file name may hold any byte but "/": escapes, line breaks and bytes that are no UTF-8 are
// shown as the report's first line shows them, and the page stays UTF-8.
TEST(HtmlText, TheSnapshotsNameAsTheReportShowsIt) {
    Document doc = everyCase();
    doc.snapshot.snapshotFileName = "x\n\x1b[31m<i>\xff.sna";
    const Page page{buildHtml(doc, onlyBlocks("8000-8001", "9000-9001"), {}, standInPictures(0))};
    EXPECT_TRUE(page.has("<title>Disassembly file for X\\x0A\\x1B[31M&lt;I&gt;?.SNA</title>"))
        << page.text.substr(0, 600);
    EXPECT_FALSE(page.has("<i>"));
    for (char c : page.text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
}

TEST(HtmlText, CodePage437CharactersAsTheirGlyphs) {
    struct Case {
        std::string cp437;
        std::string html;
    };
    const Case cases[] = {
        {"plain", "plain"},           {"<&>\"'", "&lt;&amp;&gt;&quot;&#39;"}, {"\x9C 1", "\u00A3 1"},
        {"\x7F\xDB", "\u2302\u2588"}, {std::string("a\0b", 3), "a b"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendHtmlText(out, c.cp437);
        EXPECT_EQ(out, c.html);
    }
}

TEST(HtmlRows, OverlappingBlocksGiveEachAddressOneAnchor) {
    Document doc = everyCase();
    doc.annotations.codeDescriptions = {{0x8000, 0x8016, "all"}, {0x800E, 0x801D, "the loop and after"}};
    OutputOptions o = onlyBlocks("8000-801D", "9000-902F");
    o.codeFrom = "DESC", o.codeTo = "    ";
    const Page page{buildHtml(doc, o, {}, standInPictures(0))};
    // The rows 800E to 8014 stand in both blocks; only the first carries the anchors.
    EXPECT_EQ(page.count("<div id=\"800E\">"), 1u);
    EXPECT_EQ(page.count("<div>800E  0603      LD   B,03</div>"), 1u);
    EXPECT_EQ(page.count("<div id=\"8017\">"), 1u);
    // Their references are counted once.
    EXPECT_EQ(page.count("used by <a href=\"#8014\">8014</a> (jump)"), 1u);
    const std::regex id("id=\"([^\"]+)\"");
    std::set<std::string> ids;
    for (auto m = std::sregex_iterator(page.text.begin(), page.text.end(), id); m != std::sregex_iterator();
         ++m)
        EXPECT_TRUE(ids.insert((*m)[1]).second) << (*m)[1];
    // The descriptions are the blocks' headings, and a description that starts inside
    // another block is a title there.
    EXPECT_TRUE(page.has("<h3 id=\"code-2\">From 800E to 801D : the loop and after</h3>"));
    EXPECT_EQ(page.count("<h4 class=\"title\">the loop and after</h4>"), 1u);
}

TEST(HtmlSections, TheOptionsChooseTheSectionsAndTheContentsListsThem) {
    Document doc = everyCase();
    const std::vector<std::string> map = formatMemoryMap(doc.memory, fx::DEFAULT_SP);
    OutputOptions all = defaultOutputOptions(map);
    const Page full{buildHtml(doc, all, map, standInPictures(21))};
    for (const char* id :
         {"screen", "memory-map", "system-variables", "disassembly", "data", "user-graphics", "labels"}) {
        EXPECT_TRUE(full.has(std::string("<section id=\"") + id + "\">")) << id;
        EXPECT_TRUE(full.has(std::string("<li><a href=\"#") + id + "\">")) << id;
    }
    // No program and no variables: neither section, as in the report.
    EXPECT_FALSE(full.has("basic-program"));
    EXPECT_FALSE(full.has("basic-variables"));
    EXPECT_TRUE(full.has("<pre>\n" + map[0] + "\n"));

    OutputOptions none = all;
    none.includeMemoryMap = none.includeSystemVariables = none.includeAssembly = none.includeDataDumps =
        false;
    none.includeUserGraphics = none.includeAddressLabels = false;
    none.fullDecoding = true;
    const Page bare{buildHtml(doc, none, map, standInPictures(21))};
    EXPECT_EQ(bare.count("<section id="), 1u);  // the screen
    EXPECT_TRUE(bare.has("<p>" + std::string(FULL_DECODING_NOTE) + "</p>"));
}

TEST(HtmlSections, WithoutPicturesThePageSaysWhy) {
    Document doc = everyCase();
    HtmlPictures none;
    none.missing = "libpng16.so.16 is not installed";
    OutputOptions o = onlyBlocks("8000-8001", "9000-9001");
    o.includeUserGraphics = true;
    const Page page{buildHtml(doc, o, {}, none)};
    EXPECT_EQ(page.count("<p>No picture: libpng16.so.16 is not installed</p>"), 2u);
    EXPECT_FALSE(page.has("<img"));
}

TEST(HtmlSections, TheAnnotationListingLinksEveryEntryToItsRow) {
    const Page page{buildHtml(everyCase(), onlyBlocks("8000-801D", "9000-902F"), {}, standInPictures(0))};
    EXPECT_TRUE(page.has("  <a href=\"#8003\">8004</a>  inside\n"));
    EXPECT_TRUE(page.has("  <a href=\"#8000\">8000</a>-801D  &lt;/div&gt;"));
    // The ROM's address has no row.
    EXPECT_TRUE(page.has("\n  0D6B  cls\n"));
}

TEST(HtmlFiles, WrittenWholeToAFileOrAPieceAtATime) {
    ScratchDir dir;
    const Document doc = everyCase();
    OutputOptions o = onlyBlocks("4000-FFFF", "4000-FFFF");
    const std::string built = buildHtml(doc, o, {}, standInPictures(0));
    std::string pieces;
    std::size_t calls = 0;
    writeHtml(doc, o, {}, standInPictures(0), [&](std::string_view piece) {
        pieces.append(piece);
        ++calls;
    });
    EXPECT_EQ(pieces, built);
    EXPECT_GT(calls, 10u);
    EXPECT_EQ(writeHtml(doc, o, {}, standInPictures(0), dir.file("page.html")), "");
    EXPECT_EQ(readAll(dir.file("page.html")), built);
    EXPECT_NE(writeHtml(doc, o, {}, standInPictures(0), dir.file("no/such/folder/page.html")), "");
}

// ---- Whole pages against tests/golden/.

struct DemoPage : ::testing::Test {
    Document doc;
    std::vector<std::string> map;
    void SetUp() override {
        doc.memory = fx::toImage(fx::demoMachine());
        doc.snapshot.snapshotFileName = "DEMO.SNA";
        doc.snapshot.stackPointer = fx::demoRegisters().sp;
        doc.annotations = fx::demoAnnotations();
        map = formatMemoryMap(doc.memory, doc.snapshot.stackPointer);
    }
    OutputOptions options() const {
        OutputOptions o = defaultOutputOptions(map);
        o.codeFrom = "F000", o.codeTo = "F031";
        o.dataFrom = "F040", o.dataTo = "F07F";
        return o;
    }
};

TEST_F(DemoPage, Golden) {
    EXPECT_TRUE(matchesGolden("html_demo.html", buildHtml(doc, options(), map, standInPictures(21))));
}

TEST(HtmlGolden, EveryKindOfRow) {
    EXPECT_TRUE(matchesGolden("html_every_case.html", everyCasePageWithRun().text));
}

// ---- The pages with their real pictures, checked by tools from outside.

// Runs a checker of tools/ on the pages; its exit status, its output in `output`.
int runChecker(const std::string& python, const std::string& script, const std::vector<std::string>& pages,
               std::string& output) {
    std::string command = python + " " + QELT_SOURCE_DIR + "/tools/" + script;
    for (const std::string& p : pages) command += " '" + p + "'";
    command += " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct RealPages : DemoPage {
    ScratchDir dir;
    std::vector<std::string> pages;
    void SetUp() override {
        DemoPage::SetUp();
        if (htmlPictures(doc).screen.empty()) GTEST_SKIP() << "no libpng to draw the pictures";
        pages = {dir.file("demo.html"), dir.file("every.html")};
        ASSERT_EQ(writeHtml(doc, options(), map, htmlPictures(doc), pages[0]), "");
        const Document every = everyCase();
        OutputOptions o = onlyBlocks("8000-801D", "9000-902F");
        o.includeUserGraphics = true;
        const HtmlRun run = everyCaseRun();
        ASSERT_EQ(writeHtml(every, o, {}, htmlPictures(every), pages[1], &run), "");
    }
};

constexpr int SKIPPED = 77;

TEST_F(RealPages, AreValidHtml5WithEveryLinksTarget) {
    // html5lib is Debian's package, for Debian's interpreter.
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string output;
    const int status = runChecker(python, "page_check.py", pages, output);
    if (status == SKIPPED) GTEST_SKIP() << output;
    EXPECT_EQ(status, 0) << output;
}

TEST_F(RealPages, OpenInChromiumWithoutAConsoleError) {
    for (const std::string& page : pages) {
        std::string output;
        const int status = runChecker("python3", "browser_check.py check", {page}, output);
        if (status == SKIPPED) GTEST_SKIP() << output;
        EXPECT_EQ(status, 0) << page << ":\n" << output;
    }
}

}  // namespace
