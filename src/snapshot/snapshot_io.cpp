#include "snapshot/snapshot_io.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "files/files.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr std::size_t Z80_HEADER_SIZE = 30;
constexpr std::size_t PAGE_SIZE = 16384;
// A version 3 block whose length word is FFFFh holds its 16,384 bytes as they are.
constexpr int UNCOMPRESSED_BLOCK = 0xFFFF;

int word(std::span<const std::uint8_t> data, std::size_t offset) {
    return data[offset] | data[offset + 1] << 8;
}

// The Spectrum address a 48K machine maps a .Z80 page to, or -1 for pages it does not hold.
std::int32_t pageStart(int page) {
    switch (page) {
        case 8:
            return 0x4000;
        case 4:
            return 0x8000;
        case 5:
            return 0xC000;
        default:
            return -1;
    }
}

SnapshotReading failed(const char* reason) {
    SnapshotReading r;
    r.outcome = LoadOutcome::Failed;
    r.error = reason;
    return r;
}

SnapshotReading refused() {
    SnapshotReading r;
    r.outcome = LoadOutcome::Refused;
    r.error = Z80_REFUSAL;
    return r;
}

SnapshotReading decodeSna(std::span<const std::uint8_t> data, MemoryImage& memory) {
    if (data.size() < SNA_HEADER_SIZE) return failed("the file is too short for a .SNA snapshot");
    SnapshotReading r;
    r.headers.stackPointer = word(data, 23);
    // Whatever follows the header fills the image from 4000h on; a short file fills only
    // the start (the rest keeps its bytes), and a longer one (a 128K .SNA) gives just its
    // first 49,152 bytes, the memory that machine saw at 4000h-FFFFh.
    std::size_t available = std::min(data.size() - SNA_HEADER_SIZE, MEMORY_SIZE);
    memory.copyIn(0, data.subspan(SNA_HEADER_SIZE, available));
    r.headers.registers = snaRegisters(data.first(SNA_HEADER_SIZE), memory);
    return r;
}

// Whether the extra header describes a 48K machine this program reads. Version 2 (length
// word 23) numbers the 48K machines 0 and 1; version 3 (54 or 55) 0, 1 and 3. The "modify
// hardware" bit (bit 7 of byte 37) turns any of them into a 16K machine.
bool is48kMachine(int extraLength, int hardwareMode, bool modifyHardware) {
    bool mode48;
    if (extraLength == 23)
        mode48 = hardwareMode == 0 || hardwareMode == 1;
    else if (extraLength == 54 || extraLength == 55)
        mode48 = hardwareMode == 0 || hardwareMode == 1 || hardwareMode == 3;
    else
        return false;
    return mode48 && !modifyHardware;
}

SnapshotReading decodeZ80(std::span<const std::uint8_t> data, MemoryImage& memory) {
    constexpr const char* tooShort = "the file ends inside the .Z80 header";
    if (data.size() < Z80_HEADER_SIZE) return failed(tooShort);
    // A PC in the main header marks version 1.
    if (word(data, 6) != 0) return refused();
    if (data.size() < Z80_HEADER_SIZE + 2) return failed(tooShort);
    const int extraLength = word(data, 30);
    const std::size_t blocksStart = Z80_HEADER_SIZE + 2 + static_cast<std::size_t>(extraLength);
    // Hardware mode and flags lie at 34 and 37, inside every extra header this program reads.
    if (extraLength != 23 && extraLength != 54 && extraLength != 55) return refused();
    if (data.size() < blocksStart) return failed(tooShort);
    if (!is48kMachine(extraLength, data[34], (data[37] & 0x80) != 0)) return refused();

    // Blocks: length word, page, data. A file that ends inside a block gives what it holds.
    std::size_t pos = blocksStart;
    while (pos + 3 <= data.size()) {
        const int length = word(data, pos);
        const int page = data[pos + 2];
        pos += 3;
        const bool raw = length == UNCOMPRESSED_BLOCK;
        const std::size_t size = raw ? PAGE_SIZE : static_cast<std::size_t>(length);
        const std::size_t available = std::min(size, data.size() - pos);
        auto block = data.subspan(pos, available);
        if (std::int32_t start = pageStart(page); start >= 0) {
            if (raw)
                memory.copyIn(static_cast<std::size_t>(start - MEMORY_START), block);
            else
                decompressZ80Block(memory, block, start);
        }
        pos += available;
    }

    SnapshotReading r;
    r.headers.z80Header.assign(data.begin(), data.begin() + Z80_HEADER_SIZE);
    r.headers.z80ExtraHeader.assign(data.begin() + Z80_HEADER_SIZE,
                                    data.begin() + static_cast<long>(blocksStart));
    r.headers.stackPointer = word(data, 8);
    r.headers.registers = z80FileRegisters(r.headers.z80Header, r.headers.z80ExtraHeader);
    return r;
}

