#include "machine/machine.h"


#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

#include "machine/libz80ex_library.h"
#include "snapshot/snapshot_io.h"
#include "tables/hex.h"

namespace qelt {

namespace {

// libz80ex runs one opcode (a prefix, or the rest of an instruction) at a time and calls back
// for every memory access, with M1 set on opcode fetches. The machine follows each fetch
// through a table of instruction shapes: where an instruction starts (an M1 fetch with no
// prefix pending), how many operand bytes it fetches after its opcode (so that they are not
// counted as reads), whether it is a HALT, and what it does to the flow (so that the next
// instruction's address tells a jump taken from one that was not).

constexpr std::uint8_t PLAIN = 0, AFTER_CB = 1, AFTER_ED = 2, AFTER_INDEX = 3;

constexpr std::uint8_t NO_FLOW = 0, JUMP = 1, CALL = 2, RETURN = 3, CONDITIONAL = 4;

struct Shape {
    std::uint8_t next = PLAIN;  // the group of the next M1 fetch
    std::uint8_t operands = 0;  // bytes fetched after this one without M1
    std::uint8_t flow = NO_FLOW;
    bool halt = false;
};

constexpr int plainOperands(int op) {
    if ((op & 0xC7) == 0x06 || (op & 0xC7) == 0xC6) return 1;  // LD r,n; ALU n
    if (op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38) return 1;
    if (op == 0xD3 || op == 0xDB) return 1;  // OUT (n),A; IN A,(n)
    if ((op & 0xCF) == 0x01) return 2;       // LD rr,nn
    if (op == 0x22 || op == 0x2A || op == 0x32 || op == 0x3A) return 2;
    if ((op & 0xC7) == 0xC2 || op == 0xC3 || (op & 0xC7) == 0xC4 || op == 0xCD) return 2;
    return 0;
}

constexpr std::uint8_t plainFlow(int op) {
    if (op == 0xC3 || op == 0x18 || op == 0xE9) return JUMP;
    if ((op & 0xC7) == 0xC2 || op == 0x10 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38)
        return JUMP + CONDITIONAL;
    if (op == 0xCD || (op & 0xC7) == 0xC7) return CALL;  // CALL nn, RST p
    if ((op & 0xC7) == 0xC4) return CALL + CONDITIONAL;
    if (op == 0xC9) return RETURN;
    if ((op & 0xC7) == 0xC0) return RETURN + CONDITIONAL;
    return NO_FLOW;
}

// Instructions that an index prefix turns from (HL) to (IX+d): one displacement byte more.
constexpr bool indexedMemory(int op) {
    if (op == 0x34 || op == 0x35 || op == 0x36) return true;
    if (op >= 0x40 && op <= 0x7F && op != 0x76) return (op & 0x07) == 6 || (op & 0xF8) == 0x70;
    return op >= 0x80 && op <= 0xBF && (op & 0x07) == 6;
}

constexpr std::uint8_t prefixGroup(int op, std::uint8_t otherwise) {
    return op == 0xCB ? AFTER_CB : op == 0xED ? AFTER_ED : op == 0xDD || op == 0xFD ? AFTER_INDEX : otherwise;
}

constexpr std::array<std::array<Shape, 256>, 4> makeShapes() {
    std::array<std::array<Shape, 256>, 4> t{};
    for (int op = 0; op < 256; ++op) {
        Shape& plain = t[PLAIN][op];
        plain.next = prefixGroup(op, PLAIN);
        if (plain.next == PLAIN) {
            plain.operands = static_cast<std::uint8_t>(plainOperands(op));
            plain.flow = plainFlow(op);
            plain.halt = op == 0x76;
        }
        // CB opcodes have no operands and never jump.
        Shape& ed = t[AFTER_ED][op];
        ed.operands = (op & 0xC7) == 0x43 ? 2 : 0;  // LD (nn),rr; LD rr,(nn)
        ed.flow = (op & 0xC7) == 0x45 ? RETURN : NO_FLOW;  // RETN, RETI
        Shape& index = t[AFTER_INDEX][op];
        if (op == 0xCB) {
            index.operands = 2;  // the displacement, then the opcode, fetched without M1
        } else if (op == 0xED || op == 0xDD || op == 0xFD) {
            index.next = op == 0xED ? AFTER_ED : AFTER_INDEX;
        } else {
            index.operands = static_cast<std::uint8_t>(plainOperands(op) + (indexedMemory(op) ? 1 : 0));
            index.flow = plainFlow(op);
            index.halt = op == 0x76;
        }
    }
    return t;
}

constexpr std::array<std::array<Shape, 256>, 4> SHAPES = makeShapes();

// Flow codes the machine sets itself in place of an instruction's: the next instruction
// follows no other (after a load or a trap), or is the first of the interrupt's handler.
constexpr std::uint8_t FOLLOWS_NOTHING = 8;
constexpr std::uint8_t ENTERED_BY_INTERRUPT = 9;

// libz80ex's functions, found when the first machine is made.
const LibZ80ex* z80ex = nullptr;

constexpr std::uint8_t WATCH_UNTIL = 1;
constexpr std::uint8_t WATCH_TRAP = 2;

inline void increment(std::uint32_t& count) { count += count != UINT32_MAX; }

}  // namespace

struct Machine::Bus {
    std::array<std::uint8_t, 0x10000> memory{};
    Z80EX_CONTEXT* cpu = nullptr;
    RunCounters* counters = nullptr;
    // Its arrays, one load nearer.
    std::uint32_t* executed = nullptr;
    FirstAccess* firstRead = nullptr;
    FirstAccess* firstWrite = nullptr;

