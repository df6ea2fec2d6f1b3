// The multi-compare's search: the addresses at which several snapshots each hold their own
// term of bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "snapshot/memory.h"

namespace qelt {

// The most addresses one comparison gives; the scan goes on past them but keeps no more.
inline constexpr std::size_t MAX_COMPARE_RESULTS = 100;

// .SNA files as their bytes: the addresses, in increasing order, at which every file holds
// its term (terms[k] for files[k]) in the memory after its 27-byte header. Only the bytes a
// file holds count, and at most 48 KiB of them (a 128K file is read as far as 48K reaches).
// The first file is read in chunks of 10,000 bytes; `stop` is asked before each, and true
// ends the scan with what it has found.
std::vector<std::int32_t> compareSnaFiles(const std::vector<std::vector<std::uint8_t>>& files,
                                          const std::vector<std::vector<std::uint8_t>>& terms,
                                          const std::function<bool()>& stop);

// Memory images (of .Z80 files): the addresses at which every image holds its term wholly
// inside one 16K page, the pages taken in the order 8000h, C000h, 4000h.
std::vector<std::int32_t> compareImages(const std::vector<std::array<std::uint8_t, MEMORY_SIZE>>& images,
                                        const std::vector<std::vector<std::uint8_t>>& terms);

}  // namespace qelt
