#include "app/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>

#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "app/command_line.h"
#include "files/beside_snapshot.h"
#include "files/files.h"
#include "fixtures/builders.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"
#include "report/html.h"
#include "report/report.h"
#include "report_support.h"
#include "screens/app_state.h"
#include "screens/output_options.h"
#include "pictures/spectrum_pictures.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "tables/cp437.h"
#include "tables/text.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;

namespace {

struct BatchTest : ::testing::Test {
    ScratchDir dir;
    std::string snapshot;
    StringOutput out, err;

    void SetUp() override {
        fx::Memory48 mem =
            fx::spectrumWithBasic({fx::basicLine(10, "PRINT \"Hello\""), fx::basicLine(20, "GO TO 10")},
                                  {fx::numberVar("a", 1.5), fx::stringVar('b', "hi")}, {.ramtop = 0xFF00});
        fx::pokeBytes(mem, 0x8000, {0x21, 0x00, 0x40, 0xCD, 0x6B, 0x0D, 0xC9});
        snapshot = dir.file("Game.sna");
        fx::writeBytes(snapshot, fx::makeSna(mem));
        AnnotationTables tables;
        tables.addressLabels = {{0x8000, "START"}};
        tables.codeDescriptions = {{0x8000, 0x8006, "clear"}};
        tables.dataDescriptions = {{0x5CCB, 0x5CDF, "program"}};
        ASSERT_EQ(saveDescriptionFile(tables, descriptionFileName(snapshot)), "");
    }
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return runBatch(args, out, err);
    }
    // The snapshot and its description file, as the browser loads them.
    void load(AppState& app) {
        app.document.snapshot.snapshotFileName = snapshot;
        EXPECT_EQ(loadFromSnapshot(app.document.memory, app.document.snapshot).outcome, LoadOutcome::Loaded);
        loadDescriptionFile(app.document.annotations, descriptionFileName(snapshot));
    }
    // The report that F10 on the options screen writes, with full decoding on or off.
    std::string reportFromTheOptionsScreen(bool fullDecoding) {
        ScriptedBackend backend;
        Console con{backend};
        AppState app{con};
        load(app);
        app.browser.fullDecoding = fullDecoding;
        backend.push(key::F10);
        showOutputOptions(app);
        return readAll(dir.file("Game.dis"));
    }
    // The report as the options screen writes it with these options applied to the defaults.
    std::string expectedReport(void (*adjust)(OutputOptions&)) {
        ScriptedBackend backend;
        Console con{backend};
        AppState app{con};
        load(app);
        std::vector<std::string> map =
            formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
        OutputOptions o = defaultOutputOptions(map);
        if (adjust) adjust(o);
        return buildReport(app.document, o, map);
    }
};

// Arguments that are refused before any file is opened: status 2 and one line.
TEST_F(BatchTest, ArgumentErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--report"},
        {"--list", "basic"},
        {"--list", "pictures", "GAME.SNA"},
        {"--report", "GAME.SNA", "--code"},
        {"--report", "GAME.SNA", "--code", "8000"},
        {"--report", "GAME.SNA", "--code", "8000-"},
        {"--report", "GAME.SNA", "--code", "80000-9000"},
        {"--report", "GAME.SNA", "--data", "G000-9000"},
        {"--report", "GAME.SNA", "--no-everything"},
        {"--report", "GAME.SNA", "-o"},
        {"--report", "A.SNA", "--list", "basic", "B.SNA"},
        {"--list", "basic", "GAME.SNA", "--code", "desc"},
        {"--no-code"},
        {"GAME.SNA", "--frobnicate"},
        {"--screen", "s.png"},
        {"--udg"},
        {"--screen", "s.png", "--report", "GAME.SNA"},
        {"--screen", "s.png", "A.SNA", "B.SNA"},
        {"--screen", "s.png", "GAME.SNA", "-o", "x"},
        {"--screen", "s.png", "--scale", "5", "GAME.SNA"},
        {"--screen", "s.png", "--scale", "0", "GAME.SNA"},
        {"--screen", "s.png", "--scale", "2x", "GAME.SNA"},
        {"--report", "GAME.SNA", "--border"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run(args), 2);
        std::string message = err.str();
        EXPECT_EQ(message.rfind("qelt: ", 0), 0u);
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
        EXPECT_EQ(out.str(), "");
    }
}

