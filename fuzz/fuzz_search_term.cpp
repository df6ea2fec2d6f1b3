// parseSearchTerm in all three modes, with a label table that names some texts.
#include <string>

#include "annotations/search_term.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const qelt::AnnotationTables labels = [] {
        qelt::AnnotationTables t;
        t.addressLabels = {{0xC350, "start"}, {0x4000, "3e"}, {0x0012, "short"}};
        return t;
    }();
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::uint8_t> bytes;
    auto mode = static_cast<qelt::SearchMode>(data[0] % 3 + 1);
    if (qelt::parseSearchTerm(text, mode, bytes, labels) && bytes.empty()) __builtin_trap();
    return 0;
}
