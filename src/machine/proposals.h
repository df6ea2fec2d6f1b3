// Code and data descriptions proposed from a trace: code where instructions ran, data where
// bytes were read and never run, within the room the description tables have left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotations/tables.h"
#include "machine/counters.h"
#include "machine/execution_map.h"
#include "snapshot/memory.h"

namespace qelt {

struct ProposedDescription {
    AnnotationKind kind = AnnotationKind::Code;
    MemoryRange range;
    std::uint64_t count = 0;  // the instructions that ran there, or the reads
    std::string description;
};

// Over 4000h-FFFFh: a code description for each run of whole instructions that ran
// (executedCode), a data description for each run of bytes that were read and lie in no
// such run. A proposal that a description of its kind in `tables` covers already is left
// out. Where more are left than the table of their kind has room for (MAX_ANNOTATIONS less
// its entries), neighbours are merged across the smallest gaps first (of equal gaps, the
// lowest first) until they fit. Code first, then data, each in address order; the texts say
// how many instructions ran or how many reads there were in the range.
std::vector<ProposedDescription> proposeDescriptions(const MemoryImage& memory, const RunCounters& counters,
                                                     const AnnotationTables& tables);

// The proposals appended to their tables (each table has room for them).
void addProposals(AnnotationTables& tables, const std::vector<ProposedDescription>& proposals);

}  // namespace qelt
