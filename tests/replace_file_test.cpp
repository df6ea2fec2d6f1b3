// The writer that every save goes through: the file is written in full before it takes the
// target's place, and a process killed while writing leaves neither a half-written target nor
// a temporary file behind. And the reader of files that must be regular files.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "files/files.h"
#include "report_support.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;
using qelt::testing_support::writeAll;

namespace {

bool folderTakesUnnamedFiles(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The file the process has open for writing in `folder` (named or not), once it has one.
bool writesInto(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        char target[4096];
        ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        found = found || std::string(target, static_cast<std::size_t>(n)).rfind(folder + "/", 0) == 0;
    }
    ::closedir(dir);
    return found;
}

struct Case {
    const char* name;
    bool targetExists;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplaceFile : public ::testing::TestWithParam<Case> {
protected:
    ScratchDir dir;
    std::string target = dir.file("GAME.SNA");
    void SetUp() override {
        if (GetParam().targetExists) {
            writeAll(target, "old contents");
            ::chmod(target.c_str(), 0640);
        }
    }
    std::vector<std::string> namesAfter() const {
        return GetParam().targetExists ? std::vector<std::string>{"GAME.SNA"} : std::vector<std::string>{};
    }
};

// Flushed to the disk or not (a file not flushed takes the old one's place another way).
TEST_P(ReplaceFile, WritesTheWholeFileAndNothingElse) {
    for (bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flushed" : "not flushed");
        struct stat before{};
        const bool existed = ::stat(target.c_str(), &before) == 0;
        ASSERT_EQ(writeFileReplacing(target, std::string_view(flush ? "new contents" : "newer"), flush), "");
        EXPECT_EQ(readAll(target), flush ? "new contents" : "newer");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"GAME.SNA"});
        struct stat st{};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 07777, GetParam().targetExists ? 0640u : (0666u & ~mask));
        EXPECT_EQ(st.st_nlink, 1u);
        if (existed) {
            EXPECT_NE(st.st_ino, before.st_ino);  // a new file, not the old one rewritten
        }
    }
}

// A folder where the file would go stays as it is, with what it holds.
TEST(ReplacingWriter, AFolderInTheTargetsPlaceIsLeftAlone) {
    testing_support::ScratchDir dir;
    const std::string folder = dir.file("OUT.DIS");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeAll(folder + "/inside", "kept");
    for (bool flush : {true, false}) {
        EXPECT_NE(writeFileReplacing(folder, std::string_view("text"), flush), "");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"OUT.DIS"});
        EXPECT_EQ(readAll(folder + "/inside"), "kept");
    }
}

// kill -9 while the file is written and flushed: the target is as it was (or absent), and
// no temporary file stays in the folder.
TEST_P(ReplaceFile, KilledWhileWritingLeavesNothingBehind) {
    if (!folderTakesUnnamedFiles(dir.path())) GTEST_SKIP() << "the file system has no unnamed files";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string big(64u << 20, 'x');
        writeFileReplacing(target, std::string_view(big), true);
        ::_exit(0);
    }
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    bool caught = false;
    for (int i = 0; i < 200000 && !caught; ++i) {
        caught = writesInto(pid, folder);
        if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(caught) << "the writer was never seen writing";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
    EXPECT_EQ(dir.names(), namesAfter());
    if (GetParam().targetExists) {
        EXPECT_EQ(readAll(target), "old contents");
    }
}

// In pieces: the file appears whole at finish(), and a writer given up (a failure while
// the text was being made) leaves the target as it was and nothing beside it.
TEST_P(ReplaceFile, PiecesAppearTogetherOrNotAtAll) {
    {
        ReplacingWriter given(target, false);
        given.write("half of ");
    }
    EXPECT_EQ(dir.names(), namesAfter());
    if (GetParam().targetExists) {
        EXPECT_EQ(readAll(target), "old contents");
    }

    ReplacingWriter writer(target, false);
    for (const char* piece : {"new ", "", "contents"}) writer.write(piece);
    if (GetParam().targetExists) {
        EXPECT_EQ(readAll(target), "old contents");
    }
    ASSERT_EQ(writer.finish(), "");
    EXPECT_EQ(readAll(target), "new contents");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"GAME.SNA"});
}

TEST(ReplacingWriter, AFailedPieceIsTheReasonAtTheEnd) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ReplacingWriter writer("/dev/full", false);
    writer.write("x");
    EXPECT_EQ(writer.finish(), std::strerror(ENOSPC));
}

