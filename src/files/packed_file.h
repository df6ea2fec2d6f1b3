// Files packed in gzip, bzip2 or zip, as many times over as they are, unpacked to what they
// hold: the import gives its readers only what is inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qelt {

// The most a packed file may unpack to (at any of its layers), far more than any snapshot
// or tape.
inline constexpr std::size_t LARGEST_UNPACKED = 16u << 20;
// The most layers a file may be packed in.
inline constexpr int MOST_PACKED_LAYERS = 8;

struct UnpackedFile {
    std::vector<std::uint8_t> bytes;
    // The name of what is inside: "game.z80.gz" -> "game.z80", a zip file's member by its own
    // name, without its folders. A file that is not packed keeps its name.
    std::string name;
    int layers = 0;     // how many were unpacked
    std::string error;  // why the file cannot be unpacked; "" when it was (or is not packed)
};

// The file unpacked, layer by layer, while it is packed: a layer is gzip, bzip2 or zip by its
// first bytes, or by its name's extension (.gz, .bz2, .zip in any case) whatever its first
// bytes, so that a file named so is never taken for what it is not. Of a zip file the first
// member whose name `wanted` takes is unpacked. Refused with a reason: an empty file, a
// layer that is damaged or cut short or unpacks to more than LARGEST_UNPACKED bytes (a zip
// member whose directory says so before it is unpacked), a layer that holds nothing, and
// more than MOST_PACKED_LAYERS layers.
UnpackedFile unpackLayers(std::span<const std::uint8_t> data, const std::string& name,
                          const std::function<bool(const std::string&)>& wanted);

// Whether unpackLayers takes a file of these bytes and this name for packed (and unpacks a
// layer of it); when not, what it gives is the file as it is.
bool packedLayer(std::span<const std::uint8_t> data, const std::string& name);

}  // namespace qelt
