// The console-font gzip reader over arbitrary bytes, against zlib: whatever zlib reads as one
// whole gzip member within the limit, the reader reads the same, and whatever it reads, zlib
// reads too.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t LIMIT = 1 << 18;
    const auto ours = qelt::gunzip(std::span(data, size), LIMIT);

    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) __builtin_trap();
    static std::vector<std::uint8_t> out(LIMIT + 1);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    const std::size_t produced = zs.total_out;
    inflateEnd(&zs);
    const bool zlibRead = rc == Z_STREAM_END && produced <= LIMIT;

    if (zlibRead != ours.has_value()) __builtin_trap();
    if (ours && (ours->size() != produced || !std::equal(ours->begin(), ours->end(), out.begin())))
        __builtin_trap();
    return 0;
}