    // Following the fetches: the shape of the last opcode fetched (the group of the next
    // fetch, the operand bytes still to come, the flow of the instruction, whether a HALT).
    Shape shape;
    bool interrupting = false;   // inside the interrupt's acknowledge
    std::uint16_t current = 0;   // the address of the instruction running
    std::uint16_t fetchEnd = 0;  // the address after its last byte
    std::uint64_t instructions = 0;

    // Time.
    std::uint64_t frameNumber = 0;
    std::uint32_t frameT = 0;
    bool interruptTaken = false;
    bool halted = false;  // waiting for the interrupt

    // Ports.
    KeyboardMatrix keyboard;
    EarInput ear;
    std::uint8_t portFE = 0;  // the last byte written to port FEh

    // Traps and the address to stop at.
    std::array<std::uint8_t, 0x10000> watched{};
    std::unordered_map<std::uint16_t, Trap> traps;

    std::uint64_t now() const { return frameNumber * FRAME_TSTATES + frameT; }
    bool atBoundary() const { return shape.next == PLAIN && shape.operands == 0; }

    std::uint8_t r() const {
        return static_cast<std::uint8_t>((z80ex->z80ex_get_reg(cpu, regR) & 0x7F) | (z80ex->z80ex_get_reg(cpu, regR7) & 0x80));
    }
    void setR(int value) {
        z80ex->z80ex_set_reg(cpu, regR, static_cast<Z80EX_WORD>(value & 0x7F));
        z80ex->z80ex_set_reg(cpu, regR7, static_cast<Z80EX_WORD>(value & 0x80));
    }

    // What an instruction did to the flow (`flow`; it started at `from`, its bytes ended
    // before `end`), now that the next instruction's address is known: a jump, call or
    // return taken (a conditional one when it did not go on to the next instruction), or the
    // interrupt's entry to its handler. Returns `value`, so that the callbacks can end in it.
    [[gnu::noinline]] Z80EX_BYTE recordFlow(std::uint8_t flow, std::uint16_t from, std::uint16_t end,
                                            std::uint16_t next, Z80EX_BYTE value) {
        if (!counters || flow == FOLLOWS_NOTHING) return value;
        if (flow == ENTERED_BY_INTERRUPT) {
            counters->interruptCalls.add(next);
            return value;
        }
        if ((flow & CONDITIONAL) && next == end) return value;
        const std::uint32_t key = static_cast<std::uint32_t>(from) << 16 | next;
        switch (flow & 3) {
            case CALL:
                counters->calls.add(key);
                break;
            case RETURN:
                counters->returns.add(key);
                break;
            default:
                counters->jumps.add(key);
        }
        return value;
    }

