// Packed files unpacked layer by layer (gzip, bzip2, zip), what each refuses and why, and the
// import of such files: the tiny files that made libspectrum wait for ever, a zip file whose
// directory claims gigabytes, a member that unpacks to more than it says.
#include "files/packed_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/import_command.h"
#include "files/zip.h"
#include "fixtures/builders.h"
#include "fixtures/gzip_files.h"
#include "fixtures/packed_files.h"
#include "report_support.h"
#include "snapshot/import.h"

using namespace qelt;
using fx::Bytes;
using qelt::testing_support::ScratchDir;

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool any(const std::string&) { return true; }

UnpackedFile unpack(const Bytes& data, const std::string& name) { return unpackLayers(data, name, any); }

// A file of `n` bytes that packs well, and whose bytes all differ in a way a reader would miss.
Bytes sample(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    return b;
}

TEST(PackedFile, LayersAreUnpackedAndNamedAsWhatIsInside) {
    const Bytes inner = sample(70000);
    struct Case {
        const char* what;
        Bytes file;
        std::string name, innerName;
        int layers;
    } cases[] = {
        {"not packed", inner, "game.szx", "game.szx", 0},
        {"gzip", fx::gzipped(inner), "game.szx.gz", "game.szx", 1},
        {"gzip named in capitals", fx::gzipped(inner), "GAME.SZX.GZ", "GAME.SZX", 1},
        {"gzip not named so", fx::gzipped(inner), "game.szx", "game.szx", 1},
        {"bzip2", fx::bzip2ed(inner), "game.szx.bz2", "game.szx", 1},
        {"zip, stored", fx::zipped({{.name = "game.szx", .bytes = inner, .deflated = false}}), "g.zip",
         "game.szx", 1},
        {"zip, deflated, in a folder",
         fx::zipped({{.name = "games/", .bytes = {}}, {.name = "games/game.szx", .bytes = inner}}), "g.zip",
         "game.szx", 1},
        {"zip of gzip of bzip2",
         fx::zipped({{.name = "game.szx.bz2.gz", .bytes = fx::gzipped(fx::bzip2ed(inner))}}), "all.ZIP",
         "game.szx", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UnpackedFile u = unpack(c.file, c.name);
        EXPECT_EQ(u.error, "");
        EXPECT_EQ(u.bytes, inner);
        EXPECT_EQ(u.name, c.innerName);
        EXPECT_EQ(u.layers, c.layers);
    }
}

// What each layer refuses: never the packed bytes handed on as if they were what is inside.
TEST(PackedFile, RefusedWithTheReason) {
    const Bytes inner = sample(5000);
    const Bytes bz = fx::bzip2ed(inner), gz = fx::gzipped(inner);
    Bytes nine = inner;
    for (int i = 0; i < 9; ++i) nine = fx::gzipped(nine);
    struct Case {
        const char* what;
        Bytes file;
        std::string name, error;
    } cases[] = {
        {"empty", {}, "e.bz2", "the file is empty"},
        {"an empty .sp", {}, "e.sp", "the file is empty"},
        {"one byte of bzip2", text("B"), "e.bz2", "the bzip2 data is cut short"},
        {"two bytes of bzip2", text("BZ"), "e.bz2", "the bzip2 data is cut short"},
        {"bzip2 header alone inside gzip", fx::gzipped(text("BZh")), "d.szx.gz",
         "the bzip2 data is cut short"},
        {"bzip2 cut short", Bytes(bz.begin(), bz.end() - 1), "g.bz2", "the bzip2 data is cut short"},
        {"named bzip2, is not", text("not bzip2 at all"), "g.szx.bz2",
         "the bzip2 data does not start as bzip2 data does"},
        {"gzip cut short", Bytes(gz.begin(), gz.begin() + 20), "g.gz", "the gzip data is cut short"},
        {"named gzip, is not", text("not gzip"), "g.gz", "the gzip data is damaged (zlib error -3)"},
        {"gzip of nothing", fx::gzipped({}), "g.szx.gz", "the gzip data holds nothing"},
        {"packed nine times", nine, "g.szx", "it is packed more than 8 times over"},
        {"named zip, is not", text("not a zip file, but long enough to be one"), "g.zip",
         "the zip file is cut short or damaged: it has no directory"},
        {"zip cut short", Bytes(20, 'P'), "g.zip", "the zip file is cut short"},
        {"zip of nothing", fx::zipped({}), "g.zip", "the zip file holds nothing that can be read here"},
        {"zip of a folder alone", fx::zipped({{.name = "games/", .bytes = {}}}), "g.zip",
         "the zip file holds nothing that can be read here"},
        {"zip, encrypted", fx::zipped({{.name = "a.szx", .bytes = inner, .flags = 1}}), "g.zip",
         "the zip file's a.szx is encrypted"},
        {"zip, another method", fx::zipped({{.name = "a.szx", .bytes = inner, .method = 12}}), "g.zip",
         "the zip file's a.szx is packed in a way that is not read (method 12)"},
        {"zip, says 4 GB", fx::zipped({{.name = "a.szx", .bytes = inner, .sizeSaid = 0xFFFFFFF0u}}), "g.zip",
         "the zip file's a.szx unpacks to more than 16 MB"},
        {"zip, says more than deflate can give",
         fx::zipped({{.name = "a.szx", .bytes = Bytes(100, 0), .sizeSaid = 16u << 20}}), "g.zip",
         "the zip file is damaged: a.szx cannot unpack to the size its directory says"},
        {"zip, says less than it holds", fx::zipped({{.name = "a.szx", .bytes = inner, .sizeSaid = 4999}}),
         "g.zip", "the zip file's a.szx is damaged or not of the size its directory says"},
        {"zip, stored, two sizes",
         fx::zipped({{.name = "a.szx", .bytes = inner, .deflated = false, .sizeSaid = 4000}}), "g.zip",
         "the zip file is damaged: a.szx cannot unpack to the size its directory says"},
        {"zip, wrong CRC", fx::zipped({{.name = "a.szx", .bytes = inner, .crcSaid = 1}}), "g.zip",
         "the zip file's a.szx is damaged (its CRC-32 differs)"},
        {"zip of an empty member", fx::zipped({{.name = "a.szx", .bytes = {}}}), "g.zip",
         "the zip data holds nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UnpackedFile u = unpack(c.file, c.name);
        EXPECT_EQ(u.error, c.error);
        EXPECT_TRUE(u.bytes.empty());
    }
    // A zip file cut anywhere: refused, whatever is left of it.
    const Bytes zip = fx::zipped({{.name = "a.szx", .bytes = inner}});
    for (std::size_t n = 1; n < zip.size(); n += 7) {
        SCOPED_TRACE(n);
        EXPECT_NE(unpack(Bytes(zip.begin(), zip.begin() + static_cast<long>(n)), "g.zip").error, "");
    }
}

// A bomb: 64 MB of zeros in a zip file of some 64 KB, its directory telling the truth or
// saying 1 MB. Refused before it is unpacked, or as soon as it holds more than it said.
TEST(PackedFile, ZipBombsAreBoundedBeforeTheyAreUnpacked) {
    const Bytes zeros(64u << 20, 0);
    const Bytes honest = fx::zipped({{.name = "a.szx", .bytes = zeros}});
    const Bytes lying = fx::zipped({{.name = "a.szx", .bytes = zeros, .sizeSaid = 1u << 20}});
    ASSERT_LT(honest.size(), 100000u);
    EXPECT_EQ(unpack(honest, "bomb.zip").error, "the zip file's a.szx unpacks to more than 16 MB");
    EXPECT_EQ(unpack(lying, "bomb.zip").error,
              "the zip file's a.szx is damaged or not of the size its directory says");
    // Of several members the first wanted is taken.
    const Bytes two = fx::zipped(
        {{.name = "README.TXT", .bytes = text("read me")}, {.name = "a.szx", .bytes = sample(10)}});
    const UnpackedFile u =
        unpackLayers(two, "two.zip", [](const std::string& n) { return n.ends_with(".szx"); });
    EXPECT_EQ(u.name, "a.szx");
    EXPECT_EQ(u.bytes, sample(10));
}

// A zip file made by Info-ZIP's zip, the tool a user makes them with.
TEST(PackedFile, ZipFilesOfTheZipTool) {
    if (std::system("command -v zip > /dev/null") != 0) GTEST_SKIP() << "zip not installed";
    ScratchDir dir;
    const Bytes inner = sample(49179);
    fx::writeBytes(dir.file("GAME.SNA"), inner);
    fx::writeBytes(dir.file("README"), text("a readme\n"));
    const std::string command =
        "cd '" + dir.path() + "' && zip -q -9 game.zip README GAME.SNA && zip -q -0 stored.zip GAME.SNA";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"game.zip", "stored.zip"}) {
        SCOPED_TRACE(name);
        auto file = testing_support::readAll(dir.file(name));
        const UnpackedFile u = unpackLayers(Bytes(file.begin(), file.end()), name,
                                            [](const std::string& n) { return n != "README"; });
        EXPECT_EQ(u.error, "");
        EXPECT_EQ(u.name, "GAME.SNA");
        EXPECT_EQ(u.bytes, inner);
    }
}