// Hidden files beside the target: those a killed writer left (named as a writer names its
// file, and locked by nobody) go at the next write of that target; every other file stays.
TEST_P(ReplaceFile, LeftoversOfKilledWritersGo) {
    struct Beside {
        const char* name;
        bool goes;
    } const beside[] = {
        {".GAME.SNA.qelt-Ab12Cd", true},
        {".GAME.SNA.qelt-zzzzzz", true},
        {".GAME.SNA.qelt-Locked", false},  // held by a writer at work
        {".GAME.SNA.qelt-Ab12C", false},
        {".GAME.SNA.qelt-Ab12Cd7", false},
        {".GAME.SNA.qelt-Ab.2Cd", false},
        {".GAME.SNA.backup", false},
        {".GAME.SNA.Ab12Cd", false},
        {".OTHER.SNA.qelt-Ab12Cd", false},
        {"GAME.SNA.qelt-Ab12Cd", false},
    };
    std::vector<std::string> kept = namesAfter();
    for (const Beside& b : beside) {
        writeAll(dir.file(b.name), "a copy");
        if (!b.goes) kept.push_back(b.name);
    }
    ASSERT_EQ(::symlink("GAME.SNA", dir.file(".GAME.SNA.qelt-Link00").c_str()), 0);
    kept.push_back(".GAME.SNA.qelt-Link00");
    ASSERT_EQ(::mkdir(dir.file(".GAME.SNA.qelt-Folder").c_str(), 0755), 0);
    kept.push_back(".GAME.SNA.qelt-Folder");
    std::sort(kept.begin(), kept.end());
    const int held = ::open(dir.file(".GAME.SNA.qelt-Locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_EQ(writeFileReplacing(target, std::string_view("new contents")), "");
    ::close(held);
    if (!GetParam().targetExists) kept.push_back("GAME.SNA");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.names(), kept);
    EXPECT_EQ(readAll(target), "new contents");
    EXPECT_EQ(readAll(dir.file(".GAME.SNA.qelt-Locked")), "a copy");
}

// A writer at work holds the lock on its hidden file that keeps it from being taken for a
// leftover.
TEST(ReplacingWriter, ItsHiddenFileIsLocked) {
    ScratchDir dir;
    const std::string target = dir.file("GAME.SNA");
    writeAll(target, "old contents");
    ReplacingWriter writer(target);
    writer.write("new");
    // The file has no name yet where the file system allows that: it is locked all the same.
    bool sawLocked = false;
    const std::string fds = "/proc/self/fd";
    DIR* d = ::opendir(fds.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = ::readdir(d)) {
        char link[4096];
        const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        const std::string to(link, static_cast<std::size_t>(n));
        if (to.rfind(std::filesystem::canonical(dir.path()).string() + "/", 0) != 0) continue;
        const int fd = ::open((fds + "/" + e->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        sawLocked = sawLocked || ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
    }
    ::closedir(d);
    EXPECT_TRUE(sawLocked);
    EXPECT_EQ(writer.finish(), "");
    EXPECT_EQ(readAll(target), "new");
}

// In a folder that takes no new file, a writer given up, or one whose copy cannot be made,
// leaves the file as it was; with the copy made, the file is rewritten in place and the copy
// goes. Root passes permission checks: the writes run in a child that has given up root.
TEST(ReplacingWriter, InAReadOnlyFolder) {
    ScratchDir dir, tmp;
    const std::string target = dir.file("GAME.dsc");
    writeAll(target, "old contents, longer than the new");
    constexpr uid_t NOBODY = 65534;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(::chown(dir.path().c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(::chown(tmp.path().c_str(), NOBODY, NOBODY), 0);
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    auto asUser = [&](const std::string& tmpdir, auto write) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            if (::geteuid() == 0 && (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) ::_exit(3);
            const std::string reason = write();
            if (::write(ends[1], reason.data(), reason.size()) < 0) ::_exit(2);
            ::_exit(0);
        }
        ::close(ends[1]);
        std::string reason;
        char buffer[256];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, static_cast<std::size_t>(n));
        ::close(ends[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return reason;
    };
    const std::vector<std::string> names = {"GAME.dsc"};

    EXPECT_EQ(asUser(tmp.path(), [&] {
                  ReplacingWriter given(target);
                  given.write("half of it, and then some more than the old file had in it");
                  return std::string("given up");
              }),
              "given up");
    EXPECT_EQ(readAll(target), "old contents, longer than the new");
    EXPECT_EQ(tmp.names(), std::vector<std::string>{});

    EXPECT_EQ(asUser(dir.path(), [&] { return writeFileReplacing(target, std::string_view("new")); }),
              std::string("read-only folder, and no copy could be made: ") + std::strerror(EACCES));
    EXPECT_EQ(readAll(target), "old contents, longer than the new");

    EXPECT_EQ(asUser(tmp.path(), [&] { return writeFileReplacing(dir.file("NEW.dsc"), std::string_view("new")); }),
              std::strerror(EACCES));

    EXPECT_EQ(asUser(tmp.path(), [&] { return writeFileReplacing(target, std::string_view("new")); }), "");
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(tmp.names(), std::vector<std::string>{});
}

std::string caseName(const ::testing::TestParamInfo<Case>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Target, ReplaceFile, ::testing::Values(Case{"New", false}, Case{"Existing", true}),
                         caseName);

}  // namespace

// A FIFO with no writer, a device, a folder: refused at once, never waited on.
TEST(ReadRegularFile, OtherKindsOfFileAreRefusedWithoutWaiting) {
    ScratchDir dir;
    writeAll(dir.file("plain"), "text");
    ASSERT_EQ(::symlink("plain", dir.file("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        std::string path;
        std::string error;  // "" for a file that is read
    } cases[] = {
        {dir.file("plain"), ""},           {dir.file("link"), ""},
        {dir.file("fifo"), "not a regular file"}, {dir.file("folder"), "not a regular file"},
        {"/dev/null", "not a regular file"}, {dir.file("missing"), std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        std::string error;
        auto bytes = readRegularFile(c.path, &error);
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(bytes.has_value(), c.error.empty()) << c.path;
        if (bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "text");
        }
    }
}
