/*
 * Both searches slide one offset through memory and keep the address where every snapshot has its
 * own term at that same offset. They share a bounds-checked comparison and a capped result list
 * that keeps the earliest finds. The file search overlaps its chunks so that no match is lost
 * between them, while the image search confines a term to one page.
 */
#include "snapshot/compare.h"

#include <algorithm>

#include "snapshot/snapshot_io.h"

namespace qelt {

namespace {

constexpr std::size_t CHUNK = 10000;
constexpr std::size_t PAGE = 16384;

template <typename Data>
bool matches(const Data& data, std::size_t at, const std::vector<std::uint8_t>& term, std::size_t limit) {
    // The limit is exclusive and tested first, so the comparison never reads past it.
    if (at + term.size() > limit) return false;
    return std::equal(term.begin(), term.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
}

void add(std::vector<std::int32_t>& found, std::size_t address) {
    if (found.size() < MAX_COMPARE_RESULTS) found.push_back(static_cast<std::int32_t>(address));
}

}  // namespace

std::vector<std::int32_t> compareSnaFiles(const std::vector<std::vector<std::uint8_t>>& files,
                                          const std::vector<std::vector<std::uint8_t>>& terms,
                                          const std::function<bool()>& stop) {
    std::vector<std::int32_t> found;
    if (files.empty() || files.size() != terms.size()) return found;
    const std::vector<std::uint8_t>& p1 = terms[0];
    const std::vector<std::uint8_t>& f1 = files[0];
    auto memoryEnd = [](const std::vector<std::uint8_t>& f) {
        return std::min(f.size(), SNA_HEADER_SIZE + MEMORY_SIZE);
    };
    const std::size_t end1 = memoryEnd(f1);
    // A first term longer than a chunk could never lie inside one, and stepping back by its
    // length less one would stop the scan moving on: such a term is read in chunks that hold
    // it, which still move on by 10000 bytes.
    const std::size_t chunkSize = p1.size() > CHUNK ? CHUNK + p1.size() - 1 : CHUNK;
    std::size_t off = 0;
    while (off <= 0xBFFF) {
        if (stop && stop()) break;
        const std::size_t begin = SNA_HEADER_SIZE + off;
        // A short file can end before this chunk; without the test the unsigned subtraction would
        // wrap.
        const std::size_t chunk = begin < end1 ? std::min(chunkSize, end1 - begin) : 0;
        for (std::size_t q = 0; q + p1.size() <= chunk; ++q) {
            if (!matches(f1, begin + q, p1, begin + chunk)) continue;
            bool ok = true;
            // The other terms are bounded by their own file's end, not by the chunk, so they may
            // run beyond it.
            for (std::size_t k = 1; k < files.size() && ok; ++k)
                ok = matches(files[k], SNA_HEADER_SIZE + off + q, terms[k], memoryEnd(files[k]));
            if (ok) add(found, MEMORY_START + off + q);
        }
        // With a 3-byte term the next chunk starts at 9998, not 10000: a match across the boundary
        // is found, and the two repeated bytes are too few to give one twice.
        if (chunk == chunkSize && p1.size() > 1) off -= p1.size() - 1;
        off += chunkSize;
    }
    return found;
}

std::vector<std::int32_t> compareImages(const std::vector<std::array<std::uint8_t, MEMORY_SIZE>>& images,
                                        const std::vector<std::vector<std::uint8_t>>& terms) {
    std::vector<std::int32_t> found;
    if (images.empty() || images.size() != terms.size()) return found;
    for (std::size_t base : {0x8000u, 0xC000u, 0x4000u}) {
        const std::size_t pageStart = base - MEMORY_START;
        for (std::size_t o = 0; o < PAGE; ++o) {
            bool ok = true;
            for (std::size_t k = 0; k < images.size() && ok; ++k)
                ok = matches(images[k], pageStart + o, terms[k], pageStart + PAGE);
            // Addresses follow page order, so once the cap is reached matches at 4000h are the
            // first to be lost.
            if (ok) add(found, base + o);
        }
    }
    return found;
}

}  // namespace qelt