    // The same for the instruction that ran last, before anything else is fetched.
    void resolveFlow(std::uint16_t next) {
        const std::uint8_t flow = shape.flow;
        shape.flow = NO_FLOW;
        recordFlow(flow, current, fetchEnd, next, 0);
    }

    // A read or write the first instruction to make one there did not make: another
    // instruction's, or the interrupt's. Kept out of the callbacks, which need no registers
    // saved while they do not come here.
    [[gnu::noinline]] Z80EX_BYTE countOther(std::uint16_t address, bool write, Z80EX_BYTE value) {
        if (interrupting)
            (write ? counters->interruptWrites : counters->interruptReads).add(address);
        else
            (write ? counters->otherWrites : counters->otherReads)
                .add(static_cast<std::uint32_t>(current) << 16 | address);
        return value;
    }

    // Counted where the first instruction to access the address was this one.
    bool countFirst(FirstAccess* first, std::uint16_t address) {
        FirstAccess& f = first[address];
        if (interrupting || (f.from != current && f.count != 0)) return false;
        f.from = current;
        increment(f.count);
        return true;
    }

    template <bool Counting>
    static Z80EX_BYTE readMemory(Z80EX_CONTEXT*, Z80EX_WORD address, int m1, void* user) {
        Bus& b = *static_cast<Bus*>(user);
        const std::uint8_t value = b.memory[address];
        if (m1) {
            const std::uint8_t group = b.shape.next;
            if (group == PLAIN) {
                // An instruction starts.
                ++b.instructions;
                if constexpr (Counting) {
                    increment(b.executed[address]);
                    const std::uint8_t flow = b.shape.flow;
                    const std::uint16_t from = b.current, end = b.fetchEnd;
                    b.current = address;
                    b.shape = SHAPES[PLAIN][value];
                    b.fetchEnd = static_cast<std::uint16_t>(address + 1 + b.shape.operands);
                    if (flow) return b.recordFlow(flow, from, end, address, value);
                    return value;
                }
            }
            b.shape = SHAPES[group][value];
            if constexpr (Counting) b.fetchEnd = static_cast<std::uint16_t>(address + 1 + b.shape.operands);
        } else if (b.shape.operands) {
            --b.shape.operands;
        } else if constexpr (Counting) {
            if (!b.countFirst(b.firstRead, address)) return b.countOther(address, false, value);
        }
        return value;
    }

    template <bool Counting>
    static void writeMemory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user) {
        Bus& b = *static_cast<Bus*>(user);
        // The ROM ignores writes.
        if (address >= MEMORY_START) b.memory[address] = value;
        if constexpr (Counting) {
            if (!b.countFirst(b.firstWrite, address)) b.countOther(address, true, value);
        }
    }

    static Z80EX_BYTE readPort(Z80EX_CONTEXT* cpu, Z80EX_WORD port, void* user) {
        Bus& b = *static_cast<Bus*>(user);
        // The ULA answers every even port; nothing else is there, and the floating bus is
        // not emulated.
        if (port & 1) return 0xFF;
        std::uint8_t value = static_cast<std::uint8_t>(b.keyboard.read(static_cast<std::uint8_t>(port >> 8)) | 0xA0);
        const bool ear = b.ear ? b.ear(b.now() + static_cast<std::uint64_t>(z80ex->z80ex_op_tstate(cpu)))
                               : (b.portFE & 0x10) != 0;
        if (ear) value |= 0x40;
        return value;
    }

    static void writePort(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user) {
        Bus& b = *static_cast<Bus*>(user);
        if ((port & 1) == 0) b.portFE = value;
    }

    // The data bus during the interrupt acknowledge: nothing drives it (IM 0 runs RST 38h).
    static Z80EX_BYTE interruptVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

    void useCallbacks() {
        executed = counters ? counters->executed.data() : nullptr;
        firstRead = counters ? counters->firstRead.data() : nullptr;
        firstWrite = counters ? counters->firstWrite.data() : nullptr;
        if (counters) {
            z80ex->z80ex_set_memread_callback(cpu, readMemory<true>, this);
            z80ex->z80ex_set_memwrite_callback(cpu, writeMemory<true>, this);
        } else {
            z80ex->z80ex_set_memread_callback(cpu, readMemory<false>, this);
            z80ex->z80ex_set_memwrite_callback(cpu, writeMemory<false>, this);
        }
    }