// The .Z80 switch counts wherever it stands, also between an option and the snapshot's name.
TEST_F(BatchTest, Z80SwitchInEveryPosition) {
    fx::Memory48 mem = fx::spectrumWithBasic({fx::basicLine(10, "STOP")}, {}, {});
    fx::writeBytes(dir.file("Game.Z80"), fx::makeZ80(mem, {.version = 2}));
    const std::string name = dir.file("game");
    const std::vector<std::vector<std::string>> cases = {
        {"--z80", "--list", "basic", name},
        {"--list", "--z80", "basic", name},
        {"--list", "basic", "--z80", name},
        {"--list", "basic", "/z80", name},
        {"--list", "basic", name, "/Z80"},
        {"--report", "--z80", name, "-o", "-"},
        {"--report", name, "-o", "-", "--z80"},
        // Named with its extension it needs no switch.
        {"--list", "basic", dir.file("game.z80")},
        {"--list", "basic", dir.file("Game.Z80")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run(args), 0) << err.str();
        EXPECT_NE(out.str().find("STOP"), std::string::npos);
        EXPECT_EQ(out.str().find("Hello"), std::string::npos);
    }
    EXPECT_EQ(run({"--list", "basic", name}), 0);
    EXPECT_NE(out.str().find("Hello"), std::string::npos);
}

TEST_F(BatchTest, MissingValueNamesTheOption) {
    EXPECT_EQ(run({"--list", "basic"}), 2);
    EXPECT_EQ(err.str(), "qelt: --list basic needs a snapshot file (qelt --help shows the usage)\n");
    EXPECT_EQ(run({"--report", "--z80"}), 2);
    EXPECT_EQ(err.str(), "qelt: --report needs a snapshot file (qelt --help shows the usage)\n");
}

TEST_F(BatchTest, Help) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.str(), usageText());
}

