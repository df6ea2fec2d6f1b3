// bzip2 files unpacked through libbz2 (opened on first use): the packed snapshots and tapes
// of the import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qelt {

// Whether the bytes start as a bzip2 file does ("BZh").
bool isBzip2(std::span<const std::uint8_t> bytes);

// The data of the first stream of a bzip2 file; bytes after it are ignored. nullopt when the
// bytes are not bzip2 data, are damaged or cut short, or would unpack to more than `limit`
// bytes, or libbz2 cannot be opened, with the reason in `problem`.
std::optional<std::vector<std::uint8_t>> bunzip2(std::span<const std::uint8_t> file, std::size_t limit,
                                                 std::string* problem = nullptr);

}  // namespace qelt
