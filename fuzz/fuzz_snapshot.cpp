// The .SNA and .Z80 readers over arbitrary files; the first byte picks the format.
#include <cstdio>

#include "fuzz/fuzz_common.h"
#include "snapshot/snapshot_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    qelt::fuzz::Harness h;
    const bool z80 = data[0] & 1;
    std::string path = qelt::fuzz::writeInput(data + 1, size - 1, z80 ? ".Z80" : ".SNA");
    h.app.snapshot.snapshotFileName = path;
    h.app.snapshot.snapshotExtension = z80 ? ".Z80" : ".SNA";
    (void)qelt::loadFromSnapshot(h.app);
    std::remove(path.c_str());
    return 0;
}
