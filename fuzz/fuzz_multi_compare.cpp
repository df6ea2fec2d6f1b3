// The multi-compare over .SNA files of any length: it reads the files' bytes itself, in
// chunks, rather than through the snapshot reader (the .Z80 form goes through the reader,
// which fuzz_snapshot covers). The input gives two terms and two files:
//   byte 0: bit 0 and bit 1 give the lengths (1 or 2 bytes) of the terms of A and B
//   bytes 1-4: the term bytes; bytes 5-6: the length of A.SNA (little-endian, cut to what
//   is left); the rest: A.SNA, then B.SNA.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_common.h"
#include "platform/keys.h"
#include "screens/search.h"
#include "tables/text.h"

namespace {

void writeFile(const char* name, const std::uint8_t* data, std::size_t size) {
    if (FILE* f = std::fopen(name, "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// The screen lists the snapshots of the current folder: give this process one of its own,
// in memory where there is such a file system (two files are written at every run).
bool enterOwnFolder() {
    static char inMemory[] = "/dev/shm/qelt-fuzz-compare-XXXXXX";
    static char onDisk[] = "/tmp/qelt-fuzz-compare-XXXXXX";
    for (char* folder : {inMemory, onDisk}) {
        if (!::mkdtemp(folder) || ::chdir(folder) != 0) continue;
        static const char* made = folder;
        std::atexit([] {
            std::remove("A.SNA");
            std::remove("B.SNA");
            ::rmdir(made);
        });
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = enterOwnFolder();
    if (!ready || size < 7) return 0;
    const std::size_t lengthA = std::min<std::size_t>(data[5] | data[6] << 8, size - 7);
    writeFile("A.SNA", data + 7, lengthA);
    writeFile("B.SNA", data + 7 + lengthA, size - 7 - lengthA);

    qelt::fuzz::Harness h;
    h.app.snapshot.snapshotFileName = "A.SNA";
    auto term = [&](int first, bool two) {
        std::string t = qelt::hex2(data[first]);
        if (two) t += " " + qelt::hex2(data[first + 1]);
        return t;
    };
    h.backend.type(term(1, data[0] & 1));
    h.backend.push(qelt::key::DOWN);
    h.backend.type(term(3, data[0] & 2));
    h.backend.push(qelt::key::F10);
    try {
        qelt::multiCompareScreen(h.app);
    } catch (const qelt::ScriptEnded&) {
    }
    return 0;
}
