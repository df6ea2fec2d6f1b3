// The two large sections of the report: disassembly blocks and data dump blocks.
#include <string>
#include <unordered_map>
#include <vector>

#include "report/report.h"
#include "tables/text.h"
#include "z80/decode.h"
#include "z80/screens.h"

namespace qelt {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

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

namespace {

// reportInstructionText appended to `out`: the text between markers is copied in runs.
void appendReportInstructionText(std::string& out, std::string_view text) {
    static constexpr char MARKERS[] = {LABEL_BEGIN, LABEL_END, ROM_BEGIN, ROM_END, '\0'};
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t marker = text.find_first_of(MARKERS, i);
        if (marker == std::string_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, marker - i));
        i = marker + 1;
        if (text[marker] != ROM_BEGIN) continue;
        std::size_t close = text.find(ROM_END, i);
        if (close == std::string_view::npos) close = text.size();
        std::string_view address = text.substr(i, close - i);
        if (auto name = romRoutineName(address)) {
            out.append(*name);
        } else {
            out.append(address);
        }
        i = close + 1;
    }
}

}  // namespace

std::string reportInstructionText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 24);
    appendReportInstructionText(out, text);
    return out;
}

std::string dumpLine(const MemoryImage& memory, std::int32_t address, std::int32_t end) {
    std::string line(74, ' ');
    line.replace(0, 4, hex4(address));
    for (int j = 0; j < 16 && address + j <= end; ++j) {
        int value = memory.readByte(address + j);
        std::size_t column = static_cast<std::size_t>(3 * j + 6 + j / 4);  // 0-based
        line[column] = HEX_DIGITS[value >> 4];
        line[column + 1] = HEX_DIGITS[value & 15];
        if (value >= 33 && value <= 126) line[static_cast<std::size_t>(58 + j)] = static_cast<char>(value);
    }
    return line;
}

void writeCodeSection(const MemoryImage& memory, const AnnotationTables& tables, const OutputOptions& options,
                      ReportText& out) {
    out.line("Disassembly:");
    out.emptyLine();
    const LabelColumn labels(tables.addressLabels);
    std::string line;
    for (const Block& block : blocksOf(options.codeFrom, options.codeTo, tables.codeDescriptions)) {
        writeHeading(block, out);
        std::int32_t s = block.start;
        while (s <= block.end) {
            DecodedInstruction d = decodeInstruction(memory, tables, s);
            if (d.endOfMemory) break;
            line = hex4(s);
            line += "  ";
            labels.append(line, s);
            appendReportInstructionText(line, d.text);
            out.line(line);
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
    for (const Block& block : blocksOf(options.dataFrom, options.dataTo, tables.dataDescriptions)) {
        writeHeading(block, out);
        for (std::int32_t a = block.start; a <= block.end; a += 16) out.line(dumpLine(memory, a, block.end));
        out.emptyLine();
    }
}

}  // namespace qelt
