#include "platform/gzip.h"

#include <array>

namespace qelt {

namespace {

constexpr std::array<std::uint32_t, 256> CRC_TABLE = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// The bits of deflate data, least significant first within each byte.
class BitReader {
public:
    BitReader(std::span<const std::uint8_t> data, std::size_t pos) : data_(data), pos_(pos) {}

    // The next n bits (n <= 16), the first one read the lowest; false when the data ends.
    bool bits(int n, std::uint32_t& value) {
        while (count_ < n) {
            if (pos_ >= data_.size()) return false;
            buffer_ |= static_cast<std::uint32_t>(data_[pos_++]) << count_;
            count_ += 8;
        }
        value = buffer_ & ((1u << n) - 1);
        buffer_ >>= n;
        count_ -= n;
        return true;
    }

    // Drops what is left of the byte being read; fewer than 8 bits are ever held, all of it.
    void toByteBoundary() {
        buffer_ = 0;
        count_ = 0;
    }

    // After toByteBoundary(): the bytes that follow.
    std::size_t position() const { return pos_; }
    void skip(std::size_t n) { pos_ += n; }
    std::size_t remaining() const { return data_.size() - pos_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

constexpr int MAX_BITS = 15;
constexpr int LITERAL_CODES = 288;
constexpr int DISTANCE_CODES = 30;

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct Huffman {
    std::array<std::uint16_t, MAX_BITS + 1> count{};
    std::array<std::uint16_t, LITERAL_CODES> symbol{};
};

// The code of the given lengths (0: the symbol is not used); false when the lengths ask
// for more codes than there are, or leave patterns unused: zlib refuses such data too, except
// a code of no symbols or of one symbol of one bit (a block with a single distance), which it
// allows in the literal and distance codes. Reading an unused pattern fails.
bool build(Huffman& h, const std::uint8_t* lengths, int n, bool lengthCode) {
    h.count.fill(0);
    for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
    h.count[0] = 0;
    int left = 1, longest = 0;
    for (int len = 1; len <= MAX_BITS; ++len) {
        left = left * 2 - h.count[static_cast<std::size_t>(len)];
        if (left < 0) return false;
        if (h.count[static_cast<std::size_t>(len)]) longest = len;
    }
    if (left > 0 && longest > 0 && (lengthCode || longest != 1)) return false;
    std::array<std::uint16_t, MAX_BITS + 2> next{};
    for (int len = 1; len <= MAX_BITS; ++len)
        next[static_cast<std::size_t>(len + 1)] =
            static_cast<std::uint16_t>(next[static_cast<std::size_t>(len)] + h.count[static_cast<std::size_t>(len)]);
    for (int i = 0; i < n; ++i)
        if (lengths[i]) h.symbol[next[lengths[i]]++] = static_cast<std::uint16_t>(i);
    return true;
}

// The next symbol of the code, or -1 when the data ends or holds an unused pattern.
int decode(BitReader& in, const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= MAX_BITS; ++len) {
        std::uint32_t bit = 0;
        if (!in.bits(1, bit)) return -1;
        code |= static_cast<int>(bit);
        const int count = h.count[static_cast<std::size_t>(len)];
        if (code - first < count) return h.symbol[static_cast<std::size_t>(index + code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, DISTANCE_CODES> DISTANCE_BASE = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, DISTANCE_CODES> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,
                                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The symbols of one compressed block, up to its end code, appended to out.
bool inflateCodes(BitReader& in, const Huffman& literals, const Huffman& distances, std::vector<std::uint8_t>& out,
                  std::size_t limit) {
    for (;;) {
        const int symbol = decode(in, literals);
        if (symbol < 0) return false;
        if (symbol < 256) {
            if (out.size() >= limit) return false;
            out.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == 256) return true;
        const std::size_t l = static_cast<std::size_t>(symbol - 257);
        if (l >= LENGTH_BASE.size()) return false;
        std::uint32_t extra = 0;
        if (!in.bits(LENGTH_EXTRA[l], extra)) return false;
        const std::size_t length = LENGTH_BASE[l] + extra;
        const int d = decode(in, distances);
        if (d < 0 || d >= DISTANCE_CODES) return false;
        if (!in.bits(DISTANCE_EXTRA[static_cast<std::size_t>(d)], extra)) return false;
        const std::size_t distance = DISTANCE_BASE[static_cast<std::size_t>(d)] + extra;
        if (distance > out.size() || length > limit - out.size()) return false;
        // Byte by byte: the copy may overlap what it appends.
        for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
    }
}

bool storedBlock(BitReader& in, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                 std::size_t limit) {
    in.toByteBoundary();
    if (in.remaining() < 4) return false;
    const std::size_t at = in.position();
    const std::size_t length = data[at] | data[at + 1] << 8;
    const std::size_t check = data[at + 2] | data[at + 3] << 8;
    if ((length ^ 0xFFFF) != check) return false;
    in.skip(4);
    if (in.remaining() < length || length > limit - out.size()) return false;
    const auto from = data.begin() + static_cast<std::ptrdiff_t>(in.position());
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(length));
    in.skip(length);
    return true;
}

bool fixedBlock(BitReader& in, std::vector<std::uint8_t>& out, std::size_t limit) {
    static const std::array<Huffman, 2> codes = [] {
        std::array<std::uint8_t, LITERAL_CODES> lengths{};
        for (int i = 0; i < LITERAL_CODES; ++i) lengths[static_cast<std::size_t>(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        std::array<Huffman, 2> c;
        build(c[0], lengths.data(), LITERAL_CODES, false);
        // All 32 five-bit patterns; the last two are not distances, and fail when read.
        lengths.fill(5);
        build(c[1], lengths.data(), 32, false);
        return c;
    }();
    return inflateCodes(in, codes[0], codes[1], out, limit);
}

bool dynamicBlock(BitReader& in, std::vector<std::uint8_t>& out, std::size_t limit) {
    std::uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!in.bits(5, hlit) || !in.bits(5, hdist) || !in.bits(4, hclen)) return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286 || hdist > DISTANCE_CODES) return false;
    static constexpr std::array<std::uint8_t, 19> ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> codeLengths{};
    for (std::uint32_t i = 0; i < hclen; ++i) {
        std::uint32_t v = 0;
        if (!in.bits(3, v)) return false;
        codeLengths[ORDER[i]] = static_cast<std::uint8_t>(v);
    }
    Huffman lengthCode;
    if (!build(lengthCode, codeLengths.data(), 19, true)) return false;

    std::array<std::uint8_t, 286 + DISTANCE_CODES> lengths{};
    std::uint32_t n = 0;
    while (n < hlit + hdist) {
        const int symbol = decode(in, lengthCode);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[n++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        std::uint32_t repeat = 0;
        if (symbol == 16) {
            if (n == 0 || !in.bits(2, repeat)) return false;
            value = lengths[n - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!in.bits(3, repeat)) return false;
            repeat += 3;
        } else {
            if (!in.bits(7, repeat)) return false;
            repeat += 11;
        }
        if (n + repeat > hlit + hdist) return false;
        while (repeat--) lengths[n++] = value;
    }
    if (lengths[256] == 0) return false;  // a block needs its end code
    Huffman literals, distances;
    if (!build(literals, lengths.data(), static_cast<int>(hlit), false) ||
        !build(distances, lengths.data() + hlit, static_cast<int>(hdist), false))
        return false;
    return inflateCodes(in, literals, distances, out, limit);
}

std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
           static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// Where the deflate data of a gzip member begins, or 0 when the header is not one.
std::size_t afterHeader(std::span<const std::uint8_t> d) {
    constexpr std::uint8_t HEADER_CRC = 2, EXTRA = 4, NAME = 8, COMMENT = 16, RESERVED = 0xE0;
    if (d.size() < 10 || d[0] != 0x1F || d[1] != 0x8B || d[2] != 8 || (d[3] & RESERVED)) return 0;
    const std::uint8_t flags = d[3];
    std::size_t pos = 10;
    if (flags & EXTRA) {
        if (d.size() - pos < 2) return 0;
        const std::size_t length = d[pos] | d[pos + 1] << 8;
        pos += 2;
        if (d.size() - pos < length) return 0;
        pos += length;
    }
    for (std::uint8_t field : {NAME, COMMENT}) {
        if (!(flags & field)) continue;
        while (pos < d.size() && d[pos] != 0) ++pos;
        if (pos == d.size()) return 0;
        ++pos;
    }
    if (flags & HEADER_CRC) {
        // The low half of the CRC-32 of the header before it.
        if (d.size() - pos < 2 || static_cast<std::uint32_t>(d[pos] | d[pos + 1] << 8) != (crc32Of(d.first(pos)) & 0xFFFF)) return 0;
        pos += 2;
    }
    return pos;
}

}  // namespace

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> file, std::size_t limit) {
    const std::size_t start = afterHeader(file);
    if (start == 0) return std::nullopt;
    BitReader in(file, start);
    std::vector<std::uint8_t> out;
    for (bool last = false; !last;) {
        std::uint32_t header = 0;
        if (!in.bits(3, header)) return std::nullopt;
        last = header & 1;
        const std::uint32_t type = header >> 1;
        const bool ok = type == 0   ? storedBlock(in, file, out, limit)
                        : type == 1 ? fixedBlock(in, out, limit)
                        : type == 2 ? dynamicBlock(in, out, limit)
                                    : false;
        if (!ok) return std::nullopt;
    }
    in.toByteBoundary();
    if (in.remaining() < 8) return std::nullopt;
    const std::size_t trailer = in.position();
    if (le32(file, trailer) != crc32Of(out) || le32(file, trailer + 4) != static_cast<std::uint32_t>(out.size()))
        return std::nullopt;
    return out;
}

}  // namespace qelt
