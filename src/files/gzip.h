// gzip files unpacked through zlib: the console fonts and the packed snapshots of the import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qelt {

// Whether the bytes start as a gzip file does (1Fh 8Bh).
bool isGzip(std::span<const std::uint8_t> bytes);

// The data of the first member of a gzip file, inflated and checked against the member's
// CRC-32 and length; bytes after the member are ignored. nullopt when the bytes are
// damaged or cut short or would inflate to more than `limit` bytes, with the reason in
// `problem`: "the gzip data is cut short", "... is damaged (zlib error N)", "... unpacks to
// more than N MB".
std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> file, std::size_t limit,
                                                std::string* problem = nullptr);

}  // namespace qelt