    // The interrupt, if the Z80 takes it now.
    bool tryInterrupt() {
        const auto pc = static_cast<std::uint16_t>(z80ex->z80ex_get_reg(cpu, regPC));
        interrupting = true;
        const int t = z80ex->z80ex_int(cpu);
        interrupting = false;
        if (t == 0) return false;
        if (shape.flow && !halted) resolveFlow(pc);
        shape.flow = ENTERED_BY_INTERRUPT;
        frameT += static_cast<std::uint32_t>(t);
        interruptTaken = true;
        halted = false;
        return true;
    }

    enum class Event { End, Halt, Watch };

    // Steps until the frame reaches `end` at an instruction's boundary, a HALT, or (when
    // watching) an address watched.
    template <bool Watching>
    Event stepTo(std::uint32_t end, bool& skipWatch) {
        while (frameT < end || !atBoundary()) {
            if (!interruptTaken && frameT < INTERRUPT_TSTATES && atBoundary()) tryInterrupt();
            if constexpr (Watching) {
                if (atBoundary()) {
                    if (skipWatch)
                        skipWatch = false;
                    else if (watched[z80ex->z80ex_get_reg(cpu, regPC)])
                        return Event::Watch;
                }
            }
            frameT += static_cast<std::uint32_t>(z80ex->z80ex_step(cpu));
            if (shape.halt) {
                shape.halt = false;
                return Event::Halt;
            }
        }
        return Event::End;
    }
};

std::string stopReasonText(const RunResult& r, const RunLimits& limits) {
    const std::string at = hex4(r.pc);
    switch (r.reason) {
        case StopReason::Frames:
            return "stopped at " + at + " after " + std::to_string(limits.frames) + " frames";
        case StopReason::TStates:
            return "stopped at " + at + " after " + std::to_string(limits.tstates.value_or(r.tstates)) + " T-states";
        case StopReason::Reached:
            return "stopped at " + at + ": PC got there";
        case StopReason::HaltedWithInterruptsOff:
            return "halted with interrupts off at " + at;
        case StopReason::Stopped:
            return "stopped at " + at + " by the user";
        case StopReason::Trapped:
            return "stopped at " + at + " by a trap";
    }
    return "stopped at " + at;
}

Machine::Machine(const RomImage& rom) : rom_(rom), bus_(std::make_unique<Bus>()) {
    std::string problem;
    z80ex = libZ80ex(&problem);
    if (!z80ex) throw std::runtime_error(cannotLoad(LIBZ80EX_FILE, LIBZ80EX_PACKAGE, problem));
    Bus& b = *bus_;
    b.cpu = z80ex->z80ex_create(Bus::readMemory<false>, &b, Bus::writeMemory<false>, &b, Bus::readPort, &b,
                         Bus::writePort, &b, Bus::interruptVector, &b);
    std::copy(rom.bytes.begin(), rom.bytes.end(), b.memory.begin());
}

Machine::~Machine() { z80ex->z80ex_destroy(bus_->cpu); }

void Machine::load(const MemoryImage& ram, const Z80Registers& registers) {
    Bus& b = *bus_;
    std::copy(rom_.bytes.begin(), rom_.bytes.end(), b.memory.begin());
    ram.copyOut(0, std::span(b.memory).subspan(MEMORY_START));
    z80ex->z80ex_reset(b.cpu);
    Z80Registers r = registers;
    if (pcFromRomStack(r)) {
        const int at = (r.sp - 2) & 0xFFFF;
        r.pc = static_cast<std::uint16_t>(b.memory[static_cast<std::size_t>(at)] |
                                          b.memory[static_cast<std::size_t>((at + 1) & 0xFFFF)] << 8);
    }
    setRegisters(r);
    b.portFE = r.border & 0x07;
    b.frameNumber = 0;
    b.frameT = r.tstates.value_or(0) % FRAME_TSTATES;
    b.interruptTaken = b.frameT >= INTERRUPT_TSTATES;
    b.shape = Shape{};
    b.shape.flow = FOLLOWS_NOTHING;
    b.halted = false;
    b.instructions = 0;
}

