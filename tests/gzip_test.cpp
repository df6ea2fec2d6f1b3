// gzip files through zlib: what the fonts and the import take, and the damaged, cut or
// oversized data they refuse.
#include "files/gzip.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/gzip_files.h"

namespace qelt {
namespace {

using Bytes = std::vector<std::uint8_t>;

using fx::gzipped;

// Comes to about 75 KB, well under the 1 << 20 limit the tests pass, so a refusal under that limit
// is not about this text's size.
Bytes text() {
    Bytes out;
    for (int i = 0; i < 3000; ++i) {
        const std::string line =
            "10 PRINT AT " + std::to_string(i % 22) + "," + std::to_string(i % 32) + ";\"HELLO\"\n";
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

TEST(GzipTest, RefusesDamagedCutAndOversizedData) {
    const Bytes data = text();
    const Bytes good = gzipped(data, 9);
    ASSERT_EQ(gunzip(good, data.size()), data);
    // The limit is inclusive: exactly data.size() bytes pass above, and one byte less refuses the
    // same file.
    EXPECT_FALSE(gunzip(good, data.size() - 1)) << "over the limit";
    for (std::size_t cut = 0; cut < good.size(); cut += 97)
        EXPECT_FALSE(gunzip(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), 1 << 20))
            << cut;
    EXPECT_FALSE(gunzip(Bytes(good.begin(), good.end() - 1), 1 << 20)) << "the length cut";

    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // A gzip header without optional fields takes 10 bytes, so the deflate data begins at 10,
    // where 0x07 selects block type 3. The last 8 bytes hold the CRC, then the length; ^ 1
    // guarantees a changed byte.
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
    // Level 0 stores the bytes as they are: block header at 10, length 03 00 at 11, complement FC
    // FF at 13. The flip turns FC into FD.
    stored[13] ^= 1;
    EXPECT_FALSE(gunzip(stored, 1 << 20));
}

TEST(GzipTest, SaysWhyItRefuses) {
    const Bytes data = text();
    const Bytes good = gzipped(data, 9);
    std::string problem;
    EXPECT_EQ(gunzip(good, 1 << 20, &problem), data);
    // Nine bytes take away the 8-byte trailer and the last byte of the deflate data.
    EXPECT_FALSE(gunzip(Bytes(good.begin(), good.end() - 9), 1 << 20, &problem));
    EXPECT_EQ(problem, "the gzip data is cut short");
    // The message gives the limit in whole megabytes, so 1 byte reads as 0.
    EXPECT_FALSE(gunzip(good, 1, &problem));
    EXPECT_EQ(problem, "the gzip data unpacks to more than 0 MB");
    Bytes bad = good;
    bad[3] = 0x20;
    EXPECT_FALSE(gunzip(bad, 1 << 20, &problem));
    EXPECT_EQ(problem, "the gzip data is damaged (zlib error -3)");
    EXPECT_TRUE(isGzip(good));
    EXPECT_FALSE(isGzip(data));
}

}  // namespace
}  // namespace qelt
