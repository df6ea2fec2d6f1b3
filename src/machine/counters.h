// What a run of the machine counts: for every address the instructions that started there,
// the reads and the writes (instruction fetches are not reads), and the run-time references:
// which instruction read or wrote an address, or jumped, called or returned to it, how often.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelt {

enum class ReferenceKind : std::uint8_t { Read, Write, Jump, Call, Return };
inline constexpr std::size_t REFERENCE_KINDS = 5;

// The `from` of what the maskable interrupt itself did: its pushes (Write), the IM 2 vector
// (Read) and the entry to its handler (Call).
inline constexpr std::uint32_t FROM_INTERRUPT = 0x10000;

struct RuntimeReference {
    std::uint32_t from = 0;  // the address of the instruction, or FROM_INTERRUPT
    std::uint16_t to = 0;
    ReferenceKind kind = ReferenceKind::Read;
    std::uint32_t count = 0;
    bool operator==(const RuntimeReference&) const = default;
};

// Counts by a 32-bit key: an open-addressed table that grows as keys come.
class ReferenceCounts {
public:
    ReferenceCounts();
    void add(std::uint32_t key) {
        std::size_t i = slotOf(key);
        while (true) {
            Slot& s = slots_[i];
            if (s.count == 0) {
                s.key = key;
                s.count = 1;
                if (++size_ > growAt_) grow();
                return;
            }
            if (s.key == key) {
                s.count += s.count != UINT32_MAX;
                return;
            }
            i = (i + 1) & mask_;
        }
    }
    std::uint32_t count(std::uint32_t key) const;
    std::size_t size() const { return size_; }
    std::size_t bytes() const { return slots_.size() * sizeof(Slot); }
    template <class F>
    void forEach(F f) const {
        for (const Slot& s : slots_)
            if (s.count) f(s.key, s.count);
    }

private:
    struct Slot {
        std::uint32_t key = 0;
        std::uint32_t count = 0;  // 0: free
    };
    std::size_t slotOf(std::uint32_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B1u) >> shift_) & mask_;
    }
    void grow();
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t growAt_ = 0;
    int shift_ = 0;
    std::size_t size_ = 0;
};

// The count of one kind of access at one address by the first instruction that made it
// there; the accesses of other instructions are counted by from << 16 | to beside it.
struct FirstAccess {
    std::uint32_t count = 0;  // 0: none yet
    std::uint16_t from = 0;
};

struct RunCounters {
    // 65,536 counts by address of the instructions that started there; a count stops at
    // 2^32 - 1, as every count here does.
    std::vector<std::uint32_t> executed;
    // Reads and writes by instructions (fetching an instruction reads nothing).
    std::vector<FirstAccess> firstRead, firstWrite;
    ReferenceCounts otherReads, otherWrites;
    // Jumps, calls and returns taken, by from << 16 | to.
    ReferenceCounts jumps, calls, returns;
    // What the interrupt did, by address: its IM 2 vector, its pushes, its handler.
    ReferenceCounts interruptReads, interruptWrites, interruptCalls;

    RunCounters();

    std::uint64_t reads(std::uint16_t address) const;
    std::uint64_t writes(std::uint16_t address) const;
    bool read(std::uint16_t address) const { return firstRead[address].count || interruptReads.count(address); }
    bool written(std::uint16_t address) const {
        return firstWrite[address].count || interruptWrites.count(address);
    }

    // Every reference to `address`: by kind (reads, writes, jumps, calls, returns), then by
    // the address they come from, the interrupt's last.
    std::vector<RuntimeReference> referencesTo(std::uint16_t address) const;
    // Every reference an instruction at `address` made, by kind and then by address.
    std::vector<RuntimeReference> referencesFrom(std::uint16_t address) const;
    // Every reference of the run, in no order: what referencesTo gives of each address, found
    // in one pass over the counters.
    std::vector<RuntimeReference> allReferences() const;
    // The memory the counters hold.
    std::size_t bytes() const;
};

// Sums of the counters, for the summary of a run.
struct CounterTotals {
    std::uint64_t reads = 0, writes = 0;
    std::uint32_t codeAddresses = 0;  // where an instruction started
    std::uint32_t bytesRead = 0, bytesWritten = 0;
};
CounterTotals counterTotals(const RunCounters& counters);

}  // namespace qelt
