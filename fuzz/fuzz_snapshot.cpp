// The .SNA and .Z80 readers over arbitrary files: every input is loaded in both formats.
// Beyond not crashing, a load must keep to its data: a refused or unreadable file leaves the
// image and the state as they were, and a .SNA fills no more of the image than it holds.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "screens/app_state.h"
#include "fuzz/fuzz_common.h"
#include "snapshot/snapshot_io.h"

namespace {

constexpr std::size_t SNA_HEADER = 27;

// What the image holds before each load: 0-250 repeating, a pattern no offset of the file
// can be mistaken for.
const std::array<std::uint8_t, qelt::MEMORY_SIZE> BEFORE = [] {
    std::array<std::uint8_t, qelt::MEMORY_SIZE> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i % 251);
    return a;
}();

void loadAs(qelt::AppState& app, const std::string& path, const char* extension, std::size_t size) {
    app.memory.copyIn(0, BEFORE);
    app.snapshot = qelt::SnapshotState{};
    app.snapshot.snapshotFileName = path;
    app.snapshot.snapshotExtension = extension;
    app.snapshot.stackPointer = -1;
    app.snapshot.unsavedChanges = true;
    const qelt::LoadResult r = qelt::loadFromSnapshot(app);
    const qelt::SnapshotState& s = app.snapshot;
    const auto& after = app.memory.bytes();
    if (r.outcome != qelt::LoadOutcome::Loaded) {
        if (after != BEFORE || s.stackPointer != -1 || !s.unsavedChanges || !s.z80Header.empty())
            __builtin_trap();
        if (r.outcome == qelt::LoadOutcome::Failed && r.error.empty()) __builtin_trap();
        return;
    }
    if (s.stackPointer < 0 || s.stackPointer > 0xFFFF || s.unsavedChanges) __builtin_trap();
    if (extension[1] == 'S') {
        // Only the bytes the file holds after its header are copied.
        const std::size_t filled = size > SNA_HEADER ? std::min(size - SNA_HEADER, qelt::MEMORY_SIZE) : 0;
        if (std::memcmp(after.data() + filled, BEFORE.data() + filled, qelt::MEMORY_SIZE - filled) != 0)
            __builtin_trap();
    } else {
        const std::size_t extra = s.z80ExtraHeader.size();
        if (s.z80Header.size() != 30 || (extra != 25 && extra != 56 && extra != 57)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qelt::fuzz::Harness h;
    const std::string path = qelt::fuzz::writeInput(data, size, ".snap");
    loadAs(h.app, path, ".SNA", size);
    loadAs(h.app, path, ".Z80", size);
    std::remove(path.c_str());
    return 0;
}
