// The disassembly as one web page that stands on its own: its style, its script and its
// pictures inside it, links for the operands and a "used by" line for every address that
// instructions refer to.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/counters.h"
#include "report/report.h"

namespace qelt {

// A PNG picture put inside the page.
struct HtmlPicture {
    std::string png;  // the PNG data
    int width = 0;    // in pixels
    int height = 0;
};

// The pictures of the page, drawn by the caller: the core knows no PNG.
struct HtmlPictures {
    std::vector<HtmlPicture> screen;        // the Spectrum screen (one, or none)
    std::vector<HtmlPicture> userGraphics;  // the user-defined graphics, A first
    std::string missing;                    // why there are none, shown in their place
};

// What a run of the program showed, from a trace's map or the trace itself: the rows that ran
// are marked, and what the running program referred to is listed beside the references of
// the code.
struct HtmlRun {
    std::string source;                        // what showed it, as the page names it: "the map game.map"
    std::vector<bool> executed;                // 65,536 flags: an instruction started there
    std::vector<RuntimeReference> references;  // where the source gives them
};

// The run of 65,536 counts of instructions started by address, and its references.
HtmlRun htmlRun(std::string source, std::span<const std::uint32_t> executed,
                std::vector<RuntimeReference> references = {});

// Appends code page 437 text as the page shows it: each character as its glyph in UTF-8,
// and the characters that mean something to HTML (& < > " ') as character references.
void appendHtmlText(std::string& out, std::string_view cp437);

// The page: the report's header and the sections the options switch on, with the pictures.
std::string buildHtml(const Document& document, const OutputOptions& options,
                      const std::vector<std::string>& memoryMapLines, const HtmlPictures& pictures,
                      const HtmlRun* run = nullptr);
// The same handed to `sink` a piece at a time.
void writeHtml(const Document& document, const OutputOptions& options,
               const std::vector<std::string>& memoryMapLines, const HtmlPictures& pictures,
               const ReportSink& sink, const HtmlRun* run = nullptr);
// The same written to `path` (through a temporary file renamed over it). "" or the reason.
std::string writeHtml(const Document& document, const OutputOptions& options,
                      const std::vector<std::string>& memoryMapLines, const HtmlPictures& pictures,
                      const std::string& path, const HtmlRun* run = nullptr);

}  // namespace qelt
