/*
 * Turns a run's counters into proposals without touching the tables; addProposals appends them in
 * a separate step. Code ranges come from executedCode, and data ranges are the addresses with
 * reads that no code range holds. Both kinds then take the same path: ranges already described are
 * dropped, the rest are merged to the room left, and counts are summed last. That room is measured
 * while proposing, so the tables should gain no entries before the proposals are added.
 */
#include "machine/proposals.h"

#include <algorithm>
#include <numeric>

namespace qelt {

namespace {

constexpr std::size_t ADDRESSES = 0x10000;

// Runs of addresses where `flag` holds, within 4000h-FFFFh.
template <typename Flag>
std::vector<MemoryRange> runsOf(Flag flag) {
    std::vector<MemoryRange> runs;
    // The counter is wider than 16 bits so that it can step past FFFFh and end the loop. Flags at
    // 8000h, 8001h and 8003h give the runs 8000h-8001h and 8003h-8003h.
    for (std::int32_t a = MEMORY_START; a <= MEMORY_END; ++a) {
        if (!flag(a)) continue;
        if (!runs.empty() && runs.back().end + 1 == a)
            runs.back().end = a;
        else
            runs.push_back({a, a});
    }
    return runs;
}

// The runs joined across their smallest gaps until at most `room` are left.
std::vector<MemoryRange> mergedToFit(std::vector<MemoryRange> runs, int room) {
    // Past this line room is at least 1, and past the next there are at least two runs, so the
    // unsigned subtractions below cannot wrap.
    if (room <= 0) return {};
    if (runs.size() <= static_cast<std::size_t>(room)) return runs;
    // The gaps are independent of one another: merging across the smallest ones first is
    // merging across the (count - room) smallest.
    std::vector<std::size_t> gaps(runs.size() - 1);
    std::iota(gaps.begin(), gaps.end(), 0);
    // One more than the number of bytes between the two runs, which is enough for ordering.
    auto width = [&](std::size_t i) { return runs[i + 1].start - runs[i].end; };
    std::stable_sort(gaps.begin(), gaps.end(), [&](std::size_t a, std::size_t b) { return width(a) < width(b); });
    std::vector<bool> joined(runs.size() - 1, false);
    // Each join removes one run: 5 runs with room for 3 need 2 joins, the first two gaps in sorted
    // order.
    for (std::size_t k = 0; k < runs.size() - static_cast<std::size_t>(room); ++k) joined[gaps[k]] = true;
    std::vector<MemoryRange> out{runs.front()};
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (joined[i - 1])
            out.back().end = runs[i].end;
        else
            out.push_back(runs[i]);
    }
    return out;
}

// One description must hold the whole range; two that cover it only together do not count.
bool covered(const std::vector<RangeDescription>& existing, const MemoryRange& r) {
    return std::any_of(existing.begin(), existing.end(),
                       [&](const RangeDescription& d) { return d.start <= r.start && r.end <= d.end; });
}

}  // namespace

std::vector<ProposedDescription> proposeDescriptions(const MemoryImage& memory, const RunCounters& counters,
                                                     const AnnotationTables& tables) {
    const std::vector<MemoryRange> code = executedCode(memory, counters.executed);
    std::vector<bool> inCode(ADDRESSES, false);
    for (const MemoryRange& r : code) std::fill(inCode.begin() + r.start, inCode.begin() + r.end + 1, true);
    // Reads by address, from every instruction and the interrupt.
    std::vector<std::uint64_t> reads(ADDRESSES, 0);
    for (std::size_t a = 0; a < ADDRESSES; ++a) reads[a] = counters.firstRead[a].count;
    // The low 16 bits of a key are the address read, so entries that differ only above them add
    // up.
    counters.otherReads.forEach([&](std::uint32_t key, std::uint32_t n) { reads[key & 0xFFFF] += n; });
    counters.interruptReads.forEach([&](std::uint32_t key, std::uint32_t n) { reads[key & 0xFFFF] += n; });
    const std::vector<MemoryRange> data =
        runsOf([&](std::int32_t a) { return reads[static_cast<std::size_t>(a)] && !inCode[static_cast<std::size_t>(a)]; });

    std::vector<ProposedDescription> out;
    auto propose = [&](AnnotationKind kind, const std::vector<MemoryRange>& runs,
                       const std::vector<RangeDescription>& existing) {
        std::vector<MemoryRange> left;
        for (const MemoryRange& r : runs)
            if (!covered(existing, r)) left.push_back(r);
        for (const MemoryRange& r : mergedToFit(left, MAX_ANNOTATIONS - annotationCount(tables, kind))) {
            // Joined gaps are summed too, so a data range merged across code includes the reads of
            // those code bytes.
            std::uint64_t n = 0;
            for (std::int32_t a = r.start; a <= r.end; ++a)
                n += kind == AnnotationKind::Code ? counters.executed[static_cast<std::size_t>(a)]
                                                  : reads[static_cast<std::size_t>(a)];
            const std::string text = kind == AnnotationKind::Code
                                         ? "Traced code: " + std::to_string(n) + " instructions run"
                                         : "Traced data: " + std::to_string(n) + " reads";
            out.push_back({kind, r, n, text});
        }
    };
    propose(AnnotationKind::Code, code, tables.codeDescriptions);
    propose(AnnotationKind::Data, data, tables.dataDescriptions);
    return out;
}

void addProposals(AnnotationTables& tables, const std::vector<ProposedDescription>& proposals) {
    for (const ProposedDescription& p : proposals)
        addDescription(tables, p.kind, p.range.start, p.range.end, p.description);
}

}  // namespace qelt
