// The .SNA and .Z80 readers over arbitrary bytes: every input is decoded in both formats.
// Beyond not crashing, a read must keep to its data: a refused or unreadable file leaves the
// image as it was and says why, a .SNA fills no more of the image than it holds, and a .Z80
// that was read, written again with its own headers, reads back as the same image.
#include <algorithm>
#include <array>
#include <cstring>

#include "snapshot/snapshot_io.h"

namespace {

constexpr std::size_t SNA_HEADER = 27;

// What the image holds before each read: 0-250 repeating, a pattern no offset of the file
// can be mistaken for.
const std::array<std::uint8_t, qelt::MEMORY_SIZE> BEFORE = [] {
    std::array<std::uint8_t, qelt::MEMORY_SIZE> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i % 251);
    return a;
}();

void decodeAs(std::span<const std::uint8_t> data, qelt::SnapshotFormat format) {
    static qelt::MemoryImage image;
    image.copyIn(0, BEFORE);
    const qelt::SnapshotReading r = qelt::decodeSnapshot(data, format, image);
    const auto& after = image.bytes();
    const qelt::SnapshotHeaders& h = r.headers;
    if (r.outcome != qelt::LoadOutcome::Loaded) {
        if (after != BEFORE || !h.z80Header.empty() || !h.z80ExtraHeader.empty() || r.error.empty())
            __builtin_trap();
        return;
    }
    if (h.stackPointer < 0 || h.stackPointer > 0xFFFF) __builtin_trap();
    if (format == qelt::SnapshotFormat::Sna) {
        // Only the bytes the file holds after its header are copied.
        const std::size_t size = data.size();
        const std::size_t filled = size > SNA_HEADER ? std::min(size - SNA_HEADER, qelt::MEMORY_SIZE) : 0;
        if (std::memcmp(after.data() + filled, BEFORE.data() + filled, qelt::MEMORY_SIZE - filled) != 0)
            __builtin_trap();
        return;
    }
    const std::size_t extra = h.z80ExtraHeader.size();
    if (h.z80Header.size() != 30 || (extra != 25 && extra != 56 && extra != 57)) __builtin_trap();
    const std::vector<std::uint8_t> again = qelt::encodeZ80(image, h.z80Header, h.z80ExtraHeader);
    static qelt::MemoryImage back;
    back.clear();
    if (qelt::decodeSnapshot(again, format, back).outcome != qelt::LoadOutcome::Loaded ||
        back.bytes() != after)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    decodeAs(bytes, qelt::SnapshotFormat::Sna);
    decodeAs(bytes, qelt::SnapshotFormat::Z80);
    return 0;
}
