// The two large sections of the report: disassembly blocks and data dump blocks. Lines are
// built straight into the report's buffer: a whole-memory report has some 40,000 of them.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "tables/hex.h"
#include "tables/text.h"
#include "z80/format.h"

namespace qelt {

namespace {

// The blocks of one section: the typed range, or every description in table order.
std::vector<ReportBlock> blocksOf(const std::string& from, const std::string& to,
                                  const std::vector<RangeDescription>& table) {
    std::vector<ReportBlock> blocks;
    if (from != RANGE_DESC) {
        blocks.push_back({parseHex(from), parseHex(to), "", -1});
        return blocks;
    }
    blocks.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const RangeDescription& entry = table[i];
        blocks.push_back({entry.start, entry.end, " : " + printable(entry.description), static_cast<int>(i)});
    }
    return blocks;
}

void writeHeading(const ReportBlock& block, ReportText& out) {
    out.line(blockHeading(block));
    out.emptyLine();
}

// Room for the lines of the blocks, so that the buffer grows once.
void reserveFor(const std::vector<ReportBlock>& blocks, std::size_t bytesPerAddress, ReportText& out) {
    std::size_t total = 0;
    for (const ReportBlock& b : blocks)
        if (b.end >= b.start) total += static_cast<std::size_t>(b.end - b.start + 1) * bytesPerAddress;
    out.reserve(out.bytes().size() + total + 4096);
}

// Twelve characters: the label filled with blanks, or twelve blanks. A label of 12
// characters or more (only a description file can hold one) keeps one blank after it.
void appendLabelColumn(std::string& line, const AddressLabels& labels, std::int32_t address) {
    const std::string* label = labels.find(address);
    if (label == nullptr) {
        line.append(12, ' ');
        return;
    }
    appendPrintable(line, *label);
    line.append(label->size() < 12 ? 12 - label->size() : 1, ' ');
}

// The start of an instruction line without a label: the address and 14 blanks (two, and
// the empty label column).
constexpr std::size_t LINE_START = 18;
void putLineStart(char* start, std::int32_t address) {
    std::memset(start, ' ', LINE_START);
    putHex4(start, address);
}

// The start of an instruction line: the address, two blanks and the label column.
void appendLineStart(std::string& line, const AddressLabels& labels, std::int32_t address) {
    char start[LINE_START];
    putLineStart(start, address);
    if (labels.find(address) == nullptr) {
        line.append(start, sizeof start);
        return;
    }
    line.append(start, 6);
    appendLabelColumn(line, labels, address);
}

constexpr std::size_t DUMP_LINE = 74;

// A byte as the dump's text column shows it: itself from 33 to 126, else a blank. A table,
// since random data makes the test a guess the processor often gets wrong.
constexpr auto DUMP_CHARACTERS = [] {
    std::array<char, 256> shown{};
    for (std::size_t v = 0; v < shown.size(); ++v)
        shown[v] = v >= 33 && v <= 126 ? static_cast<char>(v) : ' ';
    return shown;
}();

// The dump line of the bytes from `address` up to `end` (at most 16), written at `line`,
// which has room for DUMP_LINE characters.
void putDumpLine(char* line, const MemoryImage& memory, std::int32_t address, std::int32_t end) {
    std::memset(line, ' ', DUMP_LINE);
    putHex4(line, address);
    auto put = [line](int j, int value) {      // value 0-255
        const int column = 3 * j + 6 + j / 4;  // 0-based: 7, 10, 13, 16, then 20 ... counted from 1
        putHex2(line + column, value);
        line[58 + j] = DUMP_CHARACTERS[static_cast<std::size_t>(value)];
    };
    // A whole line of the image, nearly every line: its sixteen bytes straight from it.
    if (address >= MEMORY_START && address + 15 <= MEMORY_END && address + 15 <= end) {
        const std::uint8_t* bytes = memory.bytes().data() + (address - MEMORY_START);
        for (int j = 0; j < 16; ++j) put(j, bytes[j]);
    } else {
        for (int j = 0; j < 16 && address + j <= end; ++j) put(j, memory.readByte(address + j));
    }
}

}  // namespace

std::vector<ReportBlock> codeBlocks(const OutputOptions& options, const AnnotationTables& tables) {
    return blocksOf(options.codeFrom, options.codeTo, tables.codeDescriptions);
}

std::vector<ReportBlock> dataBlocks(const OutputOptions& options, const AnnotationTables& tables) {
    return blocksOf(options.dataFrom, options.dataTo, tables.dataDescriptions);
}

std::string blockHeading(const ReportBlock& block) {
    return "From " + hex4(block.start) + " to " + hex4(block.end) + block.description;
}

void appendDumpLine(std::string& out, const MemoryImage& memory, std::int32_t address, std::int32_t end) {
    char line[DUMP_LINE];
    putDumpLine(line, memory, address, end);
    out.append(line, sizeof line);
}

void writeCodeSection(const MemoryImage& memory, const AnnotationTables& tables, const OutputOptions& options,
                      ReportText& out) {
    out.line(section::DISASSEMBLY);
    out.emptyLine();
    const AddressLabels labels(tables);
    const std::vector<ReportBlock> blocks = codeBlocks(options, tables);
    reserveFor(blocks, 32, out);
    const FormatStyle format{.romNames = true, .signedDisplacements = options.fullDecoding};
    for (const ReportBlock& block : blocks) {
        writeHeading(block, out);
        std::int32_t s = block.start;
        while (s <= block.end) {
            const DecodedInstruction d = decodeInstruction(memory, s, {.fullIndex = options.fullDecoding});
            if (d.endOfMemory) break;
            // Nearly every line: no label, operands in digits; made in place.
            char* end = nullptr;
            if (labels.find(s) == nullptr) {
                MarkedSpan span;
                char* line = out.lineRoom();
                putLineStart(line, s);
                end = writeDigitsOnlyText(line + LINE_START, 0, d, labels, format, span);
            }
            if (end) {
                out.endLineAt(end);
            } else {
                appendLineStart(out.text(), labels, s);
                appendInstructionText(out.text(), d, labels, format);
                out.endLine();
            }
            // An instruction always moves on; the guard keeps a faulty decode from looping.
            s = d.next > s ? d.next : s + 1;
        }
        out.emptyLine();
    }
}

void writeDataSection(const MemoryImage& memory, const AnnotationTables& tables, const OutputOptions& options,
                      ReportText& out) {
    out.line(section::DATA_DUMPS);
    out.emptyLine();
    const std::vector<ReportBlock> blocks = dataBlocks(options, tables);
    reserveFor(blocks, 5, out);
    for (const ReportBlock& block : blocks) {
        writeHeading(block, out);
        for (std::int32_t a = block.start; a <= block.end; a += 16) {
            char* line = out.lineRoom();
            putDumpLine(line, memory, a, block.end);
            out.endLineAt(line + DUMP_LINE);
        }
        out.emptyLine();
    }
}

}  // namespace qelt