// Runs `work` in a child, which must end within `seconds` under a limit of `memory` bytes of
// address space; the child's exit status, or -1 when it ran out the time or died.
int boundedChild(int seconds, rlim_t memory, const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limit{memory, memory};
        ::setrlimit(RLIMIT_AS, &limit);
        ::alarm(static_cast<unsigned>(seconds));
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The files that made the import run for ever, and the zip file whose directory claimed 4 GB:
// every tool that takes --import refuses them at once and says why.
TEST(PackedImport, TinyAndClaimingFilesAreRefusedAtOnce) {
    ScratchDir dir;
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"e.bz2", {}, "the file is empty"},
        {"b.bz2", text("B"), "the bzip2 data is cut short"},
        {"bz.bz2", text("BZ"), "the bzip2 data is cut short"},
        {"d.szx.gz", fx::gzipped(text("BZh")), "the bzip2 data is cut short"},
        {"e.sp", {}, "the file is empty"},
        {"claims.zip", fx::zipped({{.name = "game.z80", .bytes = sample(1600), .sizeSaid = 0xFFFFFF00u}}),
         "the zip file's game.z80 unpacks to more than 16 MB"},
    };
    // Far too little address space for 4 GB; the sanitizers reserve terabytes of their own,
    // and are given room for them.
