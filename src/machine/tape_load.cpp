#include "machine/tape_load.h"

#include <algorithm>
#include <utility>

#include "machine/machine.h"
#include "tables/hex.h"

namespace qelt {

namespace {

// KEY-INPUT, where the 48K ROM's editor first asks for a key after the reset.
constexpr std::uint16_t KEY_INPUT = 0x10A8;
// The reset reaches KEY-INPUT in under two seconds; a ROM that never gets there has the keys
// typed after this many frames all the same.
constexpr std::uint64_t BOOT_FRAMES = 250;
// Frames a key is held, and frames with nothing held after it: the ROM takes a key held at
// one interrupt, and the same key again only once it has been let go for five.
constexpr std::uint64_t KEY_HOLD = 5, KEY_GAP = 10;
// One second of the program running after the tape, and the slack of the default bound.
constexpr std::uint64_t ONE_SECOND = 50;
constexpr std::uint64_t SLACK_FRAMES = 60 * ONE_SECOND;
// The silence after a block's last edge in which LD-BYTES gives up on the next byte: it
// counts B from B2h to 0 in steps of 59 T-states (some 4,600), with room to spare.
constexpr std::uint64_t ROM_TIMEOUT_SILENCE = 7000;

// The 48K ROM's SA/LD-RET to LD-SAMPLE (053Fh-0604h) and KEY-INPUT's first instructions, by
// their FNV-1a hashes: the ROM that the loader's registers and the key wait are worked out
// for. Another ROM (opense, or one of --rom) is run as it is, its loader edge by edge.
constexpr std::uint32_t LOADER_HASH = 0x6B77FE58;
constexpr std::uint32_t KEY_INPUT_HASH = 0xA91E315D;

std::uint32_t fnv1a(const RomImage& rom, std::size_t from, std::size_t to) {
    std::uint32_t h = 0x811C9DC5;
    for (std::size_t i = from; i < to; ++i) h = (h ^ rom.bytes[i]) * 0x01000193;
    return h;
}

SpectrumKey key(const char* name) { return *spectrumKeyNamed(name); }

Z80Registers resetRegisters() {
    Z80Registers r;
    r.a = 0xFF;
    r.f = 0xFF;
    r.sp = 0xFFFF;
    r.pc = 0;
    r.interruptMode = 0;
    r.iff1 = r.iff2 = false;
    return r;
}

void pokeStack(Machine& m, std::uint16_t sp, bool returned) {
    std::uint16_t at = sp;
    for (std::uint16_t address : romLoaderStack(returned)) {
        at = static_cast<std::uint16_t>(at - 2);
        m.poke(at, static_cast<std::uint8_t>(address & 0xFF));
        m.poke(static_cast<std::uint16_t>(at + 1), static_cast<std::uint8_t>(address >> 8));
    }
}

void setLoaderRegisters(Z80Registers& r, const RomLoadRegisters& l) {
    r.a = l.a;
    r.f = l.f;
    r.bc = static_cast<std::uint16_t>(l.b << 8 | l.c);
    r.de = static_cast<std::uint16_t>(l.d << 8 | l.e);
    r.hl = static_cast<std::uint16_t>(l.h << 8 | l.l);
    r.ix = l.ix;
    r.aAlt = l.aAlt;
    r.fAlt = l.fAlt;
    // LD-BYTES runs with interrupts off; SA/LD-RET turns them on again.
    r.iff1 = r.iff2 = false;
}

class Session {
public:
    Session(Tape& tape, const RomImage& rom, const TapeLoadOptions& options,
            const TapeLoadProgressFunction& progress)
        : tape_(tape), machine_(rom), options_(options), progress_(progress) {
        rom48_ = fnv1a(rom, SA_LD_RET, LD_BYTES_END) == LOADER_HASH;
        keyInput48_ = fnv1a(rom, KEY_INPUT, KEY_INPUT + 12) == KEY_INPUT_HASH;
    }

    TapeLoadResult run();

private:
    TrapAction enterLoader(Machine& m);
    TrapAction leaveLoader(Machine& m);
    bool frameEnd(const Machine& m);
    void letGoOfTyping(Machine& m);

