// The writer that every save goes through: the file is written in full before it takes the
// target's place, and a process killed while writing leaves neither a half-written target nor
// a temporary file behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::string caseName(const ::testing::TestParamInfo<Case>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Target, ReplaceFile, ::testing::Values(Case{"New", false}, Case{"Existing", true}),
                         caseName);

}  // namespace
