// Writes that the system refuses: the snapshot, the description file and the report onto a
// read-only file, into a read-only folder where no copy of the file can be made or where the
// file stops growing, onto a full disk and past the file size limit. Each time the old file
// stays byte for byte, no temporary file is left, a reason comes back, and the program goes
// on; the screens show the reason in a message box. A writable file in a read-only folder is
// written where it stands.
//
// Root passes permission checks, so where a fault needs them the write runs in a child
// that has given up root; the full disk is a small tmpfs mounted over the test's folder
// (skipped where mounting is not allowed: the size limit then stands for it).
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "files/beside_snapshot.h"
#include "fixtures/scratch_dir.h"
#include "screens/output_options.h"
#include "annotations/description_file.h"
#include "app/main_loop.h"
#include "fixtures/builders.h"
#include "files/files.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"
#include "report/report.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "tables/text.h"

using namespace qelt;
namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;
// Far below what any of the three files needs, far above nothing.
constexpr rlim_t SIZE_LIMIT = 4096;

enum class Fault { ReadOnlyFile, ReadOnlyFolderNoCopy, ReadOnlyFolderSizeLimit, FullDisk, FileSizeLimit };

// The faults of a folder that takes no new file, where a child that has given up root writes.
bool readOnlyFolder(Fault f) { return f == Fault::ReadOnlyFolderNoCopy || f == Fault::ReadOnlyFolderSizeLimit; }

const char* faultName(Fault f) {
    switch (f) {
        case Fault::ReadOnlyFile:
            return "ReadOnlyFile";
        case Fault::ReadOnlyFolderNoCopy:
            return "ReadOnlyFolderNoCopy";
        case Fault::ReadOnlyFolderSizeLimit:
            return "ReadOnlyFolderSizeLimit";
        case Fault::FullDisk:
            return "FullDisk";
        case Fault::FileSizeLimit:
            return "FileSizeLimit";
    }
    return "";
}

void PrintTo(Fault f, std::ostream* os) { *os << faultName(f); }

struct Writer {
    const char* name;
    const char* snapshotExtension;
    const char* target;  // the file the write replaces
    std::function<std::string(AppState&)> write;
};

std::string writeSnapshot(AppState& app) { return saveSnapshot(app.document.memory, app.document.snapshot); }

std::string writeDescription(AppState& app) {
    return saveDescriptionFile(app.document.annotations,
                               descriptionFileName(app.document.snapshot.snapshotFileName));
}

std::string writeWholeReport(AppState& app) {
    OutputOptions options;
    options.codeFrom = "8000";
    options.codeTo = "9FFF";
    return writeReport(app.document, options,
                       formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer));
}

const Writer WRITERS[] = {
    {"Sna", ".SNA", "GAME.SNA", writeSnapshot},
    {"Z80", ".Z80", "GAME.Z80", writeSnapshot},
    {"DescriptionFile", ".SNA", "GAME.dsc", writeDescription},
    {"Report", ".SNA", "GAME.dis", writeWholeReport},
};

fx::Memory48 machine() {
    fx::Memory48 mem = fx::spectrumWithBasic({fx::basicLine(10, "PRINT \"Hello\"")}, {fx::numberVar("a", 2)});
    for (int a = 0x8000; a < 0xA000; ++a) fx::poke(mem, a, static_cast<std::uint8_t>(a * 7 / 3));
    return mem;
}

AnnotationTables oldTables() {
    AnnotationTables t;
    t.addressLabels = {{0x8000, "OLD"}};
    return t;
}

// Enough entries that the new description file is larger than SIZE_LIMIT.
AnnotationTables newTables() {
    AnnotationTables t;
    for (int i = 0; i < MAX_ANNOTATIONS; ++i) {
        t.addressLabels.push_back({0x8000 + i, "L" + std::to_string(i)});
        t.codeDescriptions.push_back({0x8000 + i, 0x8000 + i, std::string(50, 'c')});
    }
    return t;
}

bool mountSmallDisk(const std::string& folder) {
    return ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
}

// Fills the disk the folder is on; false when it never filled.
bool fillDisk(const std::string& folder) {
    const std::string path = folder + "/filler";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<char> chunk(1024, 'x');
    bool full = false;
    for (int i = 0; i < 100000 && !full; ++i)
        full = std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size() || std::fflush(f) != 0;
    std::fclose(f);
    return full;
}

struct ChildOutcome {
    bool exited = false;  // ended normally, with status 0
    std::string reason;
    bool stateKept = false;  // unsavedChanges still set after a failed snapshot save
};

