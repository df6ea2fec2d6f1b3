/*
 * Answers questions about a finished or running count: how often an address was read or written,
 * what refers to it, what an instruction refers to, and the sums of a run. Accesses come from
 * three places that never count the same one twice: an array entry for the first instruction, a
 * table for other instructions keyed by from << 16 | to, and a table for the interrupt keyed by
 * address alone. Lookups by address go straight to the array and the interrupt's table, but have
 * to walk the other tables whole, as their hash does not group keys by either half.
 */
#include "machine/counters.h"

#include <algorithm>
#include <bit>

namespace qelt {

namespace {

// A power of two, as the mask and the shift below need; doubling in grow() keeps it one.
constexpr std::size_t FIRST_SLOTS = 1024;
constexpr std::size_t ADDRESSES = 0x10000;

bool byFrom(const RuntimeReference& a, const RuntimeReference& b) { return a.from < b.from; }
bool byTo(const RuntimeReference& a, const RuntimeReference& b) { return a.to < b.to; }

}  // namespace

// 1,024 is 2^10, so the shift is 32 - 10 = 22 and leaves the top ten bits of the hashed key, a
// slot from 0 to 1023. The table grows when the 769th key comes.
ReferenceCounts::ReferenceCounts()
    : slots_(FIRST_SLOTS), mask_(FIRST_SLOTS - 1), growAt_(FIRST_SLOTS * 3 / 4),
      shift_(32 - std::countr_zero(FIRST_SLOTS)) {}

// Probes onward from the key's own slot, as add() does. A free slot proves the key absent, since
// no key is ever removed; there is always one to end the loop, as at most three quarters of the
// slots stay full.
std::uint32_t ReferenceCounts::count(std::uint32_t key) const {
    for (std::size_t i = slotOf(key);; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.count == 0) return 0;
        if (s.key == key) return s.count;
    }
}

// Doubles the table and places every key anew, since a key's slot depends on the table's size. The
// number of keys does not change, so size_ stays.
void ReferenceCounts::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    growAt_ = slots_.size() * 3 / 4;
    // One more bit of the hash for twice the slots; this and the mask must be set before slotOf is
    // called below.
    --shift_;
    for (const Slot& s : old) {
        if (s.count == 0) continue;
        std::size_t i = slotOf(s.key);
        while (slots_[i].count) i = (i + 1) & mask_;
        // The old keys are all different, so the first free slot will do, and the count moves over
        // whole.
        slots_[i] = s;
    }
}

RunCounters::RunCounters() : executed(ADDRESSES), firstRead(ADDRESSES), firstWrite(ADDRESSES) {}

namespace {

// Summed in 64 bits, because each count alone may reach 2^32 - 1.
std::uint64_t total(const FirstAccess& first, const ReferenceCounts& others, const ReferenceCounts& interrupt,
                    std::uint16_t address) {
    std::uint64_t n = first.count + interrupt.count(address);
    // Others only where a first instruction has come.
    if (first.count)
        others.forEach([&](std::uint32_t key, std::uint32_t count) {
            // The low half of a key is the address accessed, the high half the instruction:
            // 0x80005C00 is 8000h accessing 5C00h.
            if ((key & 0xFFFF) == address) n += count;
        });
    return n;
}

// The accesses of one kind to `address`: the first instruction's, the others', the interrupt's.
void accessesTo(std::vector<RuntimeReference>& out, ReferenceKind kind, const FirstAccess& first,
                const ReferenceCounts& others, const ReferenceCounts& interrupt, std::uint16_t address) {
    // `out` already holds the kinds added before; sorting from here on leaves their order alone.
    const std::size_t begin = out.size();
    if (first.count) {
        out.push_back({first.from, address, kind, first.count});
        others.forEach([&](std::uint32_t key, std::uint32_t count) {
            if ((key & 0xFFFF) == address) out.push_back({key >> 16, address, kind, count});
        });
    }
    std::sort(out.begin() + static_cast<long>(begin), out.end(), byFrom);
    // Added after the sort, yet still in order: FROM_INTERRUPT is greater than any 16-bit address.
    if (std::uint32_t n = interrupt.count(address)) out.push_back({FROM_INTERRUPT, address, kind, n});
}

// Jumps, calls or returns that arrive at `address`, sorted by origin. `interrupt` is null for the
// kinds the interrupt does not make, jumps and returns.
void flowsTo(std::vector<RuntimeReference>& out, ReferenceKind kind, const ReferenceCounts& flows,
             const ReferenceCounts* interrupt, std::uint16_t address) {
    const std::size_t begin = out.size();
    flows.forEach([&](std::uint32_t key, std::uint32_t count) {
        if ((key & 0xFFFF) == address) out.push_back({key >> 16, address, kind, count});
    });
    std::sort(out.begin() + static_cast<long>(begin), out.end(), byFrom);
    if (interrupt)
        if (std::uint32_t n = interrupt->count(address)) out.push_back({FROM_INTERRUPT, address, kind, n});
}

// The reverse search: the high half of the key is matched and the low half gives the target. It
// suits only tables keyed by from << 16 | to, not the interrupt's.
void from(std::vector<RuntimeReference>& out, ReferenceKind kind, const ReferenceCounts& counts,
          std::uint16_t address) {
    const std::size_t begin = out.size();
    counts.forEach([&](std::uint32_t key, std::uint32_t count) {
        if (key >> 16 == address) out.push_back({address, static_cast<std::uint16_t>(key & 0xFFFF), kind, count});
    });
    std::sort(out.begin() + static_cast<long>(begin), out.end(), byTo);
}

// An instruction may be the first at one address and a later one at another, so its accesses lie
// in both places. A pair of instruction and address is in just one of them, so no target is listed
// twice for a kind.
void firstFrom(std::vector<RuntimeReference>& out, ReferenceKind kind, const std::vector<FirstAccess>& first,
               const ReferenceCounts& others, std::uint16_t address) {
    const std::size_t begin = out.size();
    // The array is indexed by the address accessed, so finding an instruction means going through
    // all of it. The count is tested too because an unused entry has `from` 0 and would otherwise
    // match an instruction at address 0.
    for (std::size_t a = 0; a < ADDRESSES; ++a)
        if (first[a].count && first[a].from == address)
            out.push_back({address, static_cast<std::uint16_t>(a), kind, first[a].count});
    from(out, kind, others, address);
    // from() sorted only what it added; this merges those with the first accesses.
    std::sort(out.begin() + static_cast<long>(begin), out.end(), byTo);
}

}  // namespace

