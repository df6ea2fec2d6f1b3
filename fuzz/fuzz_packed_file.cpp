// Packed files (gzip, bzip2, zip, in layers) over arbitrary bytes. The last byte of the input
// picks the file's name (a packed name makes a layer of its own whatever the bytes) and which
// zip members are wanted; the rest is the file. An unpacking either gives what is inside,
// never empty and never over the bound, or says why not and gives nothing.
#include <array>
#include <span>
#include <string>

#include "files/packed_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::array<const char*, 8> NAMES = {"f.gz",     "f.bz2",        "f.zip", "f.szx",
                                                     "F.SZX.GZ", "f.z80.bz2.gz", "f",     "f.ZIP"};
    const std::uint8_t pick = data[size - 1];
    const std::span<const std::uint8_t> file(data, size - 1);
    const bool everything = (pick & 8) != 0;
    const qelt::UnpackedFile u =
        qelt::unpackLayers(file, NAMES[pick & 7], [everything](const std::string& name) {
            return everything || name.ends_with(".szx") || name.ends_with(".gz");
        });
    if (u.layers < 0 || u.layers > qelt::MOST_PACKED_LAYERS || u.bytes.size() > qelt::LARGEST_UNPACKED)
        __builtin_trap();
    if (!u.error.empty()) {
        if (!u.bytes.empty()) __builtin_trap();
        return 0;
    }
    if (u.bytes.empty()) __builtin_trap();
    // What is not packed comes back as it is.
    if (u.layers == 0 &&
        (u.bytes.size() != file.size() || !std::equal(file.begin(), file.end(), u.bytes.begin())))
        __builtin_trap();
    return 0;
}