// Runs the writer in a child, as the fault needs it; a file rewritten where it stands is
// first copied into `tmpdir`.
ChildOutcome runInChild(AppState& app, const Writer& w, std::optional<Fault> fault, const std::string& tmpdir) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        bool ready = true;
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        if ((!fault || readOnlyFolder(*fault)) && ::geteuid() == 0)
            ready = ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
        if (fault == Fault::FileSizeLimit || fault == Fault::ReadOnlyFolderSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = SIZE_LIMIT;
            ready = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        std::string out = ready ? w.write(app) : "";
        out += '\n';
        out += app.document.snapshot.unsavedChanges ? '1' : '0';
        if (::write(pipeEnds[1], out.data(), out.size()) < 0) ::_exit(2);
        ::_exit(ready ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return {};
    ChildOutcome outcome;
    outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    auto newline = out.rfind('\n');
    if (newline != std::string::npos) {
        outcome.reason = out.substr(0, newline);
        outcome.stateKept = out.substr(newline + 1) == "1";
    }
    return outcome;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder holding GAME.SNA or GAME.Z80 with its description file and report, loaded and
// then changed, so that every writer has something new to write over something old.
struct Game {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};
    fx::ScratchDir scratch;
    std::string folder = scratch.path();
    bool mounted = false;

    ~Game() {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }

    // Gives the folder and its files to the user a child becomes (when the test runs as root)
    // and takes the folder's write permission away; a folder `tmp` in it stays writable.
    void makeFolderReadOnly() {
        ASSERT_EQ(::mkdir(path("tmp").c_str(), 0700), 0);
        if (::geteuid() == 0) {
            for (const auto& e : fs::directory_iterator(folder))
                ASSERT_EQ(::chown(e.path().c_str(), NOBODY, NOBODY), 0);
            ASSERT_EQ(::chown(folder.c_str(), NOBODY, NOBODY), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }

    void prepare(const std::string& extension) {
        const fx::Memory48 mem = machine();
        app.document.snapshot.snapshotFileName = path("GAME" + extension);
        app.document.snapshot.snapshotExtension = extension;
        fx::writeBytes(app.document.snapshot.snapshotFileName,
                       extension == ".SNA" ? fx::makeSna(mem) : fx::makeZ80(mem, {.version = 3}));
        fx::writeBytes(path("GAME.dsc"), encodeDescriptionRecords(oldTables()));
        fx::writeBytes(path("GAME.dis"), {'o', 'l', 'd', '\r', '\n'});
        ASSERT_EQ(loadFromSnapshot(app.document.memory, app.document.snapshot).outcome, LoadOutcome::Loaded);
        app.descriptionAsRead = readFile(path("GAME.dsc"));  // as the browser read it
        for (int a = 0x4000; a < 0xC000; a += 3) app.document.writeByte(a, 0x66);
        app.document.snapshot.unsavedChanges = true;
        app.document.annotations = newTables();
    }
};

struct WriteFaults : ::testing::TestWithParam<std::tuple<int, Fault>> {};

TEST_P(WriteFaults, OldFileStaysAndTheReasonComesBack) {
    const Writer& w = WRITERS[std::get<0>(GetParam())];
    const Fault fault = std::get<1>(GetParam());
    Game g;
    ASSERT_FALSE(g.folder.empty());
    if (fault == Fault::FullDisk) {
        g.mounted = mountSmallDisk(g.folder);
        if (!g.mounted)
            GTEST_SKIP() << "cannot mount a small tmpfs here; FileSizeLimit stands for a full disk";
    }
    g.prepare(w.snapshotExtension);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string target = g.path(w.target);
    const auto original = readFile(target);
    ASSERT_TRUE(original);

    switch (fault) {
        case Fault::ReadOnlyFile:
            ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
            break;
        case Fault::ReadOnlyFolderNoCopy:
        case Fault::ReadOnlyFolderSizeLimit:
            g.makeFolderReadOnly();
            if (::testing::Test::HasFatalFailure()) return;
            break;
        case Fault::FullDisk:
            ASSERT_TRUE(fillDisk(g.folder));
            break;
        case Fault::FileSizeLimit:
            break;
    }
    const auto namesBefore = namesIn(g.folder);

    // Where no copy can be made: the temporary folder is the read-only one.
    const std::string tmpdir = fault == Fault::ReadOnlyFolderNoCopy ? g.folder : g.path("tmp");
    const ChildOutcome outcome = runInChild(g.app, w, fault, tmpdir);
    EXPECT_TRUE(outcome.exited) << "the write did not return normally";
    EXPECT_NE(outcome.reason, "");
    EXPECT_TRUE(outcome.stateKept);
    ::chmod(g.folder.c_str(), 0700);
    EXPECT_EQ(readFile(target), original) << outcome.reason;
    EXPECT_EQ(namesIn(g.folder), namesBefore) << "a temporary file was left";
    if (readOnlyFolder(fault)) {
        EXPECT_EQ(namesIn(g.path("tmp")), std::vector<std::string>{}) << "the copy was left";
    }
    RecordProperty("reason", outcome.reason);
}

// A writable file in a folder that takes no new file is written where it stands: the same
// bytes as a write beside it gives, the same file, nothing else in the folder, and the copy
// made first gone again.
struct WrittenInPlace : ::testing::TestWithParam<int> {};

TEST_P(WrittenInPlace, InAReadOnlyFolder) {
    const Writer& w = WRITERS[GetParam()];
    Game g;
    ASSERT_FALSE(g.folder.empty());
    g.prepare(w.snapshotExtension);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string target = g.path(w.target);
    const auto original = readFile(target);
    ASSERT_TRUE(original);
    struct stat before{};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    g.makeFolderReadOnly();
    if (::testing::Test::HasFatalFailure()) return;
    const auto namesBefore = namesIn(g.folder);

    const ChildOutcome outcome = runInChild(g.app, w, std::nullopt, g.path("tmp"));
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.reason, "");
    ::chmod(g.folder.c_str(), 0700);
    const auto inPlace = readFile(target);
    struct stat after{};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(namesIn(g.folder), namesBefore);
    EXPECT_EQ(namesIn(g.path("tmp")), std::vector<std::string>{});

    fx::writeBytes(target, *original);
    ASSERT_EQ(w.write(g.app), "");
    EXPECT_EQ(inPlace, readFile(target));
    EXPECT_NE(inPlace, original);
}

INSTANTIATE_TEST_SUITE_P(AllWriters, WriteFaults,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(WRITERS))),
                                            ::testing::Values(Fault::ReadOnlyFile, Fault::ReadOnlyFolderNoCopy,
                                                              Fault::ReadOnlyFolderSizeLimit,
                                                              Fault::FullDisk, Fault::FileSizeLimit)),
                         [](const auto& p) {
                             return std::string(WRITERS[std::get<0>(p.param)].name) + "_" +
                                    faultName(std::get<1>(p.param));
                         });

