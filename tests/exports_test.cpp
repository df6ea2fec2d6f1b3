// The exports from the command line: --ctl, --import-ctl (and --asm in assembler_test.cpp).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "annotations/description_file.h"
#include "annotations/control_file.h"
#include "app/batch.h"
#include "files/files.h"
#include "fixtures/builders.h"
#include "report/control_file_writer.h"
#include "report_support.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;
using qelt::testing_support::writeAll;

namespace {

// Each test gets a folder with Game.sna and its description file Game.dsc, runs commands through
// run(), and looks at the exit status, the two outputs and the files left behind. `tables` holds
// what Game.dsc was written from, so a test that changes it must save it again before a command
// can see the change.
struct ExportsTest : ::testing::Test {
    ScratchDir dir;
    std::string snapshot;
    StringOutput out, err;
    AnnotationTables tables;
    fx::Memory48 memory{};

    void SetUp() override {
        memory = fx::spectrumWithBasic({fx::basicLine(10, "STOP")}, {}, {});
        // LD HL,4000h, CALL 0D6Bh and RET: seven bytes, 8000-8006, which is the range of the code
        // description below.
        fx::pokeBytes(memory, 0x8000, {0x21, 0x00, 0x40, 0xCD, 0x6B, 0x0D, 0xC9});
        snapshot = dir.file("Game.sna");
        fx::writeBytes(snapshot, fx::makeSna(memory));
        tables.addressLabels = {{0x8000, "START"}};
        tables.codeDescriptions = {{0x8000, 0x8006, "clear"}};
        tables.dataDescriptions = {{0x5CCB, 0x5CDF, "program"}};
        ASSERT_EQ(saveDescriptionFile(tables, dir.file("Game.dsc")), "");
    }
    // Both outputs are emptied first, so a check sees the last command alone. The statuses the
    // tests expect are 0 for done, 1 for a file that cannot be read or written, and 2 for wrong
    // arguments.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return runBatch(args, out, err);
    }
    // A control file of 40 labels named PREFIX0 to PREFIX39 from `address` on, in one block.
    std::string fortyLabels(const std::string& name, const std::string& prefix, int address) {
        // With prefix A and address 9000h the labels run from A0 at 9000 to A39 at 9027. Callers
        // that import two such files need different prefixes and addresses, or the entries would
        // not add up.
        std::string text = "b $" + hex4(address) + " " + prefix + " table\n";
        for (int i = 0; i < 40; ++i) text += "@ $" + hex4(address + i) + " label=" + prefix + std::to_string(i) + "\n";
        writeAll(dir.file(name), text);
        return dir.file(name);
    }
    // Starts --import-ctl in a process of its own, which waits until the pipe `go` is closed.
    pid_t importInChild(const std::string& ctl, const int go[2]) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            // A read from a pipe reports its end only when no process holds the write end open.
            // The child therefore had to close its own copy first, or it would wait for itself for
            // ever.
            char c;
            while (::read(go[0], &c, 1) > 0) {
            }
            // _exit runs no destructors or exit handlers of the copied test process, so the
            // scratch folder stays the parent's to deal with.
            StringOutput o, e;
            ::_exit(runBatch({"--import-ctl", ctl, snapshot}, o, e));
        }
        // The caller must collect the child, with statusOf, to learn how the import ended.
        return pid;
    }
    // Blocks until the child ends. A child killed by a signal gives -1, which cannot be mistaken
    // for an exit status.
    static int statusOf(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    AnnotationTables loadedTables() {
        AnnotationTables t;
        // EXPECT, because ASSERT can stand only in a function that returns void.
        EXPECT_EQ(loadDescriptionFile(t, dir.file("Game.dsc")), "");
        return t;
    }
};

}  // namespace

TEST_F(ExportsTest, Recognised) {
    // Parsing alone opens no snapshot here, so the names need not exist. For --import-ctl the
    // control file comes before the snapshot.
    EXPECT_EQ(parseCommandLine({"--ctl", "GAME.SNA"}).mode, Mode::Ctl);
    EXPECT_EQ(parseCommandLine({"--asm", "GAME.SNA"}).mode, Mode::Asm);
    EXPECT_EQ(parseCommandLine({"--import-ctl", "GAME.ctl", "GAME.SNA"}).mode, Mode::ImportCtl);
}

