// The control-file reader over arbitrary bytes, and what the import does with a file it takes:
// the merge into tables that already hold entries, which must keep to their limits; the
// description file written from them, which must read back as the same tables; and the control
// file written from them, which must be read again without refusal.
#include <span>
#include <string_view>

#include "annotations/description_file.h"
#include "annotations/control_file.h"
#include "fuzz/annotation_checks.h"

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
    qelt::AnnotationTables tables;
    tables.addressLabels = {{0x8000, "START"}};
    tables.codeDescriptions = {{0x8000, 0x80FF, "main loop"}};
    if (qelt::mergeControlFile(contents, tables).empty() || !withinLimits(tables)) __builtin_trap();

    qelt::AnnotationTables back;
    (void)qelt::decodeDescriptionRecords(qelt::encodeDescriptionRecords(tables), back);
    if (!qelt::fuzz::sameTables(tables, back)) __builtin_trap();

    const std::string again = qelt::buildControlFile(tables);
    qelt::ControlFileContents reread;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(again.data());
    if (!qelt::readControlFile(std::span(bytes, again.size()), reread).empty()) __builtin_trap();
    return 0;
}
