/*
 * Recognises gzip data and inflates it in memory with the zlib functions that libZ() hands out.
 * gunzip gives zlib the whole input at once and gathers the output in pieces of 64K until the
 * stream ends, an error stops it or the limit is passed; only then does it decide between data and
 * a reason.
 */
#include "files/gzip.h"

#include "files/libz_library.h"

namespace qelt {

bool isGzip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> file, std::size_t limit,
                                                std::string* problem) {
    auto fail = [problem](std::string reason) -> std::optional<std::vector<std::uint8_t>> {
        if (problem) *problem = std::move(reason);
        return std::nullopt;
    };
    std::string why;
    const LibZ* z = libZ(&why);
    if (!z) return fail("gzip data cannot be unpacked: " + cannotLoad(LIBZ_FILE, LIBZ_PACKAGE, why));
    z_stream stream{};
    // 15 + 16: a window of 32K and a gzip header.
    if (z->startInflate(&stream, 15 + 16) != Z_OK)
        return fail("the gzip data cannot be read: zlib would not start");
    stream.next_in = const_cast<Bytef*>(file.data());
    stream.avail_in = static_cast<uInt>(file.size());
    std::vector<std::uint8_t> unpacked;
    std::vector<Bytef> piece(64 * 1024);
    int result = Z_OK;
    // The limit is tested between pieces, so the output passes it by at most one piece before the
    // loop stops.
    while (result == Z_OK && unpacked.size() <= limit) {
        stream.next_out = piece.data();
        stream.avail_out = static_cast<uInt>(piece.size());
        result = z->inflate(&stream, Z_NO_FLUSH);
        unpacked.insert(unpacked.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
    }
    z->inflateEnd(&stream);
    if (unpacked.size() > limit)
        return fail("the gzip data unpacks to more than " + std::to_string(limit >> 20) + " MB");
    // When the input runs out before the stream's end, inflate can make no progress and returns
    // Z_BUF_ERROR.
    if (result == Z_BUF_ERROR) return fail("the gzip data is cut short");
    if (result != Z_STREAM_END)
        return fail("the gzip data is damaged (zlib error " + std::to_string(result) + ")");
    return unpacked;
}

}  // namespace qelt