#if defined(__SANITIZE_ADDRESS__)
    const rlim_t memory = rlim_t{1} << 40;
#else
    const rlim_t memory = rlim_t{1} << 30;
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        fx::writeBytes(path, c.file);
        EXPECT_EQ(importSnapshotFile(path).error, c.error);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--import", path, "-o", dir.file("out.z80")},
              std::vector<std::string>{"--list", "sysvars", "--import", path},
              std::vector<std::string>{"--report", "--import", path, "-o", dir.file("out.dis")}}) {
            const int status = boundedChild(10, memory, [&] {
                StringOutput out, err;
                const int s = args[0] == "--import"
                                  ? runImportCommand(parseCommandLine(args), out, err).status
                                  : runBatch(args, out, err);
                return err.str().find(c.error) != std::string::npos ? s : 100;
            });
            EXPECT_EQ(status, 1) << args[0];
        }
    }
    EXPECT_EQ(dir.names(),
              std::vector<std::string>({"b.bz2", "bz.bz2", "claims.zip", "d.szx.gz", "e.bz2", "e.sp"}));
}

// A snapshot in a zip file with a readme: imported as the snapshot itself is.
TEST(PackedImport, ZipOfASnapshotImportsAsTheSnapshot) {
    fx::Memory48 mem{};
    for (int a = 0x4000; a < 0x10000; ++a) fx::poke(mem, a, static_cast<std::uint8_t>(a * 3));
    const Bytes sna = fx::makeSna(mem);
    const ImportResult direct = importSnapshot(sna, "game.sna");
    ASSERT_TRUE(direct.snapshot) << direct.error;
    const Bytes zip = fx::zipped({{.name = "README.TXT", .bytes = text("read me")},
                                  {.name = "GAMES/GAME.SNA", .bytes = sna},
                                  {.name = "OTHER.SNA", .bytes = Bytes(10, 0)}});
    const ImportResult packed = importSnapshot(zip, "game.zip");
    ASSERT_TRUE(packed.snapshot) << packed.error;
    EXPECT_EQ(packed.snapshot->memory.bytes(), direct.snapshot->memory.bytes());
    EXPECT_EQ(
        importSnapshot(fx::zipped({{.name = "README.TXT", .bytes = text("read me")}}), "game.zip").error,
        "the zip file holds nothing that can be read here");
}

}  // namespace
