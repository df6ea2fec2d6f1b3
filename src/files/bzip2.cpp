/*
 * Unpacks a bzip2 stream in memory, a piece at a time, through a libbz2 found at run time. The
 * loop in bunzip2 only gathers output; why it ended is worked out afterwards from the size reached
 * and the last result code.
 */
#include "files/bzip2.h"

#include "files/libbz2_library.h"

namespace qelt {

bool isBzip2(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h';
}

std::optional<std::vector<std::uint8_t>> bunzip2(std::span<const std::uint8_t> file, std::size_t limit,
                                                 std::string* problem) {
    auto fail = [problem](std::string reason) -> std::optional<std::vector<std::uint8_t>> {
        if (problem) *problem = std::move(reason);
        return std::nullopt;
    };
    std::string why;
    const LibBz2* lib = libBz2(&why);
    if (!lib) return fail("a bzip2 file cannot be unpacked: " + cannotLoad(LIBBZ2_FILE, LIBBZ2_PACKAGE, why));
    // Zeroed, because null allocator fields tell libbz2 to use malloc and free.
    bz_stream stream{};
    if (lib->BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return fail("the bzip2 data cannot be read: libbz2 would not start");
    // libbz2 declares its input pointer without const but only reads through it.
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(file.data()));
    stream.avail_in = static_cast<unsigned>(file.size());
    std::vector<std::uint8_t> unpacked;
    std::vector<char> piece(64 * 1024);
    int result = BZ_OK;
    // Each round either takes input or gives output: a stream that needs more than the file
    // holds stops with all of it taken and nothing given.
    while (result == BZ_OK && unpacked.size() <= limit) {
        stream.next_out = piece.data();
        stream.avail_out = static_cast<unsigned>(piece.size());
        const unsigned inBefore = stream.avail_in;
        result = lib->BZ2_bzDecompress(&stream);
        const std::size_t given = piece.size() - stream.avail_out;
        unpacked.insert(unpacked.end(), piece.data(), piece.data() + given);
        if (result == BZ_OK && given == 0 && stream.avail_in == inBefore) break;
    }
    // Released before the checks, so that no return below leaks the decoder's memory.
    lib->BZ2_bzDecompressEnd(&stream);
    if (unpacked.size() > limit)
        return fail("the bzip2 data unpacks to more than " + std::to_string(limit >> 20) + " MB");
    // The size check has returned already, so BZ_OK here means that the loop stopped for want of
    // input.
    if (result == BZ_OK) return fail("the bzip2 data is cut short");
    if (result == BZ_DATA_ERROR_MAGIC) return fail("the bzip2 data does not start as bzip2 data does");
    if (result != BZ_STREAM_END)
        return fail("the bzip2 data is damaged (libbz2 error " + std::to_string(result) + ")");
    return unpacked;
}

}  // namespace qelt
