// The disassembly report: a header and up to eight sections, written in one pass.
#include <string>
#include <vector>

#include "annotations/tables.h"
#include "files/beside_snapshot.h"
#include "files/files.h"
#include "report/report.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/cp437.h"
#include "tables/outside_text.h"
#include "tables/text.h"

namespace qelt {

namespace {

void writeLines(const std::vector<std::string>& lines, ReportText& out) {
    for (const std::string& l : lines) out.line(l);
}

}  // namespace

std::string reportTitle(const SnapshotState& snapshot) {
    // A name may hold any byte but "/": a line break or an escape sequence in it stays text.
    return "Disassembly file for " + escapeCp437Controls(toUpper(utf8ToCp437(snapshot.snapshotFileName)));
}

// Lays the characters out in cells 13 columns wide, six to a row, with nine lines from one row of
// cells to the next. 21 characters fill three rows and half of a fourth, whose last pixel line is
// index 34, the end of the grid. The validity check has to come first: more than 24 characters
// would index past the 35 lines.
std::vector<std::string> userGraphicsLines(const MemoryImage& memory) {
    if (!userGraphicsAreaValid(memory)) return {};
    const std::int32_t udg = memory.readWord(sysvar::UDG);
    const std::int32_t top = memory.readWord(sysvar::P_RAMT);
    std::vector<std::string> grid(35, std::string(REPORT_WIDTH, ' '));
    char letter = 'A';
    int column = 1;  // of the cell, counted from 1
    int labelLine = 5;
    for (std::int32_t a = udg; a <= top; a += 8) {
        // The letter stands beside the fifth of the cell's eight pixel lines: with labelLine 5 the
        // pixels take indexes 0 to 7 and the label index 4.
        std::string& label = grid[static_cast<std::size_t>(labelLine - 1)];
        label[static_cast<std::size_t>(column - 1)] = letter++;
        label[static_cast<std::size_t>(column)] = '=';
        for (int i = 0; i < 8; ++i) {
            int bits = memory.readByte(a + i);
            std::string& row = grid[static_cast<std::size_t>(labelLine - 5 + i)];
            // Bit 7 is the leftmost pixel: in the cell at column 1, the byte 81h sets indexes 3
            // and 10.
            for (int b = 0; b < 8; ++b)
                if (bits & (0x80 >> b)) row[static_cast<std::size_t>(column + 2 + b)] = 'X';
        }
        column += 13;
        // Cells start at columns 1, 14, 27, 40, 53 and 66; the next value, 79, wraps to a new row.
        if (column > 76) {
            column = 1;
            labelLine += 9;
        }
    }
    // Leading blanks stay, so that every pixel row stands under its neighbours.
    for (std::string& l : grid) l = trimRight(l);
    return grid;
}

OutputOptions defaultOutputOptions(const std::vector<std::string>& memoryMapLines) {
    OutputOptions o;
    // A shorter map leaves both ranges at "0000".
    if (memoryMapLines.size() >= 15) {
        const std::string& line = memoryMapLines[14];
        std::string from = padRight(line.substr(0, std::min<std::size_t>(4, line.size())), 4);
        // A line beginning "5DC0 - FF57" gives FF57 here. The length test keeps substr from
        // starting beyond the end of a short line, which would throw.
        std::string to = line.size() > 7 ? padRight(line.substr(7, 4), 4) : std::string(4, ' ');
        o.codeFrom = o.dataFrom = from;
        o.codeTo = o.dataTo = to;
    }
    return o;
}

namespace {

void buildReportInto(const Document& document, const OutputOptions& options,
                     const std::vector<std::string>& memoryMapLines, ReportText& out) {
    const MemoryImage& memory = document.memory;
    out.reserve(16384);  // the code and data sections reserve room for their own blocks

    out.line(reportTitle(document.snapshot));
    if (options.fullDecoding) out.line(FULL_DECODING_NOTE);
    out.emptyLine();

    if (options.includeMemoryMap) {
        out.line(section::MEMORY_MAP);
        out.emptyLine();
        writeLines(memoryMapLines, out);
        out.emptyLine();
    }
    if (options.includeSystemVariables) {
        out.line(section::SYSTEM_VARIABLES);
        out.emptyLine();
        writeLines(formatSystemVariables(memory, REPORT_WIDTH), out);
        out.emptyLine();
    }
    if (options.includeBasicProgram) {
        if (hasBasicProgram(memory)) {
            out.line(section::BASIC_PROGRAM);
            out.emptyLine();
            listBasicProgram(memory, options.showCodes, options.formatLines, REPORT_WIDTH,
                             [&out](std::string_view line) { out.line(line); });
            out.emptyLine();
        }
    }
    if (options.includeBasicVariables) {
        // Written as the lines come: a damaged area can hold tens of megabytes of them. The
        // heading comes with the first line, so that an empty area has none.
        bool first = true;
        listBasicVariables(memory, REPORT_WIDTH, [&](std::string&& line) {
            if (first) {
                out.line(section::BASIC_VARIABLES);
                out.emptyLine();
                first = false;
            }
            out.line(line);
            return true;
        });
    }
    if (options.includeAssembly) writeCodeSection(memory, document.annotations, options, out);
    if (options.includeDataDumps) writeDataSection(memory, document.annotations, options, out);
    if (options.includeUserGraphics) {
        std::vector<std::string> grid = userGraphicsLines(memory);
        if (!grid.empty()) {
            out.line(section::USER_GRAPHICS);
            out.emptyLine();
            writeLines(grid, out);
        }
    }
    if (options.includeAddressLabels) {
        std::vector<std::string> lines = buildAnnotationListing(document.annotations, LISTING_WIDTH);
        if (!lines.empty()) {
            out.line(section::ADDRESS_LABELS);
            out.emptyLine();
            writeLines(lines, out);
        }
    }
}

}  // namespace

std::string buildReport(const Document& document, const OutputOptions& options,
                        const std::vector<std::string>& memoryMapLines) {
    ReportText out;
    buildReportInto(document, options, memoryMapLines, out);
    return out.take();
}

std::string writeReport(const Document& document, const OutputOptions& options,
                        const std::vector<std::string>& memoryMapLines, const std::string& path) {
    // The report can be written again at any time: it is renamed into place complete, but
    // not forced to the disk first, which would double the time of a whole-memory report.
    ReplacingWriter file(path, false);
    writeReport(document, options, memoryMapLines, [&file](std::string_view piece) { file.write(piece); });
    return file.finish();
}

void writeReport(const Document& document, const OutputOptions& options,
                 const std::vector<std::string>& memoryMapLines, const ReportSink& sink) {
    ReportText out(sink);
    buildReportInto(document, options, memoryMapLines, out);
    out.flush();
}

std::string writeReport(const Document& document, const OutputOptions& options,
                        const std::vector<std::string>& memoryMapLines) {
    return writeReport(document, options, memoryMapLines, reportFileName(document.snapshot.snapshotFileName));
}

}  // namespace qelt