// The worst a page compresses to: two EDh become a group of four bytes.
constexpr std::size_t MOST_COMPRESSED = 2 * PAGE_SIZE;
// The room a block of a page takes at most: its length word, its page and its bytes.
constexpr std::size_t MOST_BLOCK = 3 + MOST_COMPRESSED;

// Writes `data` from `address` on as writeByte does, in one copy: a negative address stops
// the program, and whatever falls outside 4000h-FFFFh is dropped.
void writeBytes(MemoryImage& memory, std::int32_t address, std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    if (address < 0) throw FatalStop{"pokemem<0"};
    const std::size_t below = address < MEMORY_START ? static_cast<std::size_t>(MEMORY_START - address) : 0;
    if (below >= data.size()) return;
    memory.copyIn(static_cast<std::size_t>(address) + below - MEMORY_START, data.subspan(below));
}

// The 16,384 bytes from `startAddress` on as readByte gives them: 0 outside 4000h-FFFFh, and
// a negative address stops the program.
std::array<std::uint8_t, PAGE_SIZE> readPage(const MemoryImage& memory, std::int32_t startAddress) {
    if (startAddress < 0) throw FatalStop{"mem<0"};
    std::array<std::uint8_t, PAGE_SIZE> page{};
    const std::size_t below =
        startAddress < MEMORY_START ? static_cast<std::size_t>(MEMORY_START - startAddress) : 0;
    if (below < PAGE_SIZE)
        memory.copyOut(static_cast<std::size_t>(startAddress) + below - MEMORY_START,
                       std::span(page).subspan(below));
    return page;
}

// The compressed form of `page` appended to `out`.
void appendCompressed(std::vector<std::uint8_t>& out, std::span<const std::uint8_t, PAGE_SIZE> page) {
    out.reserve(out.size() + MOST_COMPRESSED);
    constexpr std::size_t last = PAGE_SIZE - 1;
    std::size_t p = 0;
    while (p < PAGE_SIZE) {
        // Bytes that are not EDh and differ from the next go out as they are, in one copy.
        std::size_t k = p;
        while (k < last && page[k] != 0xED && page[k] != page[k + 1]) ++k;
        out.insert(out.end(), page.begin() + static_cast<long>(p), page.begin() + static_cast<long>(k));
        p = k;
        const std::uint8_t v = page[p];
        // The run of bytes equal to v from p. The last byte of the page is left out of a run
        // and goes out on its own, except for EDh: a single EDh followed by the EDh at the end
        // would read back as the start of a group that the block does not hold. A group holds
        // at most 255 bytes: the run is not followed further.
        const std::size_t runEnd = std::min(v == 0xED ? PAGE_SIZE : last, p + 255);
        std::size_t q = p + 1;
        while (q < runEnd && page[q] == v) ++q;
        const std::size_t count = q - p;
        if (count > 4 || (count > 1 && v == 0xED)) {
            out.insert(out.end(), {0xED, 0xED, static_cast<std::uint8_t>(count), v});
            p += count;
        } else {
            out.push_back(v);
            ++p;
            // The byte right after a single EDh never starts a group.
            if (v == 0xED && p <= last) out.push_back(page[p++]);
        }
    }
}