TEST_F(ExportsTest, ArgumentErrors) {
    // Names left out, two modes at once, options the mode does not take, and ranges that are
    // incomplete, reversed or mixed with desc. The last case lies wholly in the ROM and leaves
    // --asm nothing to write; a range that only reaches into the ROM is cut instead, as
    // RangesIntoTheRom shows.
    const std::vector<std::vector<std::string>> cases = {
        {"--ctl"},
        {"--asm"},
        {"--import-ctl", "x.ctl"},
        {"--import-ctl"},
        {"--ctl", "A.SNA", "--asm", "A.SNA"},
        {"--ctl", "A.SNA", "--report", "A.SNA"},
        {"--ctl", "A.SNA", "--code", "8000-9000"},
        {"--asm", "A.SNA", "--data", "8000-9000"},
        {"--asm", "A.SNA", "--no-basic"},
        {"--asm", "A.SNA", "--code", "8000"},
        {"--import-ctl", "x.ctl", "A.SNA", "-o", "-"},
        {"--report", "A.SNA", "--code", "8000-9000", "--code", "desc"},
        {"--report", "A.SNA", "--code", "9000-8000"},
        {"--asm", "A.SNA", "--code", "9000-8000"},
        {"--asm", "A.SNA", "--code", "0000-3FFF"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run(args), 2);
        // rfind with position 0 matches at the very start or not at all, so this asks whether the
        // text begins with the prefix.
        EXPECT_EQ(err.str().rfind("qelt: ", 0), 0u);
        EXPECT_EQ(out.str(), "");
    }
}

// A range that reaches into the ROM is read from a ROM image by the report (and the web
// page); the assembler source leaves that part out, and says so.
TEST_F(ExportsTest, RangesIntoTheRom) {
    const std::string rom = dir.file("test.rom");
    // The remaining zeros list as NOP, which is what the line for 3001 shows.
    std::vector<std::uint8_t> image(16384, 0x00);
    image[0x3000] = 0xC9;                                   // RET
    image[0x3FFE] = 0x3E;                                   // LD A,n, its operand the RAM's
    ASSERT_EQ(writeFileReplacing(rom, image), "");
    ASSERT_EQ(run({"--report", snapshot, "--code", "3000-4001", "--rom", rom, "-o", "-"}), 0);
    EXPECT_EQ(err.str(), "");
    // The line ends on both sides make this a match of whole lines.
    EXPECT_NE(out.str().find("\r\n3000              RET\r\n3001              NOP\r\n"), std::string::npos);
    EXPECT_NE(out.str().find("\r\n3FFE              LD   A,00\r\n4000"), std::string::npos);
    // A ROM image that cannot be opened ends the report before anything reaches standard output.
    ASSERT_EQ(run({"--report", snapshot, "--data", "0000-000F", "--rom", dir.file("none.rom"), "-o", "-"}), 1);
    EXPECT_EQ(err.str(), "qelt: " + dir.file("none.rom") + ": No such file or directory\n");
    EXPECT_EQ(out.str(), "");
    // Short and lower-case addresses are taken, and the warning gives them back as 0000-FFFF.
    // Leaving out the ROM is no failure, so the status stays 0.
    ASSERT_EQ(run({"--asm", snapshot, "--code", "0-ffff", "-o", "-"}), 0);
    EXPECT_EQ(err.str(), "qelt: warning: --code 0000-FFFF: a snapshot holds no ROM; 0000-3FFF is left out\n");
}

TEST_F(ExportsTest, ControlFileBesideTheSnapshotOrWhereAsked) {
    // Neither the extension nor the case is given, yet Game.sna is found, and the control file
    // takes its name from the file as found.
    ASSERT_EQ(run({"--ctl", dir.file("GAME")}), 0) << err.str();
    EXPECT_EQ(readAll(dir.file("Game.ctl")), buildControlFile(fx::toImage(memory), tables).text);
    // An i block starts right after each described range: 5CDF gives 5CE0, and 8006 gives 8007.
    EXPECT_EQ(readAll(dir.file("Game.ctl")),
              "@ $5CCB start\n@ $5CCB org\nb $5CCB program\ni $5CE0\n@ $8000 org\n@ $8000 label=START\n"
              "c $8000 clear\ni $8007\n");
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(run({"--ctl", snapshot, "-o", "-"}), 0);
    EXPECT_EQ(out.str(), buildControlFile(fx::toImage(memory), tables).text);
    ASSERT_EQ(run({"--ctl", snapshot, "-o", dir.file("other.ctl")}), 0);
    EXPECT_EQ(readAll(dir.file("other.ctl")), buildControlFile(fx::toImage(memory), tables).text);
    // Folders that do not exist are not made for the output.
    EXPECT_EQ(run({"--ctl", snapshot, "-o", dir.file("no/such/x.ctl")}), 1);
    EXPECT_NE(err.str().find("x.ctl: cannot be written"), std::string::npos);
}