TEST_F(BatchTest, FileErrors) {
    fx::writeBytes(dir.file("SHORT.SNA"), fx::Bytes(10, 0));
    fx::Memory48 mem{};
    fx::writeBytes(dir.file("OLD.Z80"), fx::makeZ80(mem, {.version = 1}));
    std::filesystem::create_directory(dir.file("FOLDER.SNA"));
    struct Case {
        std::vector<std::string> args;
        std::string inMessage;
    } cases[] = {
        {{"--report", dir.file("MISSING.SNA")}, "MISSING.SNA: not found"},
        {{"--list", "memmap", dir.file("MISSING")}, "MISSING: not found"},
        {{"--list", "memmap", dir.file("OLD")}, "OLD: not found"},  // a bare name is a .SNA
        {{"--list", "memmap", dir.file("FOLDER.SNA")}, "FOLDER.SNA: not a regular file"},
        {{"--list", "memmap", "--import", dir.file("FOLDER.SNA")}, "FOLDER.SNA: not a regular file"},
        {{"--report", dir.file("SHORT.SNA")}, "SHORT.SNA: "},
        {{"--report", dir.file("OLD.Z80")}, "OLD.Z80: "},
        {{"--list", "basic", dir.file("OLD.Z80")}, "OLD.Z80: "},
        {{"--report", snapshot, "-o", dir.file("no/such/folder/x.dis")}, "x.dis: cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run(c.args), 1);
        const std::string message = err.str();
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
        EXPECT_EQ(out.str(), "");
    }
    // Nothing was written for the files that failed.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"FOLDER.SNA", "Game.dsc", "Game.sna", "OLD.Z80", "SHORT.SNA"}));
}

// The report written from the command line equals what F10 on the options screen writes.
TEST_F(BatchTest, ReportEqualsTheOptionsScreen) {
    const std::string screen = reportFromTheOptionsScreen(false);
    std::filesystem::remove(dir.file("Game.dis"));

    ASSERT_EQ(run({"--report", snapshot}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(readAll(dir.file("Game.dis")), screen);
    EXPECT_EQ(screen, expectedReport(nullptr));
}

// --iy gives the report the options screen writes with full decoding on (key I).
TEST_F(BatchTest, FullDecodingReport) {
    const std::string screen = reportFromTheOptionsScreen(true);

    ASSERT_EQ(run({"--report", snapshot, "--iy", "-o", dir.file("iy.dis")}), 0) << err.str();
    EXPECT_EQ(readAll(dir.file("iy.dis")), screen);
    EXPECT_EQ(screen, expectedReport([](OutputOptions& o) { o.fullDecoding = true; }));
    EXPECT_NE(screen, expectedReport(nullptr));
    EXPECT_EQ(run({"--iy", "--list", "labels", snapshot}), 0) << err.str();
}

// Each switch against the options it stands for. The range below 4000h reads a ROM image of
// zeros, as the options screen reads the ROM that a snapshot does not hold.
TEST_F(BatchTest, OptionsTable) {
    const std::string zeros = dir.file("zeros.rom");
    ASSERT_EQ(writeFileReplacing(zeros, std::vector<std::uint8_t>(16384, 0)), "");
    struct Case {
        std::vector<std::string> extra;
        void (*adjust)(OutputOptions&);
    } cases[] = {
        {{}, nullptr},
        {{"--no-memmap"}, [](OutputOptions& o) { o.includeMemoryMap = false; }},
        {{"--no-sysvars"}, [](OutputOptions& o) { o.includeSystemVariables = false; }},
        {{"--no-basic"}, [](OutputOptions& o) { o.includeBasicProgram = false; }},
        {{"--no-format-lines"}, [](OutputOptions& o) { o.formatLines = false; }},
        {{"--no-show-codes"}, [](OutputOptions& o) { o.showCodes = false; }},
        {{"--no-variables"}, [](OutputOptions& o) { o.includeBasicVariables = false; }},
        {{"--no-code"}, [](OutputOptions& o) { o.includeAssembly = false; }},
        {{"--no-data"}, [](OutputOptions& o) { o.includeDataDumps = false; }},
        {{"--no-graphics"}, [](OutputOptions& o) { o.includeUserGraphics = false; }},
        {{"--no-labels"}, [](OutputOptions& o) { o.includeAddressLabels = false; }},
        {{"--code", "8000-8006", "--data", "desc"},
         [](OutputOptions& o) {
             o.codeFrom = "8000", o.codeTo = "8006";
             o.dataFrom = "DESC", o.dataTo = "    ";
         }},
        {{"--code", "DESC", "--data", "5cb-5ccb", "--rom", zeros},
         [](OutputOptions& o) {
             o.codeFrom = "DESC", o.codeTo = "    ";
             o.dataFrom = "05CB", o.dataTo = "5CCB";
         }},
        // (A range that ends before it starts, which the options screen takes, is refused here.)
        {{"--no-memmap", "--no-sysvars", "--no-basic", "--no-variables", "--no-code", "--no-data",
          "--no-graphics", "--no-labels"},
         [](OutputOptions& o) {
             o.includeMemoryMap = o.includeSystemVariables = o.includeBasicProgram = false;
             o.includeBasicVariables = o.includeAssembly = o.includeDataDumps = false;
             o.includeUserGraphics = o.includeAddressLabels = false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.extra));
        std::vector<std::string> args = {"--report", snapshot, "-o", "-"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ASSERT_EQ(run(args), 0) << err.str();
        EXPECT_EQ(out.str(), expectedReport(c.adjust));
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"Game.dsc", "Game.sna", "zeros.rom"}));  // -o - wrote no file
}

// --html writes the page that H on the options screen writes, with the same options as
// --report; beside the snapshot, to a path, or to standard output.
TEST_F(BatchTest, HtmlEqualsTheOptionsScreen) {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};
    load(app);
    backend.push("H");
    showOutputOptions(app);
    const std::string screen = readAll(dir.file("Game.html"));
    std::filesystem::remove(dir.file("Game.html"));
    ASSERT_EQ(run({"--html", dir.file("GAME")}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(readAll(dir.file("Game.html")), screen);

    std::vector<std::string> map = formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
    OutputOptions o = defaultOutputOptions(map);
    o.codeFrom = "DESC", o.codeTo = "    ";
    o.includeBasicProgram = false;
    o.fullDecoding = true;
    ASSERT_EQ(run({"--html", snapshot, "--code", "desc", "--no-basic", "--iy", "-o", "-"}), 0) << err.str();
    EXPECT_EQ(out.str(), buildHtml(app.document, o, map, htmlPictures(app.document)));
    ASSERT_EQ(run({"--html", snapshot, "-o", dir.file("page.htm")}), 0) << err.str();
    EXPECT_EQ(readAll(dir.file("page.htm")), screen);
    EXPECT_EQ(run({"--html", snapshot, "-o", snapshot}), 2);
    EXPECT_NE(err.str().find("cannot write " + snapshot), std::string::npos) << err.str();
    EXPECT_EQ(run({"--html", snapshot, "-o", dir.file("no/such/folder/page.html")}), 1);
    EXPECT_NE(err.str().find("page.html: cannot be written: "), std::string::npos) << err.str();
}

// --html --map marks the rows the map shows to have run; a map that cannot be read writes
// nothing.
TEST_F(BatchTest, HtmlMarksWhatAMapShowsRan) {
    testing_support::writeAll(dir.file("game.map"), "0x8000,12\n0x8006,1\n");
    ASSERT_EQ(run({"--html", snapshot, "--code", "8000-8006", "--map", dir.file("game.map")}), 0) << err.str();
    const std::string page = readAll(dir.file("Game.html"));
    EXPECT_NE(page.find("<div id=\"8000\" class=\"ran\">8000  210040"), std::string::npos);
    EXPECT_NE(page.find("<div id=\"8003\">8003  CD6B0D"), std::string::npos);
    EXPECT_NE(page.find("<div id=\"8006\" class=\"ran\">8006  C9"), std::string::npos);
    EXPECT_NE(page.find("ran: the map " + dir.file("game.map") + " shows instructions starting at 2 addresses."),
              std::string::npos);
    std::filesystem::remove(dir.file("Game.html"));

    testing_support::writeAll(dir.file("bad.map"), "0x8000,12\nnot a map line\n");
    EXPECT_EQ(run({"--html", snapshot, "--map", dir.file("bad.map")}), 1);
    EXPECT_NE(err.str().find(dir.file("bad.map") + ": "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("; nothing written"), std::string::npos) << err.str();
    EXPECT_EQ(run({"--html", snapshot, "--map", dir.file("game.map"), "-o", dir.file("game.map")}), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Game.html")));
    EXPECT_EQ(readAll(dir.file("game.map")), "0x8000,12\n0x8006,1\n");
}

TEST_F(BatchTest, OutputPathAndNameLookup) {
    ASSERT_EQ(run({"--report", dir.file("GAME"), "-o", dir.file("elsewhere.txt")}), 0) << err.str();
    EXPECT_EQ(readAll(dir.file("elsewhere.txt")), expectedReport(nullptr));
    EXPECT_EQ(out.str(), "");
    // Any case of the name finds the file; the report goes beside it under its real name.
    ASSERT_EQ(run({"--report", dir.file("GAME.SNA")}), 0) << err.str();
    EXPECT_TRUE(std::filesystem::exists(dir.file("Game.dis")));
}

TEST_F(BatchTest, Listings) {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};
    app.document.snapshot.snapshotFileName = snapshot;
    ASSERT_EQ(loadFromSnapshot(app.document.memory, app.document.snapshot).outcome, LoadOutcome::Loaded);
    loadDescriptionFile(app.document.annotations, descriptionFileName(snapshot));
    auto text = [](const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += cp437ToUtf8(l) + "\n";
        return s;
    };
    struct Case {
        const char* kind;
        std::string expected;
    } cases[] = {
        {"basic", text(formatBasicProgram(app.document.memory, true, true, 78))},
        {"variables", text(formatBasicVariables(app.document.memory, 78))},
        {"sysvars", text(formatSystemVariables(app.document.memory, 78))},
        {"memmap", text(formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer))},
        {"labels", text(buildAnnotationListing(app.document.annotations, 77))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(run({"--list", c.kind, snapshot}), 0) << err.str();
        EXPECT_EQ(out.str(), c.expected);
        EXPECT_FALSE(out.str().empty());
    }
    ASSERT_EQ(run({"--list", "basic", snapshot, "--no-show-codes", "--no-format-lines"}), 0);
    EXPECT_EQ(out.str(), text(formatBasicProgram(app.document.memory, false, false, 78)));
}

// No output may reach the snapshot being read or its description file, by whatever name,
// link or path: status 2, a message naming both, and every file as it was.
TEST_F(BatchTest, OutputsThatReachAnInputAreRefused) {
    const std::string sna = readAll(snapshot), dsc = readAll(dir.file("Game.dsc"));
    ASSERT_EQ(::symlink("Game.sna", dir.file("link.sna").c_str()), 0);
    ASSERT_EQ(::link(snapshot.c_str(), dir.file("hard.sna").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        std::string output;  // as the message names it
        std::string input;
    } cases[] = {
        {{"--report", snapshot, "-o", snapshot}, snapshot, snapshot},
        {{"--report", snapshot, "-o", dir.file("Game.dsc")}, dir.file("Game.dsc"), dir.file("Game.dsc")},
        {{"--report", snapshot, "-o", dir.file("link.sna")}, dir.file("link.sna"), snapshot},
        {{"--report", snapshot, "-o", dir.file("hard.sna")}, dir.file("hard.sna"), snapshot},
        {{"--report", snapshot, "-o", dir.file("sub/../Game.sna")}, dir.file("sub/../Game.sna"), snapshot},
        {{"--report", dir.file("link.sna"), "-o", dir.file("/./Game.sna")},
         dir.file("/./Game.sna"),
         dir.file("link.sna")},
        {{"--screen", snapshot, snapshot}, snapshot, snapshot},
        {{"--udg", dir.file("a.png"), "--screen", dir.file("hard.sna"), snapshot},
         dir.file("hard.sna"),
         snapshot},
        {{"--udg", dir.file("Game.dsc"), snapshot}, dir.file("Game.dsc"), dir.file("Game.dsc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run(c.args), 2);
        const std::string message = err.str();
        EXPECT_NE(message.find("cannot write " + c.output + ": "), std::string::npos) << message;
        EXPECT_NE(message.find("(" + c.input + ")"), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(readAll(snapshot), sna);
        EXPECT_EQ(readAll(dir.file("Game.dsc")), dsc);
        EXPECT_EQ(dir.names(),
                  (std::vector<std::string>{"Game.dsc", "Game.sna", "hard.sna", "link.sna", "sub"}));
    }
    // A description file that does not exist yet is not made by an output either.
    std::filesystem::remove(dir.file("Game.dsc"));
    EXPECT_EQ(run({"--report", snapshot, "-o", dir.file("sub/../Game.dsc")}), 2);
    EXPECT_NE(err.str().find("the description file being read"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir.file("Game.dsc")));
    // A report beside a snapshot whose own name ended in .dis would be the snapshot itself;
    // but such a name is no snapshot's: it is looked for as Game.dis.SNA.
    std::filesystem::rename(snapshot, dir.file("Game.dis"));
    const std::string renamed = readAll(dir.file("Game.dis"));
    EXPECT_EQ(run({"--report", dir.file("Game.dis")}), 1);
    EXPECT_NE(err.str().find("Game.dis: not found"), std::string::npos) << err.str();
    EXPECT_EQ(readAll(dir.file("Game.dis")), renamed);
}

// Standard output sent into the snapshot (as with >>) is refused like a named output.
TEST_F(BatchTest, StandardOutputIntoAnInputIsRefused) {
    const std::string sna = readAll(snapshot);
    int fd = ::open(snapshot.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list", "basic", snapshot}, {"--report", snapshot, "-o", "-"}}) {
        out.str("");
        err.str("");
        EXPECT_EQ(runBatch(args, out, err, fd), 2);
        EXPECT_NE(err.str().find("cannot write standard output: it is the snapshot being read (" + snapshot),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(out.str(), "");
    }
    ::close(fd);
    EXPECT_EQ(readAll(snapshot), sna);
    // Into another file it is written as always.
    fd = ::open(dir.file("list.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(runBatch({"--list", "basic", snapshot}, out, err, fd), 0) << err.str();
    ::close(fd);
}

// A snapshot whose name has no extension keeps its labels in NAME.dsc beside it.
// A name without extension is a .SNA file's, as on the screen: a file named just "game" is
// not taken for it, and nothing is written.
// --border draws the border in the colour the snapshot's header keeps: byte 26 of a .SNA,
// bits 1-3 of byte 12 of a .Z80; --scale enlarges the picture.
TEST_F(BatchTest, ScreenPngTakesItsBorderFromTheSnapshot) {
    fx::Memory48 mem = fx::spectrumWithBasic({fx::basicLine(10, "STOP")}, {}, {});
    fx::Registers regs;
    regs.border = 2;
    fx::writeBytes(dir.file("red.sna"), fx::makeSna(mem, regs));
    regs.border = 5;
    fx::writeBytes(dir.file("cyan.z80"), fx::makeZ80(mem, {.version = 3, .regs = regs}));
    struct Case {
        std::vector<std::string> args;
        int width;
        std::array<int, 3> corner;
    } cases[] = {
        {{"--screen", dir.file("a.png"), "--border", dir.file("red.sna")}, 320, {0xD7, 0, 0}},
        {{"--border", "--scale", "2", "--screen", dir.file("a.png"), dir.file("cyan.z80")}, 640, {0, 0xD7, 0xD7}},
        {{"--screen", dir.file("a.png"), "--scale", "3", dir.file("red.sna")}, 768, {0xD7, 0xD7, 0xD7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ASSERT_EQ(run(c.args), 0) << err.str();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("a.png").c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        EXPECT_EQ(static_cast<int>(image.width), c.width);
        // The corner: the border, or the first pixel of a white screen's paper.
        EXPECT_EQ((std::array<int, 3>{pixels[0], pixels[1], pixels[2]}), c.corner);
    }
}

TEST_F(BatchTest, NameWithoutExtensionIsLookedForWithIt) {
    // "game" with no game.sna: the file itself, its format told by its content (49,179
    // bytes: a .SNA), its description file game.dsc beside it.
    std::filesystem::rename(snapshot, dir.file("game"));
    std::filesystem::rename(dir.file("Game.dsc"), dir.file("game.dsc"));
    EXPECT_EQ(run({"--list", "labels", dir.file("game")}), 0) << err.str();
    EXPECT_NE(out.str().find("START"), std::string::npos) << out.str();
    // The same name beside a game.sna is that file's, as ever.
    fx::writeBytes(dir.file("game.sna"), fx::makeSna(fx::spectrumWithBasic({fx::basicLine(10, "STOP")}, {}, {})));
    EXPECT_EQ(run({"--list", "basic", dir.file("game")}), 0) << err.str();
    EXPECT_EQ(out.str(), "  10 STOP\n");
    std::filesystem::remove(dir.file("game.sna"));
    // A .Z80 under a bare name, by its header.
    fx::writeBytes(dir.file("zed"), fx::makeZ80(fx::spectrumWithBasic({fx::basicLine(20, "CLS")}, {}, {})));
    EXPECT_EQ(run({"--list", "basic", dir.file("zed")}), 0) << err.str();
    EXPECT_EQ(out.str(), "  20 CLS\n");
    // Neither: what it is not, and what was looked for.
    testing_support::writeAll(dir.file("notes"), "just some text");
    EXPECT_EQ(run({"--report", dir.file("notes")}), 1);
    EXPECT_EQ(err.str(), "qelt: " + dir.file("notes") + ": neither a .SNA file (49,179 bytes) nor a .Z80 file, and " +
                             toUpper(dir.file("notes")) + ".SNA not found\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"game", "game.dsc", "notes", "zed"}));
}

// Every command that writes to standard output says so when the write fails.
TEST_F(BatchTest, FailedStandardOutputSaysSo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--list", "basic", snapshot},  {"--list", "variables", snapshot}, {"--list", "sysvars", snapshot},
        {"--list", "memmap", snapshot}, {"--list", "labels", snapshot},    {"--report", snapshot, "-o", "-"},
        {"--ctl", snapshot, "-o", "-"}, {"--help"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        testing_support::FullOutput fullOut;
        err.str("");
        EXPECT_EQ(runBatch(args, fullOut, err), 1);
        EXPECT_EQ(err.str(), "qelt: standard output: write failed\n");
    }
}

// The import writes the description file, never over a file it reads for that.
TEST_F(BatchTest, ImportIntoTheControlFileIsRefused) {
    const std::string dsc = readAll(dir.file("Game.dsc"));
    ASSERT_EQ(::symlink("Game.dsc", dir.file("Game.ctl").c_str()), 0);
    EXPECT_EQ(run({"--import-ctl", dir.file("Game.ctl"), snapshot}), 2);
    EXPECT_NE(err.str().find("it is the control file being read (" + dir.file("Game.ctl") + ")"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(readAll(dir.file("Game.dsc")), dsc);
}

// Standard output that takes `room` bytes and then no more, counting what it is offered.
struct SmallOutput : Output {
    std::size_t room, offered = 0;
    explicit SmallOutput(std::size_t bytes) : room(bytes) {}
    bool put(std::string_view text) override {
        offered += text.size();
        return offered <= room;
    }
};

// The variables are written as they are listed (an area of a few kilobytes can list as tens
// of megabytes), and a failed write ends the listing there.
TEST_F(BatchTest, VariablesListingStreams) {
    const std::string hostile = dir.file("DIMS.SNA");
    fx::writeBytes(hostile, fx::makeSna(fx::manyDimensionsMachine()));
    SmallOutput small(100000);
    EXPECT_EQ(runBatch({"--list", "variables", hostile}, small, err), 1);
    EXPECT_EQ(err.str(), "qelt: standard output: write failed\n");
    EXPECT_LT(small.offered, 102000u);  // not one line more than the one that failed
}

}  // namespace
