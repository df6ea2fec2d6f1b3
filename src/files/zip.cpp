/*
 * Reads one member out of a zip file held in memory. unzipMember finds the directory from the
 * file's end, walks its entries to the first one the caller wants, follows that entry to the local
 * header and the data behind it, and copies or inflates the data. Sizes, method and CRC-32 come
 * from the directory, and each offset is checked against the file before it is read through, since
 * word16 and word32 check nothing themselves.
 */
#include "files/zip.h"

#include <algorithm>

#include "files/libz_library.h"

namespace qelt {

namespace {

constexpr std::uint32_t LOCAL_HEADER = 0x04034B50;
constexpr std::uint32_t DIRECTORY_ENTRY = 0x02014B50;
constexpr std::uint32_t DIRECTORY_END = 0x06054B50;
// The fixed parts of the three records; names, extra fields and comments of varying length follow
// them.
constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::size_t DIRECTORY_ENTRY_SIZE = 46;
constexpr std::size_t DIRECTORY_END_SIZE = 22;
// The comment's length is a 16-bit field, which bounds how far back the directory's end can lie.
constexpr std::size_t LONGEST_COMMENT = 0xFFFF;
constexpr int STORED = 0;
constexpr int DEFLATED = 8;

// Little-endian numbers at `pos` of bytes known to be there.
std::uint32_t word16(std::span<const std::uint8_t> b, std::size_t pos) { return b[pos] | b[pos + 1] << 8; }
// The bytes 50h 4Bh 03h 04h give 0x04034B50, the local header's signature. The upper half is
// shifted as an unsigned number, so a top bit that is set does no harm.
std::uint32_t word32(std::span<const std::uint8_t> b, std::size_t pos) {
    return word16(b, pos) | word16(b, pos + 2) << 16;
}

// Deflate data cannot unpack to more than about 1,032 times its size: a directory that says
// more is wrong, and is refused before any room is made for it.
constexpr std::size_t LARGEST_DEFLATE_RATIO = 1032;

// The member's data inflated into exactly `size` bytes; false when the deflate data ends
// early, is damaged, or holds more. The room grows as the data comes.
bool inflateInto(const LibZ& z, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                 std::size_t size) {
    z_stream stream{};
    if (z.startInflate(&stream, -15) != Z_OK) return false;  // raw deflate, a window of 32K
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    // One byte more than the size shows data that goes on past it.
    const std::size_t room = size + 1;
    // The buffer starts at 64K at most and doubles up to the room: for a size of 100,000 it is
    // 65,536 bytes, then 100,001. A false size in the directory thus costs little memory when the
    // data is short.
    out.resize(std::min<std::size_t>(room, 64 * 1024));
    std::size_t got = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (got == out.size()) {
            // The spare byte is filled, so the data is longer than stated; got is then size + 1
            // and the last test fails.
            if (out.size() == room) break;
            out.resize(std::min(room, out.size() * 2));
        }
        stream.next_out = out.data() + got;
        stream.avail_out = static_cast<uInt>(out.size() - got);
        result = z.inflate(&stream, Z_NO_FLUSH);
        got = out.size() - stream.avail_out;
    }
    z.inflateEnd(&stream);
    out.resize(got);
    // Both are needed: data cut short never reaches Z_STREAM_END, and a stream that ends properly
    // may still hold fewer bytes than stated.
    return result == Z_STREAM_END && got == size;
}

}  // namespace

// The second form, PK 05h 06h, is the directory's end record, with which a zip file without
// members begins.
bool isZip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
           ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