// No control file can put a label inside an instruction: the file keeps it for --import-ctl,
// and standard error says where it is.
TEST_F(ExportsTest, LabelsInsideInstructionsAreSaid) {
    tables.addressLabels.push_back({0x8004, "MID"});  // inside CALL 0D6B at 8003
    ASSERT_EQ(saveDescriptionFile(tables, dir.file("Game.dsc")), "");
    ASSERT_EQ(run({"--ctl", snapshot, "-o", "-"}), 0);
    EXPECT_EQ(err.str(), "qelt: warning: the label MID at 8004 lies inside the instruction at 8003: "
                         "SkoolKit cannot keep it\n");
    EXPECT_NE(out.str().find("@ $8004 label=MID\n"), std::string::npos);
}

TEST_F(ExportsTest, ImportMergesIntoTheDescriptionFile) {
    // A block directive gives a start only, so a block ends just before the next one, or at FFFF.
    // The t block is not imported, but it still ends the code block before it at 90FF.
    writeAll(dir.file("in.ctl"),
             "c $8000 clear\n@ $8000 label=START\nc $9000 More code\n@ $9000 label=MORE\n"
             "t $9100 Text\nb $A000 Table\n");
    ASSERT_EQ(run({"--import-ctl", dir.file("in.ctl"), snapshot}), 0) << err.str();
    // START is already in Game.dsc, so MORE is the one label counted.
    EXPECT_EQ(out.str(),
              dir.file("Game.dsc") +
                  ": added 2 code blocks, 1 data block and 1 label; 1 line of other kinds skipped\n");
    AnnotationTables t = loadedTables();
    // The code range 8000-8006 of Game.dsc stays beside the new 8000-8FFF: the same start and text
    // with another end make a separate entry.
    ASSERT_EQ(t.codeDescriptions.size(), 3u);
    EXPECT_EQ(rangeText(t.codeDescriptions[1]), "8000-8FFF");
    EXPECT_EQ(rangeText(t.codeDescriptions[2]), "9000-90FF");
    EXPECT_EQ(rangeText(t.dataDescriptions.back()), "A000-FFFF");
    EXPECT_EQ(t.addressLabels.size(), 2u);
}

TEST_F(ExportsTest, ExportImportExportGivesTheSameFile) {
    ASSERT_EQ(run({"--ctl", snapshot}), 0);
    const std::string first = readAll(dir.file("Game.ctl"));
    // With the description file gone, the second export can draw only on what the import took from
    // the control file.
    std::filesystem::remove(dir.file("Game.dsc"));
    ASSERT_EQ(run({"--import-ctl", dir.file("Game.ctl"), snapshot}), 0) << err.str();
    ASSERT_EQ(run({"--ctl", snapshot, "-o", "-"}), 0);
    EXPECT_EQ(out.str(), first);
}

// As SkoolKit does: a line that cannot be read is named on standard error and the rest goes in.
TEST_F(ExportsTest, FaultyLinesAreSkippedAndTheRestMerged) {
    writeAll(dir.file("in.ctl"),
             "c $8100 fine\n@ $8100 label=A\nb $8200,16 with a length\nc $8800-$88FF a range\nb $XYZ1 bad\n"
             "c $8000 \x7F\nb $9000 Table\n");
    ASSERT_EQ(run({"--import-ctl", dir.file("in.ctl"), snapshot}), 0) << err.str();
    const std::string in = "qelt: " + dir.file("in.ctl") + ": ";
    EXPECT_EQ(err.str(),
              in + "line 3: '$8200,16': a block directive takes one address, without a length or an end; line skipped\n" +
                  in + "line 4: '$8800-$88FF': a block directive takes one address, without a length or an end; "
                       "line skipped\n" +
                  in + "line 5: '$XYZ1' is not an address (0-65535, or $0000-$FFFF); line skipped\n" + in +
                  "line 6: holds the control code 127; line skipped\n");
    EXPECT_EQ(out.str(), dir.file("Game.dsc") +
                             ": added 1 code block, 1 data block and 1 label; 4 faulty lines skipped\n");
    AnnotationTables t = loadedTables();
    EXPECT_EQ(rangeText(t.codeDescriptions.back()), "8100-8FFF");
    EXPECT_EQ(rangeText(t.dataDescriptions.back()), "9000-FFFF");
}

