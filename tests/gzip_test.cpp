// The program's own gzip reader against zlib: what zlib writes in every way it can, the
// console fonts installed here, and damaged or oversized data.
#include "platform/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "files/files.h"
#include "fixtures/gzip_files.h"

namespace qelt {
namespace {

using Bytes = std::vector<std::uint8_t>;

using fx::gzipped;

// zlib's reading of a gzip file, for the oracle.
Bytes gunzippedByZlib(const Bytes& file) {
    z_stream zs{};
    // Adding 16 to MAX_WBITS makes zlib expect the gzip header and trailer, so the oracle also
    // checks the CRC and the length.
    EXPECT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
    // Z_FINISH is asked for in one call, so the whole result has to fit in this 1 MiB; a file that
    // expands to more would fail the Z_STREAM_END check below.
    Bytes out(1 << 20);
    zs.next_in = const_cast<Bytef*>(file.data());
    zs.avail_in = static_cast<uInt>(file.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

// The order matters: other tests take the text as samples()[3]. The fixed seed gives the same
// bytes on each call. The noise hardly compresses and, at 70000 bytes, needs more than one stored
// block at level 0, since a block holds at most 65535. The text is longer than deflate's 32K
// window, and the runs give long matches at distance 1.
std::vector<Bytes> samples() {
    std::mt19937 random(1);
    Bytes noise(70000), text, runs, mixed;
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "10 PRINT AT " + std::to_string(i % 22) + "," + std::to_string(i % 32) + ";\"HELLO\"\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    runs.assign(140000, 0x55);
    // Every seventh byte is random and the rest change once per 300 bytes, so literals and matches
    // alternate. The value wraps to 0 at i = 76800, where i / 300 reaches 256.
    for (int i = 0; i < 90000; ++i)
        mixed.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? random() : (i / 300) & 0xFF));
    return {{}, {0x42}, noise, text, runs, mixed};
}

TEST(GzipTest, ReadsWhatZlibWritesAtEveryLevelAndStrategy) {
    for (const Bytes& data : samples()) {
        for (int level : {0, 1, 6, 9}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED}) {
                const auto got = gunzip(gzipped(data, level, strategy), 1 << 20);
                // ASSERT rather than EXPECT, because the next line dereferences the result.
                ASSERT_TRUE(got) << data.size() << " bytes, level " << level << ", strategy " << strategy;
                EXPECT_EQ(*got, data) << data.size() << " bytes, level " << level << ", strategy " << strategy;
            }
        }
    }
}

TEST(GzipTest, ReadsTheInstalledConsoleFontsAsZlibDoes) {
    const std::filesystem::path folder = "/usr/share/consolefonts";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no " << folder;
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".gz") continue;
        const auto file = readFile(entry.path().string());
        ASSERT_TRUE(file) << entry.path();
        const auto got = gunzip(*file, 8 << 20);
        ASSERT_TRUE(got) << entry.path();
        EXPECT_EQ(*got, gunzippedByZlib(*file)) << entry.path();
        ++read;
    }
    // Without this, a folder that holds no .gz file would pass with nothing compared.
    EXPECT_GT(read, 0);
}

TEST(GzipTest, HeaderFieldsAreSkipped) {
    const Bytes data = samples()[3];
    Bytes plain = gzipped(data, 6);
    // The same member with an extra field, a name, a comment and a header CRC.
    Bytes full(plain.begin(), plain.begin() + 10);
    // The flag bits are 4 for the extra field, 8 for the name, 16 for the comment and 2 for the
    // header CRC. The fields must follow in that order.
    full[3] = 4 | 8 | 16 | 2;
    // The extra field opens with its length, 3, low byte first. The name and the comment each end
    // with a zero. These 12 bytes bring the header to 22.
    for (std::uint8_t b : Bytes{3, 0, 'a', 'b', 'c', 'F', 'O', 'N', 'T', 0, 'x', 0}) full.push_back(b);
    // The CRC covers the 22 bytes before it, so it is taken before its own two bytes are added.
    // The header stores the low 16 bits, low byte first.
    const std::uint32_t headerCrc = crc32(0, full.data(), static_cast<uInt>(full.size()));
    full.push_back(static_cast<std::uint8_t>(headerCrc));
    full.push_back(static_cast<std::uint8_t>(headerCrc >> 8));
    full.insert(full.end(), plain.begin() + 10, plain.end());
    // zlib has to accept the header built by hand first; otherwise a refusal by gunzip would prove
    // nothing.
    ASSERT_EQ(gunzippedByZlib(full), data);
    const auto got = gunzip(full, 1 << 20);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, data);
    Bytes wrongCrc = full;
    // Offset 22 is the low byte of the header CRC: 10 fixed bytes and 12 of fields come before it.
    wrongCrc[22] ^= 1;
    EXPECT_FALSE(gunzip(wrongCrc, 1 << 20)) << "the header's CRC";
    // What follows the member (another member, or junk) is left alone.
    full.insert(full.end(), {1, 2, 3});
    EXPECT_EQ(gunzip(full, 1 << 20), data);
}

TEST(GzipTest, RefusesDamagedCutAndOversizedData) {
    const Bytes data = samples()[3];
    const Bytes good = gzipped(data, 9);
    // The limit is inclusive: exactly data.size() bytes pass, and one less is refused.
    ASSERT_EQ(gunzip(good, data.size()), data);
    EXPECT_FALSE(gunzip(good, data.size() - 1)) << "over the limit";
    for (std::size_t cut = 0; cut < good.size(); cut += 97)
        EXPECT_FALSE(gunzip(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), 1 << 20)) << cut;
    EXPECT_FALSE(gunzip(Bytes(good.begin(), good.end() - 1), 1 << 20)) << "the length cut";

    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // Offsets 0, 2 and 3 are in the fixed header. Offset 10 is the first deflate byte, where 07h
    // means last block, type 3. The trailer holds the CRC and then the length, four bytes each.
    // The XOR makes sure that the value differs from the good one.
    const Case damaged[] = {
        {"not gzip", 0, 0x1E},
        {"not deflate", 2, 7},
        {"a reserved flag", 3, 0x20},
        {"a block type that does not exist", 10, 0x07},
        {"the CRC", good.size() - 8, static_cast<std::uint8_t>(good[good.size() - 8] ^ 1)},
        {"the length", good.size() - 4, static_cast<std::uint8_t>(good[good.size() - 4] ^ 1)},
    };
    for (const Case& c : damaged) {
        Bytes bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(gunzip(bad, 1 << 20)) << c.what;
    }
    // A stored block whose length and its complement disagree.
    Bytes stored = gzipped({1, 2, 3}, 0);
    // After the 10 header bytes come the block's own byte, its length at 11 and 12, and the
    // complement at 13 and 14.
    stored[13] ^= 1;
    EXPECT_FALSE(gunzip(stored, 1 << 20));
}

TEST(GzipTest, CrcIsZlibs) {
    for (const Bytes& data : samples())
        EXPECT_EQ(crc32Of(data), crc32(0, data.data(), static_cast<uInt>(data.size()))) << data.size();
}

}  // namespace
}  // namespace qelt
