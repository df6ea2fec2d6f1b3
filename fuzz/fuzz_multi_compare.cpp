// The multi-compare's scan of .SNA files of any length, on their bytes. The input gives two
// terms and two files:
//   byte 0: bit 0 and bit 1 give the lengths (1 or 2 bytes) of the terms of A and B; bit 2
//   makes the term of A 10,001 bytes long (longer than a chunk of the scan)
//   bytes 1-4: the term bytes; bytes 5-6: the length of A (little-endian, cut to what is
//   left); the rest: A, then B.
// Beyond not crashing, every address found must hold both terms inside both files' memory,
// and the addresses must rise strictly.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "snapshot/compare.h"

namespace {

constexpr std::size_t SNA_HEADER = 27;

bool holds(const std::vector<std::uint8_t>& file, std::int32_t address,
           const std::vector<std::uint8_t>& term) {
    const std::size_t at = SNA_HEADER + static_cast<std::size_t>(address - qelt::MEMORY_START);
    const std::size_t end = std::min(file.size(), SNA_HEADER + qelt::MEMORY_SIZE);
    return at + term.size() <= end &&
           std::equal(term.begin(), term.end(), file.begin() + static_cast<long>(at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return 0;
    const std::size_t lengthA = std::min<std::size_t>(data[5] | data[6] << 8, size - 7);
    const std::vector<std::vector<std::uint8_t>> files = {
        std::vector<std::uint8_t>(data + 7, data + 7 + lengthA),
        std::vector<std::uint8_t>(data + 7 + lengthA, data + size)};
    std::vector<std::uint8_t> termA(data + 1, data + ((data[0] & 1) ? 3 : 2));
    if (data[0] & 4) termA.resize(10001, termA[0]);
    const std::vector<std::uint8_t> termB(data + 3, data + ((data[0] & 2) ? 5 : 4));
    const std::vector<std::vector<std::uint8_t>> terms = {termA, termB};
    const std::vector<std::int32_t> found = qelt::compareSnaFiles(files, terms, [] { return false; });
    if (found.size() > qelt::MAX_COMPARE_RESULTS ||
        std::adjacent_find(found.begin(), found.end(), [](auto x, auto y) { return x >= y; }) != found.end())
        __builtin_trap();
    for (std::int32_t a : found)
        if (a < qelt::MEMORY_START || !holds(files[0], a, termA) || !holds(files[1], a, termB))
            __builtin_trap();
    return 0;
}