TEST_F(ExportsTest, RefusedControlFileWritesNothing) {
    const std::string before = readAll(dir.file("Game.dsc"));
    // C3h opens a two-byte UTF-8 sequence and 28h cannot continue it. Unlike a control code, which
    // costs one line, this refuses the whole file, the good lines before it included.
    writeAll(dir.file("bad.ctl"), "c $8000 fine\n@ $8000 label=A\nb $9000 \xC3\x28\n");
    EXPECT_EQ(run({"--import-ctl", dir.file("bad.ctl"), snapshot}), 1);
    EXPECT_EQ(err.str(), "qelt: " + dir.file("bad.ctl") +
                             ": line 3: holds bytes that are not UTF-8 text; nothing imported\n");
    EXPECT_EQ(readAll(dir.file("Game.dsc")), before);
    EXPECT_EQ(run({"--import-ctl", dir.file("missing.ctl"), snapshot}), 1);
    EXPECT_NE(err.str().find("missing.ctl"), std::string::npos);
    // A FIFO would hold the import for ever; a folder cannot be read.
    ASSERT_EQ(::mkfifo(dir.file("fifo.ctl").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.ctl"));
    for (const char* name : {"fifo.ctl", "folder.ctl"}) {
        EXPECT_EQ(run({"--import-ctl", dir.file(name), snapshot}), 1);
        EXPECT_EQ(err.str(), "qelt: " + dir.file(name) + ": not a regular file\n");
    }
    // A description file that cannot be read whole is not rewritten from the part that could.
    writeAll(dir.file("good.ctl"), "c $8000 x\n");
    // The length is given because the literal holds a NUL, at which a plain C string would end.
    writeAll(dir.file("Game.dsc"), before + std::string("\x00\x90", 2));
    EXPECT_EQ(run({"--import-ctl", dir.file("good.ctl"), snapshot}), 1);
    EXPECT_NE(err.str().find("nothing imported"), std::string::npos) << err.str();
    EXPECT_EQ(readAll(dir.file("Game.dsc")), before + std::string("\x00\x90", 2));
}

// Two imports into one description file at the same moment, again and again: each keeps
// what the other added.
TEST_F(ExportsTest, ImportsAtOnceKeepEachOthersEntries) {
    // The two files share no label and no address, so after both imports the counts simply add up.
    const std::string a = fortyLabels("a.ctl", "A", 0x9000), b = fortyLabels("b.ctl", "B", 0xA000);
    const std::string before = readAll(dir.file("Game.dsc"));
    // How far the two imports overlap depends on timing, so one round would prove little.
    for (int round = 0; round < 20; ++round) {
        writeAll(dir.file("Game.dsc"), before);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        // Both children wait on the same pipe, so closing the parent's ends lets them go at nearly
        // the same moment.
        const pid_t first = importInChild(a, go), second = importInChild(b, go);
        ::close(go[0]);
        ::close(go[1]);
        EXPECT_EQ(statusOf(first), 0);
        EXPECT_EQ(statusOf(second), 0);
        AnnotationTables t = loadedTables();
        // START and twice 40 labels. If one import had written over the other's result, 41 would
        // be left.
        ASSERT_EQ(t.addressLabels.size(), 81u) << "round " << round;
        // The program range of SetUp and one table from each import.
        EXPECT_EQ(t.dataDescriptions.size(), 3u);
    }
}

// An import waits while another process holds the folder's lock, then goes on.
TEST_F(ExportsTest, ImportWaitsForTheLock) {
    const std::string a = fortyLabels("a.ctl", "A", 0x9000);
    const std::string before = readAll(dir.file("Game.dsc"));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = importInChild(a, go);
    // Taken after the fork, so that the child does not share it.
    auto lock = std::make_unique<FolderLock>(dir.file("Game.dsc"));
    ASSERT_TRUE(lock->held());
    ::close(go[0]);
    ::close(go[1]);
    // Gives the child time to come to the lock. On a slow machine the checks below still hold,
    // since a child that has not got there has written nothing either.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    // With WNOHANG, 0 means that the child is still running; it is then not collected, so statusOf
    // can still wait for it.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "it did not wait";
    EXPECT_EQ(readAll(dir.file("Game.dsc")), before);
    // Frees the lock. This must come before statusOf, which would otherwise wait for a child that
    // is itself waiting for the lock.
    lock.reset();
    EXPECT_EQ(statusOf(child), 0);
    EXPECT_EQ(loadedTables().addressLabels.size(), 41u);
}