Z80Registers Machine::registers() const {
    const Bus& b = *bus_;
    auto get = [&](Z80_REG_T reg) { return z80ex->z80ex_get_reg(b.cpu, reg); };
    auto high = [](Z80EX_WORD w) { return static_cast<std::uint8_t>(w >> 8); };
    auto low = [](Z80EX_WORD w) { return static_cast<std::uint8_t>(w & 0xFF); };
    Z80Registers r;
    r.a = high(get(regAF)), r.f = low(get(regAF));
    r.bc = get(regBC), r.de = get(regDE), r.hl = get(regHL);
    r.aAlt = high(get(regAF_)), r.fAlt = low(get(regAF_));
    r.bcAlt = get(regBC_), r.deAlt = get(regDE_), r.hlAlt = get(regHL_);
    r.ix = get(regIX), r.iy = get(regIY), r.sp = get(regSP), r.pc = get(regPC);
    r.i = low(get(regI));
    r.r = b.r();
    r.iff1 = get(regIFF1) != 0, r.iff2 = get(regIFF2) != 0;
    r.interruptMode = low(get(regIM));
    r.border = b.portFE & 0x07;
    r.tstates = b.frameT;
    return r;
}

void Machine::setRegisters(const Z80Registers& r) {
    Bus& b = *bus_;
    auto set = [&](Z80_REG_T reg, int value) { z80ex->z80ex_set_reg(b.cpu, reg, static_cast<Z80EX_WORD>(value)); };
    set(regAF, r.a << 8 | r.f);
    set(regBC, r.bc), set(regDE, r.de), set(regHL, r.hl);
    set(regAF_, r.aAlt << 8 | r.fAlt);
    set(regBC_, r.bcAlt), set(regDE_, r.deAlt), set(regHL_, r.hlAlt);
    set(regIX, r.ix), set(regIY, r.iy), set(regSP, r.sp), set(regPC, r.pc);
    set(regI, r.i);
    b.setR(r.r);
    set(regIFF1, r.iff1), set(regIFF2, r.iff2);
    set(regIM, std::min<int>(r.interruptMode, 2));
    b.portFE = static_cast<std::uint8_t>((b.portFE & ~0x07) | (r.border & 0x07));
    // Wherever PC now is, no instruction led there.
    b.shape.flow = FOLLOWS_NOTHING;
}

std::uint8_t Machine::peek(std::uint16_t address) const { return bus_->memory[address]; }

void Machine::poke(std::uint16_t address, std::uint8_t value) {
    if (address >= MEMORY_START) bus_->memory[address] = value;
}

MemoryImage Machine::ram() const {
    MemoryImage m;
    m.copyIn(0, std::span(bus_->memory).subspan(MEMORY_START));
    return m;
}

std::uint8_t Machine::border() const { return bus_->portFE & 0x07; }
std::uint64_t Machine::tstates() const { return bus_->now(); }
std::uint64_t Machine::frame() const { return bus_->frameNumber; }
std::uint32_t Machine::frameTState() const { return bus_->frameT; }
KeyboardMatrix& Machine::keyboard() { return bus_->keyboard; }
void Machine::setEarInput(EarInput input) { bus_->ear = std::move(input); }

void Machine::setTrap(std::uint16_t address, Trap trap) {
    bus_->traps[address] = std::move(trap);
    bus_->watched[address] |= WATCH_TRAP;
}

void Machine::clearTrap(std::uint16_t address) {
    bus_->traps.erase(address);
    bus_->watched[address] &= static_cast<std::uint8_t>(~WATCH_TRAP);
}

void Machine::setCounters(RunCounters* counters) {
    bus_->counters = counters;
    bus_->shape.flow = FOLLOWS_NOTHING;
    bus_->useCallbacks();
}

