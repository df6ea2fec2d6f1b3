// The disassembly report: what it holds, and its text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "annotations/document.h"

namespace qelt {

// What one report holds. Lives for one visit of the options screen (or one batch run);
// every visit starts from the defaults.
struct OutputOptions {
    bool includeMemoryMap = true;
    bool includeSystemVariables = true;
    bool includeBasicProgram = true;
    bool formatLines = true;  // the BASIC lister's options, independent of includeBasicProgram
    bool showCodes = true;
    bool includeBasicVariables = true;
    bool includeAssembly = true;
    bool includeDataDumps = true;
    bool includeUserGraphics = true;
    bool includeAddressLabels = true;
    // Full decoding: FD prefixes as IY instructions, index displacements signed.
    bool fullDecoding = false;
    // Four upper-case hex digits each; a From may instead hold "DESC" (its To then holds
    // four blanks): every entry of the code or data descriptions is one block.
    std::string codeFrom = "0000";
    std::string codeTo = "0000";
    std::string dataFrom = "0000";
    std::string dataTo = "0000";
};

inline constexpr std::string_view RANGE_DESC = "DESC";

// The report's second line when the disassembly was made with full decoding.
inline constexpr std::string_view FULL_DECODING_NOTE =
    "Full decoding: FD prefixes decoded as IY instructions, index displacements signed";

// All flags on; both ranges from line 15 of the memory map ("Available for Machine Code"):
// From is its characters 1-4, To its characters 8-11.
OutputOptions defaultOutputOptions(const std::vector<std::string>& memoryMapLines);

// Where a report goes a piece at a time as it is made: a file, standard output.
using ReportSink = std::function<void(std::string_view)>;

// How the lines of a text end: 13, 10 (the report), or 10 (the assembler source).
enum class LineEnd : std::uint8_t { CrLf, Lf };

// The report's text as it goes to the file: code page 437 bytes, every line ended by 13, 10
// (or as `lineEnd` says). Held whole, or, given a sink, handed to it a piece at a time: a
// whole-memory report is a megabyte, and memory touched once costs more than the writing.
class ReportText {
public:
    // The most a line made in place (lineRoom) may take, its line end included.
    static constexpr std::size_t LINE_ROOM = 128;

    explicit ReportText(LineEnd lineEnd = LineEnd::CrLf) : lineEnd_(lineEnd) {}
    explicit ReportText(ReportSink sink, LineEnd lineEnd = LineEnd::CrLf)
        : sink_(std::move(sink)), lineEnd_(lineEnd) {
        bytes_.reserve(PIECE + sizeof made_);
    }

    void line(std::string_view text) {
        text_().append(text);
        endLine();
    }
    void emptyLine() { endLine(); }
    // For lines built in place in a string: append to text(), then endLine().
    std::string& text() { return text_(); }
    void endLine() {
        text_().append(lineEnd_ == LineEnd::CrLf ? "\r\n" : "\n");
        if (sink_ && bytes_.size() >= PIECE) flush();
    }
    // Room for one line of at most LINE_ROOM bytes, made in place by the caller, who then
    // marks its end (before its 13, 10) with endLineAt. Nearly every line of a section is
    // made so: for a line of 40 bytes, appending it on its own costs about as much as making
    // it, so such lines gather here and go on a few thousand bytes at a time.
    char* lineRoom() {
        if (madeUsed_ + LINE_ROOM > sizeof made_) {
            gatherMade();
            if (sink_ && bytes_.size() >= PIECE) flush();
        }
        return made_ + madeUsed_;
    }
    void endLineAt(char* lineEnd) {
        if (lineEnd_ == LineEnd::CrLf) *lineEnd++ = '\r';
        *lineEnd++ = '\n';
        madeUsed_ = static_cast<std::size_t>(lineEnd - made_);
    }
    // What is held: the whole text, or with a sink what it has not been given yet.
    const std::string& bytes() { return text_(); }
    // The text itself, moved out: a whole-memory report is a megabyte, not worth a copy.
    std::string take() { return std::move(text_()); }
    // Room for n bytes in all; with a sink the pieces stay small.
    void reserve(std::size_t n) {
        if (!sink_) bytes_.reserve(n);
    }
    // Gives the sink what is held.
    void flush() {
        if (!sink_) return;
        gatherMade();
        sink_(bytes_);
        bytes_.clear();
    }

private:
    static constexpr std::size_t PIECE = 64 * 1024;

