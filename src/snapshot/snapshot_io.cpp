#include "snapshot/snapshot_io.h"

#include <algorithm>

#include "files/files.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr std::size_t SNA_HEADER_SIZE = 27;
constexpr std::size_t Z80_HEADER_SIZE = 30;
constexpr std::size_t PAGE_SIZE = 16384;
// A version 3 block whose length word is FFFFh holds its 16,384 bytes as they are.
constexpr int UNCOMPRESSED_BLOCK = 0xFFFF;

int word(const std::vector<std::uint8_t>& data, std::size_t offset) {
    return data[offset] | data[offset + 1] << 8;
}

bool isZ80(const SnapshotState& s) { return toUpper(s.snapshotExtension) == ".Z80"; }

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

LoadResult loadSna(Document& app, const std::vector<std::uint8_t>& data) {
    if (data.size() < SNA_HEADER_SIZE)
        return {LoadOutcome::Failed, "the file is too short for a .SNA snapshot"};
    app.snapshot.stackPointer = word(data, 23);
    // Whatever follows the header fills the image from 4000h on; a short file fills only
    // the start (the rest keeps its bytes), and a longer one (a 128K .SNA) gives just its
    // first 49,152 bytes, the memory that machine saw at 4000h-FFFFh.
    std::size_t available = std::min(data.size() - SNA_HEADER_SIZE, MEMORY_SIZE);
    app.memory.copyIn(0, std::span(data).subspan(SNA_HEADER_SIZE, available));
    return {};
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

LoadResult loadZ80(Document& app, const std::vector<std::uint8_t>& data) {
    constexpr const char* tooShort = "the file ends inside the .Z80 header";
    if (data.size() < Z80_HEADER_SIZE) return {LoadOutcome::Failed, tooShort};
    // A PC in the main header marks version 1.
    if (word(data, 6) != 0) return {LoadOutcome::Refused, ""};
    if (data.size() < Z80_HEADER_SIZE + 2) return {LoadOutcome::Failed, tooShort};
    const int extraLength = word(data, 30);
    const std::size_t blocksStart = Z80_HEADER_SIZE + 2 + static_cast<std::size_t>(extraLength);
    // Hardware mode and flags lie at 34 and 37, inside every extra header this program reads.
    if (extraLength != 23 && extraLength != 54 && extraLength != 55) return {LoadOutcome::Refused, ""};
    if (data.size() < blocksStart) return {LoadOutcome::Failed, tooShort};
    if (!is48kMachine(extraLength, data[34], (data[37] & 0x80) != 0)) return {LoadOutcome::Refused, ""};

    // Blocks: length word, page, data. A file that ends inside a block gives what it holds.
    std::size_t pos = blocksStart;
    while (pos + 3 <= data.size()) {
        const int length = word(data, pos);
        const int page = data[pos + 2];
        pos += 3;
        const bool raw = length == UNCOMPRESSED_BLOCK;
        const std::size_t size = raw ? PAGE_SIZE : static_cast<std::size_t>(length);
        const std::size_t available = std::min(size, data.size() - pos);
        auto block = std::span(data).subspan(pos, available);
        if (std::int32_t start = pageStart(page); start >= 0) {
            if (raw)
                app.memory.copyIn(static_cast<std::size_t>(start - MEMORY_START), block);
            else
                decompressZ80Block(app.memory, block, start);
        }
        pos += available;
    }

    app.snapshot.z80Header.assign(data.begin(), data.begin() + Z80_HEADER_SIZE);
    app.snapshot.z80ExtraHeader.assign(data.begin() + Z80_HEADER_SIZE,
                                       data.begin() + static_cast<long>(blocksStart));
    app.snapshot.stackPointer = word(data, 8);
    return {};
}

void appendPage(std::vector<std::uint8_t>& out, const MemoryImage& memory, int page) {
    std::vector<std::uint8_t> data = compressZ80Page(memory, pageStart(page));
    out.push_back(static_cast<std::uint8_t>(data.size() % 256));
    out.push_back(static_cast<std::uint8_t>(data.size() / 256));
    out.push_back(static_cast<std::uint8_t>(page));
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

LoadResult loadFromSnapshot(Document& app) {
    SnapshotState& s = app.snapshot;
    std::string error;
    auto data = readFile(s.snapshotFileName, &error, MAX_INPUT_FILE);
    if (!data) return {LoadOutcome::Failed, error};
    LoadResult result = isZ80(s) ? loadZ80(app, *data) : loadSna(app, *data);
    // The flags describe the image: a file that was refused or could not be read leaves
    // the image, and with it both flags, as they were.
    if (result.outcome == LoadOutcome::Loaded) {
        s.unsavedChanges = false;
        s.reportRunning = false;
    }
    return result;
}

void decompressZ80Block(MemoryImage& memory, std::span<const std::uint8_t> data, std::int32_t startAddress) {
    std::int32_t address = startAddress;
    std::size_t i = 0;
    const std::size_t size = data.size();
    while (i < size) {
        const std::uint8_t b = data[i];
        const std::uint8_t n = i + 1 < size ? data[i + 1] : 0;
        if (b == 0xED && n == 0xED) {
            // ED ED count value; a group cut short by the end of the data writes nothing.
            if (i + 3 >= size) return;
            const int count = data[i + 2];
            const std::uint8_t value = data[i + 3];
            for (int k = 0; k < count; ++k) memory.writeByte(address++, value);
            i += 4;
        } else {
            memory.writeByte(address++, b);
            ++i;
        }
    }
}

std::vector<std::uint8_t> compressZ80Page(const MemoryImage& memory, std::int32_t startAddress) {
    std::vector<std::uint8_t> out;
    const std::int32_t last = startAddress + static_cast<std::int32_t>(PAGE_SIZE) - 1;
    std::int32_t p = startAddress;
    while (p <= last) {
        const int v = memory.readByte(p);
        // The run of bytes equal to v from p. The last byte of the page is left out of a run
        // and goes out on its own, except for EDh: a single EDh followed by the EDh at the end
        // would read back as the start of a group that the block does not hold.
        const std::int32_t runEnd = v == 0xED ? last + 1 : last;
        // A group holds at most 255 bytes: the run is not followed further.
        std::int32_t q = p;
        while (q < runEnd && q - p < 255 && memory.readByte(q) == v) ++q;
        const int count = q - p;
        if (count > 4 || (count > 1 && v == 0xED)) {
            out.insert(out.end(),
                       {0xED, 0xED, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(v)});
            p += count;
        } else {
            out.push_back(static_cast<std::uint8_t>(v));
            ++p;
            // The byte right after a single EDh never starts a group.
            if (v == 0xED && p <= last) out.push_back(static_cast<std::uint8_t>(memory.readByte(p++)));
        }
    }
    return out;
}

std::string saveSnapshot(Document& app) {
    SnapshotState& s = app.snapshot;
    std::vector<std::uint8_t> content;
    if (isZ80(s)) {
        if (s.z80Header.size() != Z80_HEADER_SIZE || s.z80ExtraHeader.size() < 2)
            return "no .Z80 header has been loaded";
        content = s.z80Header;
        content.insert(content.end(), s.z80ExtraHeader.begin(), s.z80ExtraHeader.end());
        for (int page : {4, 5, 8}) appendPage(content, app.memory, page);
    } else {
        // The file keeps its length and its header: the image goes over the bytes after the
        // header as far as the file reaches, and anything past the 48K image stays as it is.
        std::string error;
        auto existing = readFile(s.snapshotFileName, &error, MAX_INPUT_FILE);
        if (!existing) return error;
        content = std::move(*existing);
        if (content.size() > SNA_HEADER_SIZE) {
            std::size_t n = std::min(content.size() - SNA_HEADER_SIZE, MEMORY_SIZE);
            app.memory.copyOut(0, std::span(content).subspan(SNA_HEADER_SIZE, n));
        }
    }
    std::string error = writeFileReplacing(s.snapshotFileName, content);
    if (error.empty()) s.unsavedChanges = false;
    return error;
}

}  // namespace qelt
