// The description-file reader over arbitrary files, and what the program then does with
// the entries it kept: the annotation listing, the editor's picker, the main page with the
// labels in its operands, and writing them back (which must read back as the same tables).
#include <span>

#include "annotations/annotations.h"
#include "screens/main_screen.h"
#include "fuzz/fuzz_common.h"
#include "tables/text.h"

namespace {

bool sameTables(const qelt::AnnotationTables& a, const qelt::AnnotationTables& b) {
    auto sameRanges = [](const auto& x, const auto& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].range != y[i].range || x[i].description != y[i].description) return false;
        return true;
    };
    if (a.addressLabels.size() != b.addressLabels.size()) return false;
    for (std::size_t i = 0; i < a.addressLabels.size(); ++i)
        if (a.addressLabels[i].address != b.addressLabels[i].address ||
            a.addressLabels[i].label != b.addressLabels[i].label)
            return false;
    return sameRanges(a.codeDescriptions, b.codeDescriptions) &&
           sameRanges(a.dataDescriptions, b.dataDescriptions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qelt::fuzz::Harness h;
    qelt::AnnotationTables& tables = h.app.annotations;
    (void)qelt::decodeDescriptionRecords(std::span(data, size), tables);
    if (tables.addressLabels.size() > 100 || tables.codeDescriptions.size() > 100 ||
        tables.dataDescriptions.size() > 100)
        __builtin_trap();

    qelt::AnnotationTables back;
    (void)qelt::decodeDescriptionRecords(qelt::encodeDescriptionRecords(tables), back);
    if (!sameTables(tables, back)) __builtin_trap();

    (void)qelt::buildAnnotationListing(tables, 40);
    (void)qelt::buildAnnotationListing(tables, 77);
    std::vector<qelt::PickerEntry> entries;
    (void)qelt::buildPickerRows(tables, &entries);
    // The page at the first label, whose operands name the labels. The memory calls every
    // address the labels give: CALL nn at each.
    if (!tables.addressLabels.empty()) {
        h.app.memory.clear();
        std::int32_t a = qelt::MEMORY_START;
        for (const auto& l : tables.addressLabels) {
            const int target = qelt::parseHex(l.address);
            h.app.writeByte(a++, 0xCD);
            h.app.writeByte(a++, target & 0xFF);
            h.app.writeByte(a++, target >> 8 & 0xFF);
        }
        h.app.browser.topAddress = qelt::MEMORY_START;
        for (auto mode : {qelt::ViewMode::Assembly, qelt::ViewMode::Hex, qelt::ViewMode::Dump}) {
            h.app.browser.viewMode = mode;
            qelt::renderPage(h.app);
        }
    }
    return 0;
}