    // The text with the lines made in place behind it.
    std::string& text_() {
        if (madeUsed_ != 0) gatherMade();
        return bytes_;
    }
    void gatherMade() {
        bytes_.append(made_, madeUsed_);
        madeUsed_ = 0;
    }

    ReportSink sink_;
    LineEnd lineEnd_ = LineEnd::CrLf;
    std::string bytes_;
    char made_[4096];
    std::size_t madeUsed_ = 0;
};

// The whole report: the header and the sections the options switch on.
std::string buildReport(const Document& document, const OutputOptions& options,
                        const std::vector<std::string>& memoryMapLines);

// Builds the report and writes it to `path` (a temporary file renamed over it, so a failure
// leaves no half-written report). Returns "" or the reason.
std::string writeReport(const Document& document, const OutputOptions& options,
                        const std::vector<std::string>& memoryMapLines, const std::string& path);
// The same, handed to `sink` a piece at a time as it is made.
void writeReport(const Document& document, const OutputOptions& options,
                 const std::vector<std::string>& memoryMapLines, const ReportSink& sink);
// The same, to reportFileName (snapshotFileName).
std::string writeReport(const Document& document, const OutputOptions& options,
                        const std::vector<std::string>& memoryMapLines);

// The report's text widths: its sections' lines, and the annotation listing.
inline constexpr int REPORT_WIDTH = 78;
inline constexpr int LISTING_WIDTH = 77;

// The headings of the report's sections.
namespace section {
inline constexpr std::string_view MEMORY_MAP = "Memory Map:";
inline constexpr std::string_view SYSTEM_VARIABLES = "System Variables:";
inline constexpr std::string_view BASIC_PROGRAM = "BASIC Program:";
inline constexpr std::string_view BASIC_VARIABLES = "BASIC Variables:";
inline constexpr std::string_view DISASSEMBLY = "Disassembly:";
inline constexpr std::string_view DATA_DUMPS = "Data Area Dumps:";
inline constexpr std::string_view USER_GRAPHICS = "User Defined Graphics:";
inline constexpr std::string_view ADDRESS_LABELS = "Address Labels and Descriptions:";
}  // namespace section

// The report's first line: "Disassembly file for " and the snapshot's name in upper case,
// code page 437.
std::string reportTitle(const SnapshotState& snapshot);

// One block of the disassembly or data dump section.
struct ReportBlock {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::string description;  // "" or " : " and the entry's text
    int entry = -1;           // the description it stands for, or -1 for a typed range
};

// The blocks of the disassembly (of the data dumps): the typed range, or every code (data)
// description in table order. A "DESC" with an empty table gives no block at all.
std::vector<ReportBlock> codeBlocks(const OutputOptions& options, const AnnotationTables& tables);
std::vector<ReportBlock> dataBlocks(const OutputOptions& options, const AnnotationTables& tables);

// A block's heading: "From " start " to " end, then its description.
std::string blockHeading(const ReportBlock& block);

// The disassembly section: one block for the code range, or one per code description.
void writeCodeSection(const MemoryImage& memory, const AnnotationTables& tables, const OutputOptions& options,
                      ReportText& out);
// The data dump section: one block for the data range, or one per data description.
void writeDataSection(const MemoryImage& memory, const AnnotationTables& tables, const OutputOptions& options,
                      ReportText& out);

// Appends the dump line of 74 characters for the bytes from `address` up to `end` (at most 16).
void appendDumpLine(std::string& out, const MemoryImage& memory, std::int32_t address, std::int32_t end);
// The 35 grid lines of the user-defined graphics, trailing blanks removed; empty when the
// area between UDG and P RAMT does not hold 1 to 21 characters.
std::vector<std::string> userGraphicsLines(const MemoryImage& memory);

}  // namespace qelt