std::uint64_t RunCounters::reads(std::uint16_t address) const {
    return total(firstRead[address], otherReads, interruptReads, address);
}

std::uint64_t RunCounters::writes(std::uint16_t address) const {
    return total(firstWrite[address], otherWrites, interruptWrites, address);
}

std::vector<RuntimeReference> RunCounters::referencesTo(std::uint16_t address) const {
    std::vector<RuntimeReference> out;
    accessesTo(out, ReferenceKind::Read, firstRead[address], otherReads, interruptReads, address);
    accessesTo(out, ReferenceKind::Write, firstWrite[address], otherWrites, interruptWrites, address);
    flowsTo(out, ReferenceKind::Jump, jumps, nullptr, address);
    flowsTo(out, ReferenceKind::Call, calls, &interruptCalls, address);
    flowsTo(out, ReferenceKind::Return, returns, nullptr, address);
    return out;
}

// The interrupt's references are left out, as they belong to no instruction's address.
std::vector<RuntimeReference> RunCounters::referencesFrom(std::uint16_t address) const {
    std::vector<RuntimeReference> out;
    firstFrom(out, ReferenceKind::Read, firstRead, otherReads, address);
    firstFrom(out, ReferenceKind::Write, firstWrite, otherWrites, address);
    from(out, ReferenceKind::Jump, jumps, address);
    from(out, ReferenceKind::Call, calls, address);
    from(out, ReferenceKind::Return, returns, address);
    return out;
}

std::vector<RuntimeReference> RunCounters::allReferences() const {
    std::vector<RuntimeReference> out;
    // The index is the address accessed; the entry holds only the instruction and its count.
    auto firsts = [&](ReferenceKind kind, const std::vector<FirstAccess>& first) {
        for (std::size_t a = 0; a < first.size(); ++a)
            if (first[a].count) out.push_back({first[a].from, static_cast<std::uint16_t>(a), kind, first[a].count});
    };
    // Keyed by from << 16 | to.
    auto flows = [&](ReferenceKind kind, const ReferenceCounts& counts) {
        counts.forEach([&](std::uint32_t key, std::uint32_t count) {
            out.push_back({key >> 16, static_cast<std::uint16_t>(key & 0xFFFF), kind, count});
        });
    };
    // Keyed by the address.
    auto interrupt = [&](ReferenceKind kind, const ReferenceCounts& counts) {
        counts.forEach([&](std::uint32_t address, std::uint32_t count) {
            out.push_back({FROM_INTERRUPT, static_cast<std::uint16_t>(address), kind, count});
        });
    };
    firsts(ReferenceKind::Read, firstRead);
    flows(ReferenceKind::Read, otherReads);
    interrupt(ReferenceKind::Read, interruptReads);
    firsts(ReferenceKind::Write, firstWrite);
    flows(ReferenceKind::Write, otherWrites);
    interrupt(ReferenceKind::Write, interruptWrites);
    flows(ReferenceKind::Jump, jumps);
    flows(ReferenceKind::Call, calls);
    interrupt(ReferenceKind::Call, interruptCalls);
    flows(ReferenceKind::Return, returns);
    return out;
}

// Tables count with their free slots, so the figure follows their capacity and not the number of
// keys in use.
std::size_t RunCounters::bytes() const {
    std::size_t n = executed.size() * sizeof(std::uint32_t) + (firstRead.size() + firstWrite.size()) * sizeof(FirstAccess);
    for (const ReferenceCounts* r : {&otherReads, &otherWrites, &jumps, &calls, &returns, &interruptReads,
                                     &interruptWrites, &interruptCalls})
        n += r->bytes();
    return n;
}

// Goes through the addresses once for the arrays, then once through each table of accesses.
CounterTotals counterTotals(const RunCounters& c) {
    CounterTotals t;
    for (std::size_t a = 0; a < ADDRESSES; ++a) {
        t.codeAddresses += c.executed[a] != 0;
        // read() and written() do not look at the other instructions' tables: an address there
        // already has a first access.
        t.bytesRead += c.read(static_cast<std::uint16_t>(a));
        t.bytesWritten += c.written(static_cast<std::uint16_t>(a));
        t.reads += c.firstRead[a].count;
        t.writes += c.firstWrite[a].count;
    }
    auto sum = [](const ReferenceCounts& r) {
        std::uint64_t n = 0;
        r.forEach([&](std::uint32_t, std::uint32_t count) { n += count; });
        return n;
    };
    // The interrupt's accesses never enter the first-access arrays, so adding them here counts
    // them once.
    t.reads += sum(c.otherReads) + sum(c.interruptReads);
    t.writes += sum(c.otherWrites) + sum(c.interruptWrites);
    return t;
}

}  // namespace qelt