    Tape& tape_;
    Machine machine_;
    const TapeLoadOptions& options_;
    const TapeLoadProgressFunction& progress_;
    bool rom48_ = false;
    bool keyInput48_ = false;
    std::vector<KeyPress> presses_;
    std::uint64_t bound_ = 0;
    std::uint64_t enterFrame_ = 0;
    std::uint64_t lastPressEnd_ = 0;
    std::optional<std::uint64_t> quietSince_;  // the frame the tape stopped or ended
    std::optional<TapeBlockLoad> edgeLoad_;    // LD-BYTES reading edge by edge, until it returns
    bool started_ = false;                     // the tape has started (with ENTER)
    bool typing_ = false;                      // LOAD "" and ENTER are among the presses
    bool stopped_ = false;
    bool playedOut_ = false;
    TapeLoadResult result_;
};

// ENTER let go as the tape starts: nothing typed is held while the program loads.
void Session::letGoOfTyping(Machine& m) {
    if (!typing_) return;
    typing_ = false;
    presses_ = options_.presses;
    holdKeysOfFrame(m.keyboard(), presses_, m.frame());
}

TrapAction Session::enterLoader(Machine& m) {
    const std::uint64_t now = m.tstates();
    letGoOfTyping(m);
    // The loader waits for the tape: it plays (again, after a stop block).
    tape_.play(now);
    const Z80Registers r = m.registers();
    TapeBlockLoad load;
    load.start = r.ix;
    load.frame = m.frame();
    RomLoadRegisters entry;
    entry.a = r.a;
    entry.f = r.f;
    entry.d = static_cast<std::uint8_t>(r.de >> 8);
    entry.e = static_cast<std::uint8_t>(r.de);
    entry.ix = r.ix;
    load.verify = (r.f & 0x01) == 0;
    RomLoadLevels levels;
    levels.atEntry = tape_.level(now);
    const std::optional<int> found =
        options_.romBlocksAtOnce && rom48_ ? tape_.toStandardData(now) : std::nullopt;
    if (!found) {
        load.block = tape_.block();
        edgeLoad_ = load;
        return TrapAction::Execute;
    }
    load.block = *found;
    levels.afterSync = tape_.level(now);
    const TapeBlock& block = tape_.blocks()[static_cast<std::size_t>(*found)];
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    const RomLoadResult done = romLoadBytes(
        entry, block.data, levels, [&](std::uint16_t a) { return m.peek(a); },
        [&](std::uint16_t a, std::uint8_t v) { writes.emplace_back(a, v); });
    Z80Registers after = r;
    if (done.outcome == RomLoadOutcome::OutOfData && tape_.silenceAfter(*found) < ROM_TIMEOUT_SILENCE) {
        // What follows the block's data decides how the loader ends: it reads on from its
        // flag byte, edge by edge, the pilot and sync pulses passed.
        setLoaderRegisters(after, romLoaderAtData(entry, levels));
        pokeStack(m, r.sp, false);
        after.sp = static_cast<std::uint16_t>(r.sp - 2);
        after.pc = LD_MARKER;
        m.setRegisters(after);
        edgeLoad_ = load;
        return TrapAction::Resume;
    }
    for (auto [address, value] : writes) m.poke(address, value);
    pokeStack(m, r.sp, true);
    setLoaderRegisters(after, done.registers);
    after.pc = SA_LD_RET;
    m.setRegisters(after);
    tape_.pastStandardData(now);
    load.atOnce = true;
    load.outcome = done.outcome;
    load.stored = done.stored;
    result_.romLoads.push_back(load);
    return TrapAction::Resume;
}

// SA/LD-RET after LD-BYTES read edge by edge: how it went.
TrapAction Session::leaveLoader(Machine& m) {
    if (!edgeLoad_) return TrapAction::Execute;
    const Z80Registers r = m.registers();
    TapeBlockLoad load = *edgeLoad_;
    edgeLoad_.reset();
    // The block it read (or, past it, the pause the tape is in now).
    load.block = tape_.block();
    load.stored = static_cast<std::uint16_t>(r.ix - load.start);
    load.outcome = (r.f & 0x01) ? RomLoadOutcome::Loaded : RomLoadOutcome::OutOfData;
    result_.romLoads.push_back(load);
    return TrapAction::Execute;
}

bool Session::frameEnd(const Machine& m) {
    const std::uint64_t frame = m.frame();
    if (progress_) {
        TapeLoadProgress p;
        p.block = tape_.block();
        p.blocks = static_cast<int>(tape_.blocks().size());
        p.played = tape_.played();
        p.frame = frame;
        p.frames = bound_;
        if (!progress_(p)) {
            stopped_ = true;
            return false;
        }
    }
    if (!started_) return true;
    // Stopped while the ROM's loader waits for it: the tape is started again, as the person
    // at the recorder would.
    const std::uint16_t pc = m.registers().pc;
    if (!tape_.playing() && !tape_.ended() && rom48_ && pc >= LD_BYTES && pc < LD_BYTES_END)
        tape_.play(m.tstates());
    if (tape_.playing()) {
        quietSince_.reset();
        return true;
    }
    if (!quietSince_) quietSince_ = frame;
    if (frame >= *quietSince_ + ONE_SECOND && frame >= lastPressEnd_ + ONE_SECOND) {
        playedOut_ = true;
        return false;
    }
    return true;
}

TapeLoadResult Session::run() {
    Machine& m = machine_;
    MemoryImage zeros;
    m.load(zeros, resetRegisters());
    m.setEarInput([this](std::uint64_t t) { return tape_.level(t); });
    m.setTrap(LD_BYTES, [this](Machine& mm) { return enterLoader(mm); });
    m.setTrap(SA_LD_RET, [this](Machine& mm) { return leaveLoader(mm); });

    const std::uint64_t tapeFrames = tape_.length() / FRAME_TSTATES + 1;
    bound_ = options_.frames.value_or(BOOT_FRAMES + tapeFrames + ONE_SECOND + SLACK_FRAMES);
    for (const KeyPress& p : options_.presses) lastPressEnd_ = std::max(lastPressEnd_, p.frame + p.frames);

    presses_ = options_.presses;
    RunHooks hooks;
    hooks.frameStart = [this](Machine& mm) {
        if (!started_ && enterFrame_ > 0 && mm.frame() >= enterFrame_) {
            started_ = true;
            tape_.play(mm.tstates());
        }
        holdKeysOfFrame(mm.keyboard(), presses_, mm.frame());
    };
    hooks.frameEnd = [this](const Machine& mm) { return frameEnd(mm); };

    // The reset, to the ROM's first wait for a key.
    RunLimits limits;
    limits.frames = std::min(bound_, BOOT_FRAMES);
    if (keyInput48_) limits.until = KEY_INPUT;
    RunResult r = m.run(limits, hooks);
    // LOAD "" and ENTER (SYMBOL SHIFT and P give a quote); the tape starts with ENTER. J
    // gives LOAD in the 48K ROM's K mode; another ROM (opense's) takes the word letter by
    // letter.
    std::vector<std::vector<SpectrumKey>> strokes;
    if (keyInput48_)
        strokes = {{key("J")}};
    else
        strokes = {{key("L")}, {key("O")}, {key("A")}, {key("D")}};
    strokes.push_back({key("SS"), key("P")});
    strokes.push_back({key("SS"), key("P")});
    strokes.push_back({key("ENTER")});
    const std::vector<KeyPress> typed = typeKeys(m.frame() + 1, strokes, KEY_HOLD, KEY_GAP);
    enterFrame_ = typed.back().frame;
    result_.tapeStartFrame = enterFrame_;
    presses_.insert(presses_.end(), typed.begin(), typed.end());
    typing_ = true;
    auto running = [&] {
        return !stopped_ && r.reason != StopReason::HaltedWithInterruptsOff && m.frame() < bound_;
    };
    if (running()) {
        limits = {};
        limits.frames = std::min(bound_, enterFrame_) - m.frame();
        r = m.run(limits, hooks);
    }
    // The loading itself, --until counting from here.
    if (running()) {
        limits = {};
        limits.frames = bound_ - m.frame();
        limits.until = options_.until;
        r = m.run(limits, hooks);
    }
    result_.frames = m.frame();
    if (stopped_) {
        result_.end = TapeLoadEnd::Stopped;
        return std::move(result_);
    }
    result_.end = playedOut_                                        ? TapeLoadEnd::PlayedOut
                  : r.reason == StopReason::Reached                 ? TapeLoadEnd::Until
                  : r.reason == StopReason::HaltedWithInterruptsOff ? TapeLoadEnd::Halted
                                                                    : TapeLoadEnd::Frames;
    result_.memory = m.ram();
    result_.registers = m.registers();
    result_.snapshot = machineSnapshot(m);

    std::vector<std::string>& notes = result_.notes;
    if (!tape_.needs128K().empty()) {
        notes.push_back(TAPE_FOR_128K);
        notes.push_back(tape_.needs128K());
    }
    if (!tape_.fault().empty()) notes.push_back(tape_.fault());
    const std::uint16_t pc = result_.registers.pc;
    const bool inLoader = edgeLoad_ || (rom48_ && pc >= LD_BYTES && pc < LD_BYTES_END);
    auto blockOf = [&](int b) {
        return "block " + std::to_string(b + 1) + " of " + std::to_string(tape_.blocks().size());
    };
    if (tape_.ended()) {
        if (inLoader) notes.push_back(TAPE_ENDED_WHILE_LOADING);
    } else if (!tape_.playing() && started_) {
        notes.push_back("the tape stopped at " + blockOf(tape_.stoppedAt()) +
                        " and nothing started it again");
        if (inLoader) notes.push_back(TAPE_ENDED_WHILE_LOADING);
    } else if (result_.end == TapeLoadEnd::Frames) {
        notes.push_back("the tape was still playing, at " + blockOf(tape_.block()) + ", after " +
                        std::to_string(bound_) + " frames");
    }
    if (result_.end == TapeLoadEnd::Halted)
        notes.push_back("the program halted with interrupts off at " + hex4(pc));
    return std::move(result_);
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string headerText(const TapeHeader& h) {
    static const char* const TYPES[] = {"program", "number array", "character array", "bytes"};
    std::string text = std::string("header: ") + TYPES[h.type] + " \"" + h.name + "\"";
    if (h.type == 0 && h.parameter1 < 32768) text += " LINE " + std::to_string(h.parameter1);
    if (h.type == 3) text += " at " + hex4(h.parameter1) + "h";
    return text + ", " + plural(static_cast<std::size_t>(h.length), "byte", "bytes");
}

std::string blockText(const TapeBlock& b) {
    std::string text = tapeBlockKindName(b.kind);
    switch (b.kind) {
        case TapeBlockKind::Pause:
            return b.stops ? "stop the tape" : text + ", " + std::to_string(b.pauseMs) + " ms";
        case TapeBlockKind::GroupStart:
        case TapeBlockKind::Comment:
        case TapeBlockKind::Message:
            return b.text.empty() ? text : text + " \"" + b.text + "\"";
        default:
            break;
    }
    if (!b.data.empty()) text += ", " + plural(b.data.size(), "byte", "bytes");
    if (b.header) text += ", " + headerText(*b.header);
    return text;
}

std::string romLoadText(const TapeBlockLoad& l) {
    const std::string bytes = plural(l.stored, "byte", "bytes");
    const std::string how = l.atOnce ? " at once" : " edge by edge";
    if (!l.atOnce && l.outcome != RomLoadOutcome::Loaded)
        return "the ROM read " + bytes + " to " + hex4(l.start) + "h edge by edge, without success";
    switch (l.outcome) {
        case RomLoadOutcome::Loaded:
            return (l.verify ? "the ROM verified " + bytes + " at " : "the ROM put " + bytes + " at ") +
                   hex4(l.start) + "h" + how;
        case RomLoadOutcome::ParityError:
            return "the ROM read " + bytes + " to " + hex4(l.start) + "h" + how + ", with a parity error";
        case RomLoadOutcome::WrongFlag:
            return "the ROM passed it over" + how + ": not the flag it asked for";
        case RomLoadOutcome::VerifyMismatch:
            return "the ROM verified it" + how + ": it differs from memory at " +
                   hex4(static_cast<std::uint16_t>(l.start + l.stored)) + "h";
        case RomLoadOutcome::OutOfData:
            break;
    }
    return "the ROM read " + bytes + " to " + hex4(l.start) + "h" + how + " and ran out of data";
}

}  // namespace

std::string tapeProgressText(const TapeLoadProgress& p) {
    return "block " + std::to_string(p.block + 1) + " of " + std::to_string(p.blocks) + ", " +
           std::to_string(static_cast<int>(p.played * 100)) + "% played";
}

std::vector<std::string> tapeLoadReport(const Tape& tape, const TapeLoadResult& r) {
    std::vector<std::string> lines;
    const std::size_t n = tape.blocks().size();
    for (std::size_t i = 0; i < n; ++i) {
        std::string head = "block " + std::to_string(i + 1) + " of " + std::to_string(n) + ": " +
                           blockText(tape.blocks()[i]);
        bool told = false;
        for (const TapeBlockLoad& l : r.romLoads) {
            if (static_cast<std::size_t>(l.block) != i) continue;
            lines.push_back(head + ": " + romLoadText(l));
            told = true;
        }
        if (!told) lines.push_back(head + (tape.passed()[i] ? ": played" : ": not played"));
    }
    const std::string where = "; the program was at " + hex4(r.registers.pc) + "h";
    const std::string frame = "at frame " + std::to_string(r.frames);
    switch (r.end) {
        case TapeLoadEnd::PlayedOut:
            lines.push_back("loading ended a second after the tape " +
                            std::string(tape.ended() ? "played out" : "stopped") + ", " + frame + where);
            break;
        case TapeLoadEnd::Until:
            lines.push_back("loading ended when the program got to " + hex4(r.registers.pc) + "h, " + frame);
            break;
        case TapeLoadEnd::Frames:
            lines.push_back("loading ended after " + plural(r.frames, "frame", "frames") + where);
            break;
        case TapeLoadEnd::Halted:
            lines.push_back("loading ended " + frame + where);
            break;
        case TapeLoadEnd::Stopped:
            lines.push_back("loading was stopped " + frame);
            break;
    }
    return lines;
}

TapeLoadResult loadTape(Tape& tape, const RomImage& rom, const TapeLoadOptions& options,
                        const TapeLoadProgressFunction& progress) {
    Session session(tape, rom, options, progress);
    return session.run();
}

}  // namespace qelt