RunResult Machine::run(const RunLimits& limits, const RunHooks& hooks) {
    Bus& b = *bus_;
    RunResult result;
    const std::uint64_t startT = b.now();
    const std::uint64_t startInstructions = b.instructions;
    const std::uint64_t stopT = limits.tstates ? startT + *limits.tstates : UINT64_MAX;
    if (limits.until) b.watched[*limits.until] |= WATCH_UNTIL;
    const bool watching = limits.until || !b.traps.empty();
    bool skipWatch = false;
    bool frameBegins = true;

    auto finish = [&](StopReason reason) {
        if (limits.until) b.watched[*limits.until] &= static_cast<std::uint8_t>(~WATCH_UNTIL);
        result.reason = reason;
        result.pc = static_cast<std::uint16_t>(z80ex->z80ex_get_reg(b.cpu, regPC));
        result.tstates = b.now() - startT;
        result.instructions = b.instructions - startInstructions;
        return result;
    };

    while (true) {
        if (frameBegins && hooks.frameStart) hooks.frameStart(*this);
        frameBegins = false;
        // This frame ends at FRAME_TSTATES, or earlier where the T-states run out.
        const std::uint64_t frameBase = b.frameNumber * FRAME_TSTATES;
        std::uint32_t end = FRAME_TSTATES;
        if (stopT <= frameBase)
            end = 0;
        else if (stopT - frameBase < FRAME_TSTATES)
            end = static_cast<std::uint32_t>(stopT - frameBase);
        if (b.halted) {
            // A halted Z80 runs NOPs (4 T-states each, R counting) until the interrupt.
            if (!b.interruptTaken && b.frameT < INTERRUPT_TSTATES && b.tryInterrupt()) continue;
            if (b.frameT < end) {
                const std::uint32_t n = (end - b.frameT + 3) / 4;
                b.frameT += 4 * n;
                b.setR(b.r() + static_cast<int>(n));
            }
        } else {
            const Bus::Event e = watching ? b.stepTo<true>(end, skipWatch) : b.stepTo<false>(end, skipWatch);
            if (e == Bus::Event::Halt) {
                if (!z80ex->z80ex_get_reg(b.cpu, regIFF1)) return finish(StopReason::HaltedWithInterruptsOff);
                b.halted = true;
                continue;
            }
            if (e == Bus::Event::Watch) {
                const auto pc = static_cast<std::uint16_t>(z80ex->z80ex_get_reg(b.cpu, regPC));
                const std::uint8_t w = b.watched[pc];
                // The jump, call or return that led here happened, whatever the trap does.
                if (b.shape.flow) b.resolveFlow(pc);
                if ((w & WATCH_UNTIL) && b.instructions > startInstructions) return finish(StopReason::Reached);
                TrapAction action = TrapAction::Execute;
                if (w & WATCH_TRAP) action = b.traps.at(pc)(*this);
                if (action == TrapAction::Stop) return finish(StopReason::Trapped);
                // Execute runs the instruction there; Resume goes on from where the trap put
                // the machine, which is watched in its turn unless the trap left PC as it was.
                skipWatch = action == TrapAction::Execute || z80ex->z80ex_get_reg(b.cpu, regPC) == pc;
                if (action == TrapAction::Resume) b.shape.flow = FOLLOWS_NOTHING;
                continue;
            }
        }
        if (b.frameT < FRAME_TSTATES) return finish(StopReason::TStates);
        b.frameT -= FRAME_TSTATES;
        ++b.frameNumber;
        b.interruptTaken = false;
        ++result.frames;
        frameBegins = true;
        const bool goOn = !hooks.frameEnd || hooks.frameEnd(*this);
        if (result.frames >= limits.frames) return finish(StopReason::Frames);
        if (!goOn) return finish(StopReason::Stopped);
    }
}

int fetchedLength(std::span<const std::uint8_t> bytes) {
    Shape shape;
    std::size_t i = 0;
    do {
        if (i >= bytes.size()) return 0;
        shape = SHAPES[shape.next][bytes[i++]];
    } while (shape.next != PLAIN);
    i += shape.operands;
    return i <= bytes.size() ? static_cast<int>(i) : 0;
}

std::vector<std::uint8_t> machineSnapshot(const Machine& machine) {
    return encodeZ80Version3(machine.ram(), machine.registers());
}

}  // namespace qelt
