// Text from outside (file names above all) in the outputs it can reach: the assembler source,
// the report and the terminal.
#include "tables/outside_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/import_command.h"
#include "fixtures/builders.h"
#include "fixtures/pasmo.h"
#include "report_support.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;

namespace {

TEST(OutsideText, EscapeControls) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"game.sna", "game.sna"},
        {"jätte €.sna", "jätte €.sna"},
        {"x\n        DEFS 100\n;.sna", "x\\x0A        DEFS 100\\x0A;.sna"},
        {"\x1B[2J\a\t\r\x7F", "\\x1B[2J\\x07\\x09\\x0D\\x7F"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\xC2\x9B" "1m", "\\u009B1m"},                        // C1 CSI as a character
        {"abc\xE2\x80\xAE" "ans.exe", "abc\\u202Eans.exe"},     // right-to-left override
        {"\xE2\x81\xA6" "x\xE2\x81\xA9", "\\u2066x\\u2069"},    // isolates
        {"\xFF\xFE" "a", "\\xFF\\xFEa"},                        // not UTF-8
        {"\xC3", "\\xC3"},                                      // cut short
        {"\xC0\x8A", "\\xC0\\x8A"},                             // overlong line feed
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                    // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},               // an emoji stands
    };
    for (const Case& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.out;
}

TEST(OutsideText, EscapeCp437Controls) {
    EXPECT_EQ(escapeCp437Controls("GAME.SNA"), "GAME.SNA");
    EXPECT_EQ(escapeCp437Controls("A\x0A\x1B\x07\x7F\x80\xFF"), "A\\x0A\\x1B\\x07\\x7F\x80\xFF");
}

TEST(OutsideText, ControlFileText) {
    EXPECT_EQ(controlFileText("Main loop"), "Main loop");
    // Line ends and escapes as their glyphs; "#" as SkoolKit's macro of it.
    EXPECT_EQ(controlFileText("a\x0A\x0D\x1B#FOR #R32768"), "a\xE2\x97\x99\xE2\x99\xAA\xE2\x86\x90#CHR(35)FOR #CHR(35)R32768");
}

// A snapshot whose name holds line breaks and escape sequences.
struct HostileName : ::testing::Test {
    ScratchDir dir;
    std::string snapshot;
    StringOutput out, err;
    void SetUp() override {
        fx::Memory48 mem = fx::spectrumWithBasic({fx::basicLine(10, "PRINT 1")}, {});
        fx::pokeBytes(mem, 0x8000, {0x21, 0x00, 0x40, 0xC9});
        snapshot = dir.file("x\n        DEFS 100\n;\x1B]0;t\a.sna");
        fx::writeBytes(snapshot, fx::makeSna(mem));
    }
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return runBatch(args, out, err);
    }
};

// The name goes into the source's first comment: it must stay one comment, or pasmo assembles
// what it says (here 100 bytes more than the snapshot's 48K).
TEST_F(HostileName, AssemblerSourceStaysTheSnapshot) {
    ASSERT_EQ(run({"--asm", snapshot, "-o", dir.file("out.asm")}), 0) << err.str();
    const std::string source = readAll(dir.file("out.asm"));
    EXPECT_EQ(source.substr(0, source.find('\n')),
              "; x\\x0A        DEFS 100\\x0A;\\x1B]0;t\\x07.sna as assembler source, written by qelt.");
    if (!pasmo::havePasmo()) GTEST_SKIP() << "pasmo not installed";
    std::string error;
    auto bytes = pasmo::assemble(source, &error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(bytes->size(), 49152u);
}

TEST_F(HostileName, ReportFirstLineHasNoControlCodes) {
    ASSERT_EQ(run({"--report", snapshot, "-o", dir.file("out.dis")}), 0) << err.str();
    const std::string report = readAll(dir.file("out.dis"));
    const std::string first = report.substr(0, report.find("\r\n"));
    EXPECT_EQ(first.substr(first.rfind('/') + 1), "X\\x0A        DEFS 100\\x0A;\\x1B]0;T\\x07.SNA");
}

// Messages on the terminal name files with their control codes escaped: nothing of a name
// moves the cursor, rings the bell or starts a line of its own.
TEST_F(HostileName, MessagesShowTheNameEscaped) {
    const std::string shown = escapeControls(snapshot);
    ASSERT_NE(shown, snapshot);
    const std::string missing = dir.file("gone\x1B[2J\a.sna");
    EXPECT_EQ(run({"--list", "sysvars", dir.file("gone\x1B[2J\a.sna")}), 1);
    EXPECT_EQ(err.str(), "qelt: " + escapeControls(missing) + ": not found\n");
    EXPECT_EQ(run({"--report", snapshot, "-o", snapshot}), 2);
    const std::string refused = err.str();
    EXPECT_EQ(refused.find('\x1B'), std::string::npos) << refused;
    EXPECT_NE(refused.find(shown), std::string::npos) << refused;
    EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1);

    // The import's summary on standard output, of a name that is not UTF-8 either.
    const std::string copy = dir.file("z\xFF\n\x1B[31m.sna");
    const std::string bytes = readAll(snapshot);
    fx::writeBytes(copy, fx::Bytes(bytes.begin(), bytes.end()));
    out.str("");
    err.str("");
    const ImportCommandResult imported =
        runImportCommand(parseCommandLine({"--import", copy, "-o", dir.file("out.z80")}), out, err);
    EXPECT_EQ(imported.status, 0) << err.str();
    const std::string summary = out.str();
    EXPECT_EQ(summary.rfind("qelt: " + dir.file("z\\xFF\\x0A\\x1B[31m.sna") + ": ", 0), 0u) << summary;
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\x1B'), 0);
}

}  // namespace