// A page's block appended to `out`. The page is compressed straight from the image into the
// file's own bytes (room for which the caller reserves), with no copy of either between.
void appendPage(std::vector<std::uint8_t>& out, const MemoryImage& memory, int page, bool rawWhenLonger) {
    const std::int32_t start = pageStart(page);
    const std::size_t blockAt = out.size();
    out.insert(out.end(), {0, 0, static_cast<std::uint8_t>(page)});
    // Pages 4, 5 and 8 are 16K of the image each.
    const std::span<const std::uint8_t, PAGE_SIZE> bytes(memory.bytes().data() + (start - MEMORY_START), PAGE_SIZE);
    appendCompressed(out, bytes);
    std::size_t length = out.size() - blockAt - 3;
    if (rawWhenLonger && length >= PAGE_SIZE) {
        out.resize(blockAt + 3);
        out.insert(out.end(), bytes.begin(), bytes.end());
        length = UNCOMPRESSED_BLOCK;
    }
    out[blockAt] = static_cast<std::uint8_t>(length % 256);
    out[blockAt + 1] = static_cast<std::uint8_t>(length / 256);
}

void putWord(std::vector<std::uint8_t>& out, std::size_t offset, int value) {
    out[offset] = static_cast<std::uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

}  // namespace

SnapshotFormat snapshotFormat(std::string_view extension) {
    return toUpper(std::string(extension)) == ".Z80" ? SnapshotFormat::Z80 : SnapshotFormat::Sna;
}

std::optional<SnapshotFormat> snapshotFormatByContent(std::span<const std::uint8_t> head, std::uint64_t size) {
    constexpr std::uint64_t SNA_48K = SNA_HEADER_SIZE + 49152;
    if (size == SNA_48K) return SnapshotFormat::Sna;
    if (size < 30 || head.size() < 30) return std::nullopt;
    if ((head[6] | head[7]) != 0) return SnapshotFormat::Z80;  // version 1: PC in the main header
    if (head.size() >= 32) {
        const int extra = head[30] | head[31] << 8;
        if (extra == 23 || extra == 54 || extra == 55) return SnapshotFormat::Z80;
    }
    return std::nullopt;
}

SnapshotReading decodeSnapshot(std::span<const std::uint8_t> data, SnapshotFormat format,
                               MemoryImage& memory) {
    return format == SnapshotFormat::Z80 ? decodeZ80(data, memory) : decodeSna(data, memory);
}

LoadResult loadFromSnapshot(MemoryImage& memory, SnapshotState& s) {
    std::string error;
    auto data = readFile(s.snapshotFileName, &error, MAX_INPUT_FILE);
    if (!data) return {LoadOutcome::Failed, error};
    const SnapshotFormat format = snapshotFormat(s.snapshotExtension);
    SnapshotReading r = decodeSnapshot(*data, format, memory);
    // The flags describe the image: a file that was refused or could not be read leaves
    // the image, and with it both flags, as they were.
    if (r.outcome == LoadOutcome::Loaded) {
        s.stackPointer = r.headers.stackPointer;
        s.registers = r.headers.registers;
        if (format == SnapshotFormat::Z80) {
            s.z80Header = std::move(r.headers.z80Header);
            s.z80ExtraHeader = std::move(r.headers.z80ExtraHeader);
        }
        s.unsavedChanges = false;
    }
    return r;
}

void decompressZ80Block(MemoryImage& memory, std::span<const std::uint8_t> data, std::int32_t startAddress) {
    std::int32_t address = startAddress;
    std::size_t i = 0;
    const std::size_t size = data.size();
    // Past FFFFh nothing more is written.
    while (i < size && address <= MEMORY_END) {
        // The bytes before the next ED ED go as they are, a single EDh among them too.
        std::size_t group = i;
        while (group < size) {
            const void* ed = std::memchr(data.data() + group, 0xED, size - group);
            group = ed ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(ed) - data.data()) : size;
            if (group + 1 < size && data[group + 1] == 0xED) break;
            if (group < size) ++group;
        }
        writeBytes(memory, address, data.subspan(i, group - i));
        address += static_cast<std::int32_t>(group - i);
        // ED ED count value; a group cut short by the end of the data writes nothing.
        if (group + 3 >= size) return;
        std::array<std::uint8_t, 255> run;
        const std::size_t count = data[group + 2];
        std::fill_n(run.begin(), count, data[group + 3]);
        writeBytes(memory, address, std::span(run).first(count));
        address += static_cast<std::int32_t>(count);
        i = group + 4;
    }
}