std::optional<ZipMember> unzipMember(std::span<const std::uint8_t> file, std::size_t limit,
                                     const std::function<bool(const std::string&)>& wanted,
                                     std::string* problem) {
    auto fail = [problem](std::string reason) -> std::optional<ZipMember> {
        if (problem) *problem = std::move(reason);
        return std::nullopt;
    };
    // The end of the directory: the last of its signatures within the comment's reach.
    if (file.size() < DIRECTORY_END_SIZE) return fail("the zip file is cut short");
    // The record would start here if there were no comment: at 978 in a file of 1,000 bytes. A
    // comment of 10 bytes moves it to 968, which the search reaches by stepping back.
    std::size_t end = file.size() - DIRECTORY_END_SIZE;
    const std::size_t earliest = end > LONGEST_COMMENT ? end - LONGEST_COMMENT : 0;
    while (word32(file, end) != DIRECTORY_END) {
        if (end == earliest) return fail("the zip file is cut short or damaged: it has no directory");
        --end;
    }
    const std::size_t entries = word16(file, end + 10);
    const std::size_t directorySize = word32(file, end + 12);
    const std::size_t directoryStart = word32(file, end + 16);
    // The start is compared first, so that the subtraction after it cannot wrap around below zero.
    if (directoryStart > end || directorySize > end - directoryStart)
        return fail("the zip file is damaged: its directory lies outside it");

    std::size_t pos = directoryStart;
    for (std::size_t i = 0; i < entries; ++i) {
        if (pos + DIRECTORY_ENTRY_SIZE > end || word32(file, pos) != DIRECTORY_ENTRY)
            return fail("the zip file is damaged: its directory ends early");
        const unsigned flags = word16(file, pos + 8);
        const int method = static_cast<int>(word16(file, pos + 10));
        const std::uint32_t crc = word32(file, pos + 16);
        const std::size_t packedSize = word32(file, pos + 20);
        const std::size_t size = word32(file, pos + 24);
        const std::size_t nameLength = word16(file, pos + 28);
        const std::size_t entryLength =
            DIRECTORY_ENTRY_SIZE + nameLength + word16(file, pos + 30) + word16(file, pos + 32);
        const std::size_t localStart = word32(file, pos + 42);
        // This keeps the name read below, and the start of the next entry, within the directory's
        // reach.
        if (pos + entryLength > end) return fail("the zip file is damaged: its directory ends early");
        const std::string name(reinterpret_cast<const char*>(file.data() + pos + DIRECTORY_ENTRY_SIZE),
                               nameLength);
        // Moved on before the test below, so that a skipped entry leads to the next one.
        pos += entryLength;
        // A name ending in a slash is a folder. The first member taken here settles the call: if
        // it turns out unreadable, that is the answer, and later members are not tried.
        if (name.empty() || name.back() == '/' || !wanted(name)) continue;

        // What the directory says is checked before anything is unpacked.
        if (flags & 1) return fail("the zip file's " + name + " is encrypted");
        if (method != STORED && method != DEFLATED)
            return fail("the zip file's " + name + " is packed in a way that is not read (method " +
                        std::to_string(method) + ")");
        if (size > limit)
            return fail("the zip file's " + name + " unpacks to more than " + std::to_string(limit >> 20) +
                        " MB");
        if (localStart + LOCAL_HEADER_SIZE > file.size() || word32(file, localStart) != LOCAL_HEADER)
            return fail("the zip file is damaged: " + name + " is not where its directory says");
        // The local header has name and extra field lengths of its own, and its extra field may
        // differ from the directory's, so the directory's lengths cannot be used to find the data.
        const std::size_t dataStart =
            localStart + LOCAL_HEADER_SIZE + word16(file, localStart + 26) + word16(file, localStart + 28);
        if (dataStart > file.size() || packedSize > file.size() - dataStart)
            return fail("the zip file is cut short: " + name + " ends past its end");
        const std::span<const std::uint8_t> data = file.subspan(dataStart, packedSize);

        std::string why;
        const LibZ* z = libZ(&why);
        // Stored members need zlib as well, for the CRC-32.
        if (!z) return fail("a zip file cannot be unpacked: " + cannotLoad(LIBZ_FILE, LIBZ_PACKAGE, why));
        ZipMember member;
        member.name = name;
        // Whole-number division leaves a little slack: 10 packed bytes may claim up to 11,351
        // bytes (11,351 / 1032 gives 10), while 11,352 gives 11 and is refused.
        if ((method == STORED && packedSize != size) ||
            (method == DEFLATED && size / LARGEST_DEFLATE_RATIO > packedSize))
            return fail("the zip file is damaged: " + name + " cannot unpack to the size its directory says");
        if (method == STORED) {
            member.bytes.assign(data.begin(), data.end());
        } else if (!inflateInto(*z, data, member.bytes, size)) {
            return fail("the zip file's " + name + " is damaged or not of the size its directory says");
        }
        // Taken over the unpacked bytes for both methods. An empty member gives 0, the CRC-32 of
        // no data.
        const uLong check = z->crc32(0L, member.bytes.data(), static_cast<uInt>(member.bytes.size()));
        if (check != crc) return fail("the zip file's " + name + " is damaged (its CRC-32 differs)");
        return member;
    }
    // Reached when the directory has no entries or none of its names was wanted.
    return fail("the zip file holds nothing that can be read here");
}

}  // namespace qelt
