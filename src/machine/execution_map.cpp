/*
 * Reads an execution map from bytes and turns the addresses it marks into runs of code. Text is
 * tried first, line by line; only data that does not begin as a text map is judged by its size, as
 * one bit or one byte an address. Every form ends as the same 65,536 counts, which executedCode
 * then walks with a memory image, decoding an instruction at each address marked.
 */
#include "machine/execution_map.h"

#include <algorithm>

#include "files/files.h"
#include "z80/decode.h"

namespace qelt {

namespace {

constexpr std::size_t ADDRESSES = 0x10000;
constexpr std::size_t BITMAP_SIZE = ADDRESSES / 8;

// -1 for anything but a hex digit, which is how mapLine finds the end of an address.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One line of a text map: the address and the count it gives, or nullopt.
std::optional<std::pair<std::uint32_t, std::uint32_t>> mapLine(std::string_view line, bool& fuse) {
    std::size_t at;
    if (line.size() > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) {
        at = 2;
        // Set for the whole file: one 0x line is enough to name the map a Fuse profile.
        fuse = true;
    } else if (!line.empty() && line[0] == '$') {
        at = 1;
    } else {
        return std::nullopt;
    }
    std::uint32_t address = 0;
    std::size_t digits = 0;
    for (; at < line.size() && hexValue(line[at]) >= 0; ++at, ++digits) {
        address = address * 16 + static_cast<std::uint32_t>(hexValue(line[at]));
        // Tested at each digit, so a long number cannot overflow; leading zeros do no harm, and
        // 0x10000 is refused at its fifth digit.
        if (address >= ADDRESSES) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    // No count means 1, and whatever follows the blank is ignored.
    if (at == line.size() || isBlank(line[at])) return std::make_pair(address, 1u);
    // ",COUNT": a decimal count, as large as it comes (kept up to 2^32 - 1).
    if (line[at] != ',' || at + 1 == line.size()) return std::nullopt;
    std::uint64_t count = 0;
    for (++at; at < line.size() && !isBlank(line[at]); ++at) {
        if (line[at] < '0' || line[at] > '9') return std::nullopt;
        // Capped at every digit, so the 64-bit product cannot overflow however many digits come:
        // 4294967296 becomes 4294967295.
        count = std::min<std::uint64_t>(count * 10 + static_cast<std::uint64_t>(line[at] - '0'), UINT32_MAX);
    }
    return std::make_pair(address, static_cast<std::uint32_t>(count));
}

// The map as text, or nullopt with `error` naming the first line it cannot take when the
// text looked like a map up to there (a file of no map lines at all is no text map).
std::optional<ExecutionMap> textMap(std::span<const std::uint8_t> data, std::string& error) {
    ExecutionMap map;
    bool fuse = false;
    std::size_t lines = 0, mapLines = 0;
    for (std::size_t start = 0; start < data.size();) {
        std::size_t end = start;
        while (end < data.size() && data[end] != '\n') ++end;
        std::string_view line(reinterpret_cast<const char*>(data.data()) + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank lines are counted too, so that the number in the error is the line's place in the
        // file.
        ++lines;
        start = end + 1;
        if (std::all_of(line.begin(), line.end(), isBlank)) continue;
        auto entry = mapLine(line, fuse);
        if (!entry) {
            // Before any map line the data may be a binary map; `error` stays empty, which lets
            // readExecutionMap go on to the sizes.
            if (mapLines > 0)
                error = "line " + std::to_string(lines) +
                        " is not a line of a code execution map (0xADDR,COUNT or $ADDR, ADDR 0000-FFFF)";
            return std::nullopt;
        }
        ++mapLines;
        // An address given on several lines gets their sum: 3 and then 4 make 7.
        std::uint32_t& count = map.counts[entry->first];
        count = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{count} + entry->second, UINT32_MAX));
    }
    if (mapLines == 0) return std::nullopt;
    map.format = fuse ? "a Fuse profile" : "a map of $ADDR lines";
    return map;
}

}  // namespace

MapReading readExecutionMap(std::span<const std::uint8_t> data) {
    MapReading r;
    std::string error;
    r.map = textMap(data, error);
    // Text that went wrong part way stops here too; otherwise one of exactly 8,192 bytes would be
    // taken for a bitmap.
    if (r.map || !error.empty()) {
        r.error = error;
        return r;
    }
    if (data.size() == BITMAP_SIZE) {
        r.map.emplace();
        // Address 8003h is bit 3 of byte 1000h.
        for (std::size_t a = 0; a < ADDRESSES; ++a) r.map->counts[a] = data[a / 8] >> (a % 8) & 1;
        r.map->format = "a map of one bit an address";
    } else if (data.size() == ADDRESSES) {
        r.map.emplace();
        for (std::size_t a = 0; a < ADDRESSES; ++a) r.map->counts[a] = data[a] & 1;
        r.map->format = "a map of one byte an address";
    } else {
        r.error =
            "not a code execution map: neither text of 0xADDR,COUNT or $ADDR lines, nor 8192 bytes of one bit "
            "an address, nor 65536 bytes of one byte an address";
    }
    return r;
}

MapReading readExecutionMapFile(const std::string& path) {
    std::string error;
    auto data = readRegularFile(path, &error, MAX_INPUT_FILE);
    if (!data) return {std::nullopt, error.empty() ? "cannot be read" : error};
    return readExecutionMap(*data);
}

// `first` and `last` index `executed`, so they must lie within 0-65535. Each marked address is
// decoded on its own, even inside an instruction already covered.
std::vector<MemoryRange> executedCode(const MemoryImage& memory, std::span<const std::uint32_t> executed,
                                      std::int32_t first, std::int32_t last) {
    std::vector<MemoryRange> runs;
    for (std::int32_t a = first; a <= last; ++a) {
        if (!executed[static_cast<std::size_t>(a)]) continue;
        const DecodedInstruction d = decodeInstruction(memory, a, DecodeOptions{.fullIndex = true});
        // `next` is the address after the instruction, `end` its last byte: three bytes at 8000h
        // give 8003h and 8002h. At least the byte at `a` is kept, whatever `next` is.
        const std::int32_t end = std::min(std::max(d.next, a + 1) - 1, last);
        // Addresses ascend, so only the last run can be touched. After a run that ends at 8002h,
        // 8003h extends it and 8004h starts another.
        if (!runs.empty() && a <= runs.back().end + 1)
            runs.back().end = std::max(runs.back().end, end);
        else
            runs.push_back({a, end});
    }
    return runs;
}

}  // namespace qelt
