// Shared by the fuzz targets that read annotations: whether two sets of tables hold the same
// entries in the same order.
#pragma once

#include "annotations/tables.h"

namespace qelt::fuzz {

inline bool sameTables(const AnnotationTables& a, const AnnotationTables& b) {
    auto sameRanges = [](const auto& x, const auto& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].start != y[i].start || x[i].end != y[i].end || x[i].description != y[i].description)
                return false;
        return true;
    };
    if (a.addressLabels.size() != b.addressLabels.size()) return false;
    for (std::size_t i = 0; i < a.addressLabels.size(); ++i)
        if (a.addressLabels[i].address != b.addressLabels[i].address ||
            a.addressLabels[i].label != b.addressLabels[i].label)
            return false;
    return sameRanges(a.codeDescriptions, b.codeDescriptions) && sameRanges(a.dataDescriptions, b.dataDescriptions);
}

}  // namespace qelt::fuzz
