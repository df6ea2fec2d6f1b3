// Zip files: one member unpacked (stored or deflated, through zlib), bounded before it is
// unpacked by the size the zip file's directory gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qelt {

// Whether the bytes start as a zip file does ("PK", 3, 4), or as an empty one ("PK", 5, 6).
bool isZip(std::span<const std::uint8_t> bytes);

struct ZipMember {
    std::string name;  // as the directory gives it, folders included
    std::vector<std::uint8_t> bytes;
};

// The first member, in the order of the zip file's directory, that is not a folder and whose
// name `wanted` takes, unpacked and checked against its CRC-32 and size. nullopt with the
// reason in `problem` when the file is damaged or cut short, when no member is wanted, or
// when the member wanted is encrypted, packed in a way other than stored or deflated, or is
// said or found to unpack to more than `limit` bytes (said: refused before it is unpacked).
std::optional<ZipMember> unzipMember(std::span<const std::uint8_t> file, std::size_t limit,
                                     const std::function<bool(const std::string&)>& wanted,
                                     std::string* problem = nullptr);

}  // namespace qelt
