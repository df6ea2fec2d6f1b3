// The description-file reader over arbitrary files.
#include <cstdio>

#include "annotations/annotations.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = qelt::fuzz::writeInput(data, size, ".dsc");
    qelt::AnnotationTables tables;
    (void)qelt::loadDescriptionFile(tables, path);
    if (tables.addressLabels.size() > 100 || tables.codeDescriptions.size() > 100 ||
        tables.dataDescriptions.size() > 100)
        __builtin_trap();
    std::remove(path.c_str());
    return 0;
}