INSTANTIATE_TEST_SUITE_P(AllWriters, WrittenInPlace, ::testing::Range(0, static_cast<int>(std::size(WRITERS))),
                         [](const auto& p) { return std::string(WRITERS[p.param].name); });

// The screens: the failure is shown in a message box with the reason, the program goes on
// once a key is pressed, and the screen is as it was.
struct WriteFaultScreens : ::testing::Test {
    Game g;
    void SetUp() override {
        ASSERT_FALSE(g.folder.empty());
        g.prepare(".SNA");
        g.con.setColour(7, 0);
        g.con.clearScreen();
        g.con.writeAt(1, 1, "the main screen");
    }
    bool showing(const std::string& text) const {
        for (int r = 1; r <= 25; ++r)
            if (g.con.rowText(r).find(text) != std::string::npos) return true;
        return false;
    }
    // Runs `screen` until it waits for a key, checks the box, then again with a key.
    template <typename Screen>
    void expectBox(Screen screen, const ScriptKeys& keys, const std::string& title,
                   const std::string& reason) {
        g.backend.push(keys);
        EXPECT_THROW(screen(), ScriptEnded);
        EXPECT_TRUE(showing(title)) << title;
        EXPECT_TRUE(showing(reason)) << reason;
        EXPECT_TRUE(showing("Press any key to continue"));
        EXPECT_EQ(g.con.cellAt(11, 40).background, 4);  // the red box

        g.con.clearScreen();
        g.con.writeAt(1, 1, "the main screen");
        g.backend.push(keys);
        g.backend.push(" ");
        screen();
        EXPECT_EQ(g.backend.pending(), 0u);
        EXPECT_EQ(g.con.rowText(1, 1, 15), "the main screen");
        EXPECT_FALSE(showing(title));
    }
};

TEST_F(WriteFaultScreens, SnapshotNotSaved) {
    const std::string snapshot = g.app.document.snapshot.snapshotFileName;
    const auto original = readFile(snapshot);
    ::chmod(snapshot.c_str(), 0444);
    expectBox([&] { saveSequence(g.app); }, {}, "Not saved: GAME.SNA", "Permission denied");
    EXPECT_EQ(readFile(snapshot), original);
    EXPECT_TRUE(g.app.document.snapshot.unsavedChanges);
}

TEST_F(WriteFaultScreens, DescriptionFileNotSaved) {
    const auto original = readFile(g.path("GAME.dsc"));
    ::chmod(g.path("GAME.dsc").c_str(), 0444);
    expectBox([&] { saveSequence(g.app); }, {}, "Description file not saved: GAME.DSC", "Permission denied");
    EXPECT_EQ(readFile(g.path("GAME.dsc")), original);
    // The snapshot itself was saved.
    EXPECT_FALSE(g.app.document.snapshot.unsavedChanges);
    EXPECT_EQ(readFile(g.app.document.snapshot.snapshotFileName)->at(27), 0x66);
}

TEST_F(WriteFaultScreens, ReportNotWritten) {
    const auto original = readFile(g.path("GAME.dis"));
    ::chmod(g.path("GAME.dis").c_str(), 0444);
    expectBox([&] { showOutputOptions(g.app); }, {key::F10}, "Report not written: GAME.DIS",
              "Permission denied");
    EXPECT_EQ(readFile(g.path("GAME.dis")), original);
}

}  // namespace
