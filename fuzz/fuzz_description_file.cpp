// The description-file reader over arbitrary files, and what the program then does with
// the entries it kept: the annotation listing, the editor's picker, the main page with the
// labels in its operands, and writing them back (which must read back as the same tables).
#include <span>

#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "fuzz/annotation_checks.h"
#include "fuzz/fuzz_common.h"
#include "screens/main_screen.h"
#include "tables/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qelt::fuzz::Harness h;
    qelt::AnnotationTables& tables = h.app.document.annotations;
    (void)qelt::decodeDescriptionRecords(std::span(data, size), tables);
    if (tables.addressLabels.size() > 100 || tables.codeDescriptions.size() > 100 ||
        tables.dataDescriptions.size() > 100)
        __builtin_trap();

    qelt::AnnotationTables back;
    (void)qelt::decodeDescriptionRecords(qelt::encodeDescriptionRecords(tables), back);
    if (!qelt::fuzz::sameTables(tables, back)) __builtin_trap();

    (void)qelt::buildAnnotationListing(tables, 40);
    (void)qelt::buildAnnotationListing(tables, 77);
    std::vector<qelt::PickerEntry> entries;
    (void)qelt::buildPickerRows(tables, &entries);
    // The page at the first label, whose operands name the labels. The memory calls every
    // address the labels give: CALL nn at each.
    if (!tables.addressLabels.empty()) {
        h.app.document.memory.clear();
        std::int32_t a = qelt::MEMORY_START;
        for (const auto& l : tables.addressLabels) {
            const int target = l.address;
            h.app.document.writeByte(a++, 0xCD);
            h.app.document.writeByte(a++, target & 0xFF);
            h.app.document.writeByte(a++, target >> 8 & 0xFF);
        }
        h.app.browser.topAddress = qelt::MEMORY_START;
        for (auto mode : {qelt::ViewMode::Assembly, qelt::ViewMode::Hex, qelt::ViewMode::Dump}) {
            h.app.browser.viewMode = mode;
            qelt::renderPage(h.app);
        }
    }
    return 0;
}
