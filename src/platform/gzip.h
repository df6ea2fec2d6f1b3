// Reading gzip files (the console fonts are kept so) without a library: the program is
// linked statically, and opening zlib would bring a second, shared C library into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qelt {

// The data of the first member of a gzip file, inflated and checked against the member's
// CRC-32 and length; bytes after the member are ignored. nullopt when the bytes are not
// gzip data, are damaged or cut short, or would inflate to more than `limit` bytes.
std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> file, std::size_t limit);

// The CRC-32 of gzip and PNG files (polynomial EDB88320h).
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);

}  // namespace qelt
