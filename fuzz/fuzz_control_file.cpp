// The control-file reader over arbitrary bytes, and what the import does with a file it takes:
// the merge into tables that already hold entries, which must keep to their limits; the
// description file written from them, which must read back as the same tables; and the control
// file written from them (over memory made of the input), which must be read again whole, with
// every label where SkoolKit keeps it but those said to lie inside an instruction.
#include <set>
#include <span>
#include <string_view>

#include "annotations/control_file.h"
#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "fixtures/skoolkit_ctl.h"
#include "fuzz/annotation_checks.h"
#include "report/control_file_writer.h"

namespace {

bool withinLimits(const qelt::AnnotationTables& t) {
    const std::size_t most = qelt::MAX_ANNOTATIONS;
    if (t.addressLabels.size() > most || t.codeDescriptions.size() > most || t.dataDescriptions.size() > most)
        return false;
    for (const auto& l : t.addressLabels)
        if (l.label.size() > 10) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::ControlFileContents contents;
    const std::string refused = qelt::readControlFile(std::span(data, size), contents);
    if (!refused.empty()) {
        if (refused.rfind("line ", 0) != 0) __builtin_trap();  // a refusal names its line
        return 0;
    }
    if (contents.skipped.size() > qelt::MAX_NAMED_LINES || contents.cutLabels.size() > qelt::MAX_NAMED_LABELS)
        __builtin_trap();
    qelt::AnnotationTables tables;
    tables.addressLabels = {{0x8000, "START"}};
    tables.codeDescriptions = {{0x8000, 0x80FF, "main loop"}};
    if (qelt::mergeControlFile(contents, tables).empty() || !withinLimits(tables)) __builtin_trap();

    qelt::AnnotationTables back;
    (void)qelt::decodeDescriptionRecords(qelt::encodeDescriptionRecords(tables), back);
    if (!qelt::fuzz::sameTables(tables, back)) __builtin_trap();

    // The input is the code the blocks describe, so that labels fall inside instructions.
    qelt::MemoryImage memory;
    for (std::size_t offset = 0; size > 0 && offset < qelt::MEMORY_SIZE; offset += size)
        memory.copyIn(offset, std::span(data, size));
    const qelt::ControlFile again = qelt::buildControlFile(memory, tables);
    qelt::ControlFileContents reread;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(again.text.data());
    if (!qelt::readControlFile(std::span(bytes, again.text.size()), reread).empty() || reread.skippedCount > 0 ||
        reread.outsideCp437 > 0)
        __builtin_trap();
    const qelt::skoolkit::ControlFile read = qelt::skoolkit::read(again.text);
    if (!read.warnings.empty()) __builtin_trap();
    std::set<std::int32_t> inside;
    for (const auto& l : again.labelsInsideInstructions) inside.insert(l.address);
    for (const auto& [address, name] : qelt::skoolkit::toSkool(read, memory, true).dropped)
        if (!inside.count(address)) __builtin_trap();
    return 0;
}