std::vector<std::uint8_t> compressZ80Page(const MemoryImage& memory, std::int32_t startAddress) {
    const std::array<std::uint8_t, PAGE_SIZE> page = readPage(memory, startAddress);
    std::vector<std::uint8_t> out;
    appendCompressed(out, page);
    return out;
}

std::vector<std::uint8_t> encodeZ80(const MemoryImage& memory, std::span<const std::uint8_t> header,
                                    std::span<const std::uint8_t> extraHeader) {
    std::vector<std::uint8_t> out;
    out.reserve(header.size() + extraHeader.size() + 3 * MOST_BLOCK);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), extraHeader.begin(), extraHeader.end());
    for (int page : {4, 5, 8}) appendPage(out, memory, page, false);
    return out;
}

std::vector<std::uint8_t> encodeSna(std::vector<std::uint8_t> file, const MemoryImage& memory) {
    if (file.size() > SNA_HEADER_SIZE) {
        std::size_t n = std::min(file.size() - SNA_HEADER_SIZE, MEMORY_SIZE);
        memory.copyOut(0, std::span(file).subspan(SNA_HEADER_SIZE, n));
    }
    return file;
}

std::vector<std::uint8_t> z80Version3Header(const Z80Registers& r) {
    constexpr int EXTRA_LENGTH = 54;
    std::vector<std::uint8_t> h(Z80_HEADER_SIZE + 2 + EXTRA_LENGTH, 0);
    h[0] = r.a;
    h[1] = r.f;
    putWord(h, 2, r.bc);
    putWord(h, 4, r.hl);
    // Bytes 6-7, the version 1 PC, stay 0: the PC is in the extra header.
    putWord(h, 8, r.sp);
    h[10] = r.i;
    h[11] = r.r & 0x7F;
    h[12] = static_cast<std::uint8_t>((r.r >> 7) | (r.border & 7) << 1);
    putWord(h, 13, r.de);
    putWord(h, 15, r.bcAlt);
    putWord(h, 17, r.deAlt);
    putWord(h, 19, r.hlAlt);
    h[21] = r.aAlt;
    h[22] = r.fAlt;
    putWord(h, 23, r.iy);
    putWord(h, 25, r.ix);
    h[27] = r.iff1 ? 1 : 0;
    h[28] = r.iff2 ? 1 : 0;
    h[29] = r.interruptMode & 3;
    putWord(h, 30, EXTRA_LENGTH);
    putWord(h, 32, r.pc);
    // Byte 34, the hardware mode, stays 0: a 48K Spectrum. Bytes 61 and 62 mark the first
    // 16K as ROM.
    h[61] = 0xFF;
    h[62] = 0xFF;
    if (r.tstates) z80FileTStateBytes(*r.tstates, &h[55]);
    return h;
}

std::vector<std::uint8_t> encodeZ80Version3(const MemoryImage& memory, const Z80Registers& registers) {
    const std::vector<std::uint8_t> header = z80Version3Header(registers);
    // Room for the worst case, only as much of it touched as is written.
    std::vector<std::uint8_t> out;
    out.reserve(header.size() + 3 * MOST_BLOCK);
    out.insert(out.end(), header.begin(), header.end());
    for (int page : {4, 5, 8}) appendPage(out, memory, page, true);
    return out;
}

std::string saveSnapshot(const MemoryImage& memory, SnapshotState& s) {
    std::vector<std::uint8_t> content;
    if (snapshotFormat(s.snapshotExtension) == SnapshotFormat::Z80) {
        if (s.z80Header.size() != Z80_HEADER_SIZE || s.z80ExtraHeader.size() < 2)
            return "no .Z80 header has been loaded";
        content = encodeZ80(memory, s.z80Header, s.z80ExtraHeader);
    } else {
        // The file keeps its length and its header: the image goes over the bytes after the
        // header as far as the file reaches, and anything past the 48K image stays as it is.
        std::string error;
        auto existing = readFile(s.snapshotFileName, &error, MAX_INPUT_FILE);
        if (!existing) return error;
        content = encodeSna(std::move(*existing), memory);
    }
    std::string error = writeFileReplacing(s.snapshotFileName, content);
    if (error.empty()) s.unsavedChanges = false;
    return error;
}

}  // namespace qelt
