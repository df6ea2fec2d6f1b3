// The two large sections of the report: disassembly blocks and data dump blocks. Lines are
// built straight into the report's buffer: a whole-memory report has some 40,000 of them.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/report.h"
#include "tables/text.h"
#include "z80/decode.h"
#include "z80/rom_names.h"

namespace qelt {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void appendHex4(std::string& out, std::int32_t value) {
    const char digits[4] = {HEX_DIGITS[(value >> 12) & 15], HEX_DIGITS[(value >> 8) & 15],
                            HEX_DIGITS[(value >> 4) & 15], HEX_DIGITS[value & 15]};
    out.append(digits, 4);
}

struct Block {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::string description;  // "" or " : " and the entry's text
};

// The blocks of one section: the typed range, or every description in table order. A
// "DESC" with an empty table gives no block at all.
std::vector<Block> blocksOf(const std::string& from, const std::string& to,
                            const std::vector<RangeDescription>& table) {
    std::vector<Block> blocks;
    if (from != RANGE_DESC) {
        blocks.push_back({parseHex(from), parseHex(to), ""});
        return blocks;
    }
    blocks.reserve(table.size());
    for (const RangeDescription& entry : table) {
        const std::string& r = entry.range;
        std::string last = r.size() > 4 ? r.substr(r.size() - 4) : r;
        blocks.push_back({parseHex(r.substr(0, 4)), parseHex(last), " : " + entry.description});
    }
    return blocks;
}

void writeHeading(const Block& block, ReportText& out) {
    out.line("From " + hex4(block.start) + " to " + hex4(block.end) + block.description);
    out.emptyLine();
}

// Room for the lines of the blocks, so that the buffer grows once.
void reserveFor(const std::vector<Block>& blocks, std::size_t bytesPerAddress, ReportText& out) {
    std::size_t total = 0;
    for (const Block& b : blocks)
        if (b.end >= b.start) total += static_cast<std::size_t>(b.end - b.start + 1) * bytesPerAddress;
    out.reserve(out.bytes().size() + total + 4096);
}

// The label shown in the label column for each address: the first entry of the table for it.
class LabelColumn {
public:
    explicit LabelColumn(const std::vector<AddressLabel>& labels) {
        for (const AddressLabel& entry : labels) {
            // Only a text of four upper-case hex digits can equal hex4 of an address.
            if (entry.address.size() != 4 || hex4(parseHex(entry.address)) != entry.address) continue;
            byAddress_.emplace(parseHex(entry.address), &entry.label);  // keeps the first
        }
    }
    // Twelve characters: the label filled with blanks, or twelve blanks. A label of 12
    // characters or more (only a description file can hold one) keeps one blank after it.
    void append(std::string& line, std::int32_t address) const {
        if (!byAddress_.empty()) {
            auto it = byAddress_.find(address);
            if (it != byAddress_.end()) {
                const std::string& label = *it->second;
                line += label;
                line.append(label.size() < 12 ? 12 - label.size() : 1, ' ');
                return;
            }
        }
        line.append(12, ' ');
    }

private:
    std::unordered_map<std::int32_t, const std::string*> byAddress_;
};

}  // namespace

void appendReportInstructionText(std::string& out, const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Copy up to the next marker character in one piece.
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) > 3) ++j;
        out.append(text, i, j - i);
        if (j == text.size()) break;
        if (text[j] == ROM_BEGIN) {
            std::size_t close = text.find(ROM_END, j + 1);
            if (close == std::string::npos) close = text.size();
            std::string_view address(text.data() + j + 1, close - j - 1);
            if (auto name = romRoutineName(address)) {
                out += *name;
            } else {
                out += address;
            }
            i = close + 1;
        } else {
            i = j + 1;  // the other markers are dropped, what they enclose stays
        }
    }
}

std::string reportInstructionText(const std::string& text) {
    std::string out;
    appendReportInstructionText(out, text);
    return out;
}

void appendDumpLine(std::string& out, const MemoryImage& memory, std::int32_t address, std::int32_t end) {
    const std::size_t at = out.size();
    out.append(74, ' ');
    char* line = out.data() + at;
    line[0] = HEX_DIGITS[(address >> 12) & 15];
    line[1] = HEX_DIGITS[(address >> 8) & 15];
    line[2] = HEX_DIGITS[(address >> 4) & 15];
    line[3] = HEX_DIGITS[address & 15];
    for (int j = 0; j < 16 && address + j <= end; ++j) {
        const int value = memory.readByte(address + j);
        const int column = 3 * j + 6 + j / 4;  // 0-based: 7, 10, 13, 16, then 20 ... counted from 1
        line[column] = HEX_DIGITS[value >> 4];
        line[column + 1] = HEX_DIGITS[value & 15];
        if (value >= 33 && value <= 126) line[58 + j] = static_cast<char>(value);
    }
}

void writeCodeSection(const MemoryImage& memory, const AnnotationTables& tables, const OutputOptions& options,
                      ReportText& out) {
    out.line("Disassembly:");
    out.emptyLine();
    const LabelColumn labels(tables.addressLabels);
    const std::vector<Block> blocks = blocksOf(options.codeFrom, options.codeTo, tables.codeDescriptions);
    reserveFor(blocks, 32, out);
    std::string& text = out.text();
    for (const Block& block : blocks) {
        writeHeading(block, out);
        std::int32_t s = block.start;
        while (s <= block.end) {
            const DecodedInstruction d = decodeInstruction(memory, tables, s);
            if (d.endOfMemory) break;
            appendHex4(text, s);
            text.append(2, ' ');
            labels.append(text, s);
            appendReportInstructionText(text, d.text);
            out.endLine();
            // An instruction always moves on; the guard keeps a faulty decode from looping.
            s = d.next > s ? d.next : s + 1;
        }
        out.emptyLine();
    }
}

void writeDataSection(const MemoryImage& memory, const AnnotationTables& tables, const OutputOptions& options,
                      ReportText& out) {
    out.line("Data Area Dumps:");
    out.emptyLine();
    const std::vector<Block> blocks = blocksOf(options.dataFrom, options.dataTo, tables.dataDescriptions);
    reserveFor(blocks, 5, out);
    for (const Block& block : blocks) {
        writeHeading(block, out);
        for (std::int32_t a = block.start; a <= block.end; a += 16) {
            appendDumpLine(out.text(), memory, a, block.end);
            out.endLine();
        }
        out.emptyLine();
    }
}

}  // namespace qelt
