#include "machine/tape.h"

#include <libspectrum.h>

#include <algorithm>
#include <utility>

#include "files/files.h"
#include "snapshot/import_guards.h"
#include "snapshot/libspectrum_library.h"

namespace qelt {

namespace {

// The last message libspectrum gave, taken (so that the next starts afresh).
std::string takeMessage() { return std::exchange(lastLibspectrumMessage(), std::string()); }

// The flags of an edge, read from the library once (an edge is looked at millions of times).
struct EdgeFlags {
    int BLOCK, STOP, STOP48, NO_EDGE, LEVEL_LOW, LEVEL_HIGH, TAPE;
};
const EdgeFlags& flags() {
    static const EdgeFlags f = {
        *lib().LIBSPECTRUM_TAPE_FLAGS_BLOCK,     *lib().LIBSPECTRUM_TAPE_FLAGS_STOP,
        *lib().LIBSPECTRUM_TAPE_FLAGS_STOP48,    *lib().LIBSPECTRUM_TAPE_FLAGS_NO_EDGE,
        *lib().LIBSPECTRUM_TAPE_FLAGS_LEVEL_LOW, *lib().LIBSPECTRUM_TAPE_FLAGS_LEVEL_HIGH,
        *lib().LIBSPECTRUM_TAPE_FLAGS_TAPE,
    };
    return f;
}

// The ROM's timings (SA-BYTES writes them, LD-BYTES reads them).
constexpr std::uint32_t ROM_PILOT = 2168, ROM_SYNC1 = 667, ROM_SYNC2 = 735, ROM_BIT0 = 855, ROM_BIT1 = 1710;
// The pilot pulses LD-BYTES needs to find a block: one for LD-START, a second's wait
// (LD-WAIT ignores edges), then 256 pairs in LD-LEADER; with room to spare.
constexpr std::uint64_t ROM_PILOT_NEEDED = 2200;
// Steps that take no time (blocks that play nothing, loops and jumps) allowed in a row before
// the tape counts as going round in a loop that plays nothing: far more than a tape that
// plays needs between two edges.
constexpr int MOST_STEPS_WITHOUT_TIME = 1 << 16;
constexpr std::uint64_t TSTATES_PER_MS = 3500;

// Each kind of block: libspectrum's type and the program's name for it.
struct KindRow {
    libspectrum_tape_type type;
    TapeBlockKind kind;
    const char* name;
};
// clang-format off
constexpr KindRow KINDS[] = {
    {LIBSPECTRUM_TAPE_BLOCK_ROM,               TapeBlockKind::Standard,        "standard"},
    {LIBSPECTRUM_TAPE_BLOCK_TURBO,             TapeBlockKind::Turbo,           "turbo"},
    {LIBSPECTRUM_TAPE_BLOCK_PURE_TONE,         TapeBlockKind::PureTone,        "pure tone"},
    {LIBSPECTRUM_TAPE_BLOCK_PULSES,            TapeBlockKind::Pulses,          "pulse sequence"},
    {LIBSPECTRUM_TAPE_BLOCK_PURE_DATA,         TapeBlockKind::PureData,        "pure data"},
    {LIBSPECTRUM_TAPE_BLOCK_RAW_DATA,          TapeBlockKind::DirectRecording, "direct recording"},
    {LIBSPECTRUM_TAPE_BLOCK_GENERALISED_DATA,  TapeBlockKind::GeneralisedData, "generalised data"},
    {LIBSPECTRUM_TAPE_BLOCK_PAUSE,             TapeBlockKind::Pause,           "pause"},
    {LIBSPECTRUM_TAPE_BLOCK_GROUP_START,       TapeBlockKind::GroupStart,      "group start"},
    {LIBSPECTRUM_TAPE_BLOCK_GROUP_END,         TapeBlockKind::GroupEnd,        "group end"},
    {LIBSPECTRUM_TAPE_BLOCK_JUMP,              TapeBlockKind::Jump,            "jump"},
    {LIBSPECTRUM_TAPE_BLOCK_LOOP_START,        TapeBlockKind::LoopStart,       "loop start"},
    {LIBSPECTRUM_TAPE_BLOCK_LOOP_END,          TapeBlockKind::LoopEnd,         "loop end"},
    {LIBSPECTRUM_TAPE_BLOCK_SELECT,            TapeBlockKind::Select,          "select"},
    {LIBSPECTRUM_TAPE_BLOCK_STOP48,            TapeBlockKind::Stop48,          "stop if 48K"},
    {LIBSPECTRUM_TAPE_BLOCK_SET_SIGNAL_LEVEL,  TapeBlockKind::SignalLevel,     "signal level"},
    {LIBSPECTRUM_TAPE_BLOCK_COMMENT,           TapeBlockKind::Comment,         "comment"},
    {LIBSPECTRUM_TAPE_BLOCK_MESSAGE,           TapeBlockKind::Message,         "message"},
    {LIBSPECTRUM_TAPE_BLOCK_ARCHIVE_INFO,      TapeBlockKind::ArchiveInfo,     "archive info"},
    {LIBSPECTRUM_TAPE_BLOCK_HARDWARE,          TapeBlockKind::Hardware,        "hardware type"},
    {LIBSPECTRUM_TAPE_BLOCK_CUSTOM,            TapeBlockKind::CustomInfo,      "custom info"},
    {LIBSPECTRUM_TAPE_BLOCK_RLE_PULSE,         TapeBlockKind::RlePulses,       "recorded pulses"},
    {LIBSPECTRUM_TAPE_BLOCK_PULSE_SEQUENCE,    TapeBlockKind::PulseSequence,   "pulses"},
    {LIBSPECTRUM_TAPE_BLOCK_DATA_BLOCK,        TapeBlockKind::DataBlock,       "data"},
};
// clang-format on

TapeBlockKind kindOf(libspectrum_tape_type type) {
    for (const KindRow& row : KINDS)
        if (row.type == type) return row.kind;
    return TapeBlockKind::Other;
}

std::vector<std::uint8_t> dataOf(libspectrum_tape_block* b) {
    const libspectrum_byte* data = lib().libspectrum_tape_block_data(b);
    const std::size_t length = lib().libspectrum_tape_block_data_length(b);
    if (!data || length == 0) return {};
    return std::vector<std::uint8_t>(data, data + length);
}

// A standard header: 17 bytes after the flag 0, and the parity byte.
std::optional<TapeHeader> headerOf(const std::vector<std::uint8_t>& d) {
    if (d.size() != 19 || d[0] != 0x00 || d[1] > 3) return std::nullopt;
    TapeHeader h;
    h.type = d[1];
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t c = d[2 + i];
        h.name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    h.name.erase(h.name.find_last_not_of(' ') + 1);
    h.length = d[12] | d[13] << 8;
    h.parameter1 = d[14] | d[15] << 8;
    h.parameter2 = d[16] | d[17] << 8;
    return h;
}

// The hardware-type block's entries for computers: a tape that says it does not run on a
// 48K Spectrum, or names only 128K machines it runs on, needs a 128K machine.
std::string needs128KOf(libspectrum_tape_block* b) {
    constexpr int COMPUTER = 0;
    constexpr int DOES_NOT_RUN = 3;
    bool runs48 = false, runs128 = false, refuses48 = false;
    const std::size_t count = lib().libspectrum_tape_block_count(b);
    for (std::size_t i = 0; i < count; ++i) {
        if (lib().libspectrum_tape_block_types(b, i) != COMPUTER) continue;
        const int id = lib().libspectrum_tape_block_ids(b, i);
        const int value = lib().libspectrum_tape_block_values(b, i);
        // 0 16K, 1 48K and Plus, 2 48K Issue 1; 3 128K, 4 +2, 5 +2A and +3.
        const bool is48 = id <= 2;
        const bool is128 = id >= 3 && id <= 5;
        if (value == DOES_NOT_RUN) {
            refuses48 = refuses48 || is48;
        } else {
            runs48 = runs48 || is48;
            runs128 = runs128 || is128;
        }
    }
    if (refuses48) return "its hardware block says it does not run on a 48K Spectrum";
    if (runs128 && !runs48) return "its hardware block names only 128K machines";
    return "";
}

bool pulsesAre(libspectrum_tape_block* b, bool one, std::uint32_t length) {
    const std::size_t n = one ? lib().libspectrum_tape_block_bit1_pulse_count(b)
                              : lib().libspectrum_tape_block_bit0_pulse_count(b);
    if (n != 2) return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((one ? lib().libspectrum_tape_block_bit1_pulses(b, i)
                 : lib().libspectrum_tape_block_bit0_pulses(b, i)) != length)
            return false;
    return true;
}

// A .pzx pulse sequence that is a ROM pilot tone and sync.
bool isRomPilot(libspectrum_tape_block* b) {
    if (lib().libspectrum_tape_block_count(b) != 3) return false;
    return lib().libspectrum_tape_block_pulse_lengths(b, 0) == ROM_PILOT &&
           lib().libspectrum_tape_block_pulse_repeats(b, 0) >= 1 &&
           lib().libspectrum_tape_block_pulse_lengths(b, 1) == ROM_SYNC1 &&
           lib().libspectrum_tape_block_pulse_repeats(b, 1) == 1 &&
           lib().libspectrum_tape_block_pulse_lengths(b, 2) == ROM_SYNC2 &&
           lib().libspectrum_tape_block_pulse_repeats(b, 2) == 1;
}

// Blocks that libspectrum 1.5 reads but cannot play: it reads past the end of what it
// holds for them, crashes, or never gets to their end. "" for a block it plays.
std::string unplayable(libspectrum_tape_block* b) {
    const libspectrum_tape_type type = lib().libspectrum_tape_block_type(b);
    if (type == LIBSPECTRUM_TAPE_BLOCK_PULSES && lib().libspectrum_tape_block_count(b) == 0)
        return "a pulse sequence of no pulses";
    // These two it plays for ever.
    if (type == LIBSPECTRUM_TAPE_BLOCK_PURE_TONE && lib().libspectrum_tape_block_count(b) == 0)
        return "a pure tone of no pulses";
    if (type == LIBSPECTRUM_TAPE_BLOCK_PURE_DATA && lib().libspectrum_tape_block_data_length(b) > 0 &&
        lib().libspectrum_tape_block_bits_in_last_byte(b) == 0)
        return "a pure data block whose last byte has no bits";
    if (type == LIBSPECTRUM_TAPE_BLOCK_DATA_BLOCK) {
        // A .pzx data block with no pulses for 0 bits (or for 1 bits) that holds such bits.
        const bool none0 = lib().libspectrum_tape_block_bit0_pulse_count(b) == 0;
        const bool none1 = lib().libspectrum_tape_block_bit1_pulse_count(b) == 0;
        if (!none0 && !none1) return "";
        const libspectrum_byte* data = lib().libspectrum_tape_block_data(b);
        const std::size_t length = lib().libspectrum_tape_block_data_length(b);
        const std::size_t lastBits = lib().libspectrum_tape_block_bits_in_last_byte(b);
        for (std::size_t i = 0; data && i < length; ++i) {
            const std::size_t bits = i + 1 == length && lastBits >= 1 && lastBits <= 8 ? lastBits : 8;
            for (std::size_t k = 0; k < bits; ++k) {
                const bool one = (data[i] >> (7 - k) & 1) != 0;
                if (one ? none1 : none0)
                    return "a data block with no pulses for its " + std::string(one ? "1" : "0") + " bits";
            }
        }
    }
    return "";
}

TapeBlock describe(libspectrum_tape_block* b) {
    TapeBlock out;
    const libspectrum_tape_type type = lib().libspectrum_tape_block_type(b);
    out.kind = kindOf(type);
    out.tstates = lib().libspectrum_tape_block_length(b);
    switch (out.kind) {
        case TapeBlockKind::Standard:
            out.data = dataOf(b);
            out.pauseMs = lib().libspectrum_tape_block_pause(b);
            out.romTimings = true;
            break;
        case TapeBlockKind::Turbo:
            out.data = dataOf(b);
            out.pauseMs = lib().libspectrum_tape_block_pause(b);
            out.romTimings = lib().libspectrum_tape_block_pilot_length(b) == ROM_PILOT &&
                             lib().libspectrum_tape_block_sync1_length(b) == ROM_SYNC1 &&
                             lib().libspectrum_tape_block_sync2_length(b) == ROM_SYNC2 &&
                             lib().libspectrum_tape_block_bit0_length(b) == ROM_BIT0 &&
                             lib().libspectrum_tape_block_bit1_length(b) == ROM_BIT1 &&
                             lib().libspectrum_tape_block_bits_in_last_byte(b) == 8;
            break;
        case TapeBlockKind::PureData:
        case TapeBlockKind::DirectRecording:
            out.data = dataOf(b);
            out.pauseMs = lib().libspectrum_tape_block_pause(b);
            break;
        case TapeBlockKind::GeneralisedData:
            // libspectrum's length of a generalised block's data is worked out from its symbol
            // counts, not what the file holds: its bytes are left where they are.
            out.pauseMs = lib().libspectrum_tape_block_pause(b);
            break;
        case TapeBlockKind::DataBlock:
            out.data = dataOf(b);
            out.romTimings = pulsesAre(b, false, ROM_BIT0) && pulsesAre(b, true, ROM_BIT1) &&
                             lib().libspectrum_tape_block_bits_in_last_byte(b) == 8;
            break;
        case TapeBlockKind::Pause:
            out.pauseMs = lib().libspectrum_tape_block_pause(b);
            out.stops = out.pauseMs == 0;
            break;
        case TapeBlockKind::GroupStart:
        case TapeBlockKind::Comment:
        case TapeBlockKind::Message:
            if (const char* text = lib().libspectrum_tape_block_text(b)) out.text = text;
            break;
        default:
            break;
    }
    if (out.kind == TapeBlockKind::Standard || out.kind == TapeBlockKind::Turbo ||
        out.kind == TapeBlockKind::DataBlock)
        out.header = headerOf(out.data);
    return out;
}

}  // namespace

std::string tapeBlockKindName(TapeBlockKind kind) {
    for (const KindRow& row : KINDS)
        if (row.kind == kind) return row.name;
    return "other";
}

struct Tape::Handle {
    libspectrum_tape* tape = nullptr;
    // For each block, the block whose data the ROM's loader would read when it starts
    // there: itself for a standard or standard-timed turbo block, the next for a .pzx ROM
    // pilot followed by standard-timed data; -1 for the others.
    std::vector<int> romData;
    ~Handle() {
        if (tape) lib().libspectrum_tape_free(tape);
    }
};

Tape::~Tape() = default;
Tape::Tape(Tape&&) noexcept = default;
Tape& Tape::operator=(Tape&&) noexcept = default;

TapeOpenResult openTape(std::span<const std::uint8_t> data, const std::string& name) {
    TapeOpenResult result;
    if (std::string problem; !initLibspectrum(&problem)) {
        result.error = cannotLoad(LIBSPECTRUM_FILE, LIBSPECTRUM_PACKAGE, problem);
        return result;
    }
    if (data.empty()) {
        result.error = "the file is empty";
        return result;
    }
    // Packed in gzip, bzip2 or zip, it is unpacked first, as a snapshot is.
    const GuardedFile file = guardedFile(data, name);
    if (!file.error.empty()) {
        result.error = file.error;
        return result;
    }
    return openTape(file);
}

TapeOpenResult openTape(const GuardedFile& file) {
    TapeOpenResult result;
    // libspectrum's messages as they stood when the file had been looked at.
    lastLibspectrumMessage() = file.message;
    auto reason = [](const char* fallback) {
        const std::string m = takeMessage();
        return m.empty() ? std::string(fallback) : "libspectrum: " + m;
    };
    if (!file.identified || file.kind != LIBSPECTRUM_CLASS_TAPE) {
        result.error = reason("libspectrum does not read it as a tape");
        result.notATape = true;
        return result;
    }
    // libspectrum 1.5's reader of Warajevo .tap files copies overlapping memory when it
    // unpacks their blocks, and frees the blocks of a file it fails to read twice over.
    if (file.type == LIBSPECTRUM_ID_TAPE_WARAJEVO) {
        result.error = "a Warajevo .tap file, which libspectrum 1.5 does not read safely";
        return result;
    }
    Tape tape;
    tape.handle_ = std::make_unique<Tape::Handle>();
    tape.handle_->tape = lib().libspectrum_tape_alloc();
    if (lib().libspectrum_tape_read(tape.handle_->tape, file.bytes.data(), file.size, file.type,
                                    file.name.c_str()) != LIBSPECTRUM_ERROR_NONE) {
        result.error = reason("libspectrum cannot read it");
        return result;
    }
    libspectrum_tape_iterator it = nullptr;
    std::vector<libspectrum_tape_block*> raw;
    for (libspectrum_tape_block* b = lib().libspectrum_tape_iterator_init(&it, tape.handle_->tape); b;
         b = lib().libspectrum_tape_iterator_next(&it))
        raw.push_back(b);
    bool plays = false;
    for (libspectrum_tape_block* b : raw) {
        if (std::string problem = unplayable(b); !problem.empty()) {
            result.error = "block " + std::to_string(tape.blocks_.size() + 1) + " is " + problem +
                           ", which libspectrum cannot play: the tape is damaged";
            return result;
        }
        tape.startOf_.push_back(tape.length_);
        tape.blocks_.push_back(describe(b));
        const TapeBlock& block = tape.blocks_.back();
        tape.length_ += block.tstates;
        plays = plays || block.tstates > 0;
        if (block.kind == TapeBlockKind::Hardware && tape.needs128K_.empty())
            tape.needs128K_ = needs128KOf(b);
    }
    if (tape.blocks_.empty()) {
        result.error = "the tape holds no blocks";
        return result;
    }
    if (!plays) {
        result.error = "none of the tape's " + std::to_string(tape.blocks_.size()) + " blocks plays anything";
        return result;
    }
    tape.passed_.assign(tape.blocks_.size(), false);
    auto& romData = tape.handle_->romData;
    romData.assign(raw.size(), -1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const TapeBlock& block = tape.blocks_[i];
        if ((block.kind == TapeBlockKind::Standard || block.kind == TapeBlockKind::Turbo) && block.romTimings)
            romData[i] = static_cast<int>(i);
        else if (block.kind == TapeBlockKind::PulseSequence && i + 1 < raw.size() && isRomPilot(raw[i]) &&
                 tape.blocks_[i + 1].kind == TapeBlockKind::DataBlock && tape.blocks_[i + 1].romTimings)
            romData[i] = static_cast<int>(i + 1);
    }
    result.tape = std::move(tape);
    return result;
}

TapeOpenResult openTapeFile(const std::string& path) {
    std::string error;
    const auto data = readRegularFile(path, &error, MAX_TAPE_FILE);
    if (!data) {
        TapeOpenResult r;
        r.error = error;
        return r;
    }
    return openTape(*data, path);
}

Tape::Edge Tape::fetch() {
    Edge e;
    libspectrum_dword delay = 0;
    if (lib().libspectrum_tape_get_next_edge(&delay, &e.flags, handle_->tape) != LIBSPECTRUM_ERROR_NONE) {
        const std::string m = takeMessage();
        fault_ = "libspectrum cannot play block " + std::to_string(block_ + 1) + (m.empty() ? "" : ": " + m);
        e.flags = flags().TAPE;
        delay = 0;
    }
    e.delay = delay;
    return e;
}

void Tape::noteBlock() {
    int position = 0;
    if (lib().libspectrum_tape_position(&position, handle_->tape) == LIBSPECTRUM_ERROR_NONE &&
        position != block_) {
        block_ = position;
        inBlock_ = 0;
    }
}

// The edge's time has come: the level changes, and the tape stops where the edge says.
void Tape::apply(const Edge& e) {
    inBlock_ += e.delay;
    if (static_cast<std::size_t>(block_) < passed_.size()) passed_[static_cast<std::size_t>(block_)] = true;
    if (e.flags & flags().LEVEL_LOW)
        level_ = false;
    else if (e.flags & flags().LEVEL_HIGH)
        level_ = true;
    else if (!(e.flags & flags().NO_EDGE) && !(e.delay == 0 && (e.flags & flags().BLOCK)))
        // A block without a pause (or the tape) ends with an edge of no length, which is
        // none: the level goes on into what follows.
        level_ = !level_;
    havePending_ = false;
    if (e.flags & flags().TAPE) {
        ended_ = true;
        playing_ = false;
        return;
    }
    if (e.flags & (flags().STOP | flags().STOP48)) {
        playing_ = false;
        ++stops_;
        stoppedAt_ = block_;
    }
    if (e.flags & flags().BLOCK) noteBlock();
}

void Tape::play(std::uint64_t now) {
    if (playing_ || ended_) return;
    if (!havePending_) {
        pending_ = fetch();
        havePending_ = true;
    }
    playing_ = true;
    edgeAt_ = now + pending_.delay;
}

bool Tape::level(std::uint64_t now) {
    int withoutTime = 0;
    while (playing_ && edgeAt_ <= now) {
        const std::uint32_t delay = pending_.delay;
        apply(pending_);
        if (!playing_) break;
        withoutTime = delay == 0 ? withoutTime + 1 : 0;
        if (withoutTime > MOST_STEPS_WITHOUT_TIME) {
            fault_ = "the tape goes round at block " + std::to_string(block_ + 1) + " and plays nothing";
            ended_ = true;
            playing_ = false;
            break;
        }
        pending_ = fetch();
        havePending_ = true;
        edgeAt_ += pending_.delay;
    }
    return level_;
}

double Tape::played() const {
    if (ended_ || length_ == 0) return ended_ ? 1.0 : 0.0;
    const std::size_t b = static_cast<std::size_t>(block_);
    if (b >= startOf_.size()) return 1.0;
    const std::uint64_t at = startOf_[b] + std::min(inBlock_, blocks_[b].tstates);
    return std::min(1.0, static_cast<double>(at) / static_cast<double>(length_));
}

std::uint64_t Tape::silenceAfter(int index) const {
    // The block's own pause (a .pzx data block has none), then the pause blocks that follow;
    // a stop is silence for as long as anyone waits.
    constexpr std::uint64_t FOR_EVER = ~std::uint64_t{0};
    std::size_t i = static_cast<std::size_t>(index);
    if (i >= blocks_.size()) return FOR_EVER;
    std::uint64_t silence =
        blocks_[i].kind == TapeBlockKind::DataBlock ? 0 : blocks_[i].pauseMs * TSTATES_PER_MS;
    for (++i; i < blocks_.size(); ++i) {
        const TapeBlock& next = blocks_[i];
        if (next.kind == TapeBlockKind::Stop48 || next.stops) return FOR_EVER;
        if (next.kind == TapeBlockKind::Pause)
            silence += next.pauseMs * TSTATES_PER_MS;
        else if (next.tstates > 0)
            return silence;
    }
    return FOR_EVER;
}

// One step of the tape that takes no machine time, for the ROM's loader: false when it
// cannot be taken (the tape ended, or the step would take it nowhere new).
bool Tape::stepWithoutTime() {
    if (ended_) return false;
    if (!havePending_) {
        pending_ = fetch();
        havePending_ = true;
    }
    const bool wasPlaying = playing_;
    apply(pending_);
    if (ended_) return false;
    // A stop here is passed: the loader is waiting for the tape, as the person at the
    // recorder would see.
    playing_ = wasPlaying;
    pending_ = fetch();
    havePending_ = true;
    return true;
}

std::optional<int> Tape::toStandardData(std::uint64_t now) {
    if (ended_) return std::nullopt;
    level(now);
    if (ended_) return std::nullopt;
    const bool wasPlaying = playing_;
    // The tape's pauses and the blocks that play nothing pass in no time; so does a block's
    // pause when its data has been read.
    auto betweenBlocks = [&] {
        const std::size_t b = static_cast<std::size_t>(block_);
        if (b >= blocks_.size()) return false;
        const TapeBlock& block = blocks_[b];
        if (block.tstates == 0 || block.kind == TapeBlockKind::Pause) return true;
        // A data block's pause: the edge pending ends the block (libspectrum is then on
        // the next block already) or libspectrum says so.
        const bool paused = block.kind == TapeBlockKind::Standard || block.kind == TapeBlockKind::Turbo ||
                            block.kind == TapeBlockKind::PureData;
        return paused && block.pauseMs > 0 &&
               ((pending_.flags & flags().BLOCK) ||
                lib().libspectrum_tape_state(handle_->tape) == LIBSPECTRUM_TAPE_STATE_PAUSE);
    };
    // Where the ROM's loader could start reading: the start of a block (no edge of it played
    // yet) or its pilot tone with enough of it to come.
    auto atRomBlock = [&]() -> bool {
        const std::size_t b = static_cast<std::size_t>(block_);
        if (b >= blocks_.size() || handle_->romData[b] < 0) return false;
        const TapeBlock& block = blocks_[b];
        libspectrum_tape_block* current = lib().libspectrum_tape_current_block(handle_->tape);
        std::uint64_t pilot = 0;
        if (block.kind == TapeBlockKind::PulseSequence) {
            pilot = lib().libspectrum_tape_block_pulse_repeats(current, 0);
        } else {
            if (lib().libspectrum_tape_state(handle_->tape) != LIBSPECTRUM_TAPE_STATE_PILOT) return false;
            pilot = block.kind == TapeBlockKind::Standard
                        ? (block.data.empty() || block.data[0] < 0x80 ? 8063u : 3223u)
                        : lib().libspectrum_tape_block_pilot_pulses(current);
        }
        return pilot * ROM_PILOT >= ROM_PILOT_NEEDED * ROM_PILOT + inBlock_;
    };
    if (!havePending_) {
        pending_ = fetch();
        havePending_ = true;
    }
    const std::size_t limit = 4 * blocks_.size() + 16;
    for (std::size_t steps = 0; !atRomBlock(); ++steps) {
        if (steps > limit || !betweenBlocks() || !stepWithoutTime()) {
            // Whatever was passed stays passed; the loader reads on from there, edge by edge.
            playing_ = wasPlaying && !ended_;
            if (playing_) edgeAt_ = now + pending_.delay;
            return std::nullopt;
        }
    }
    const int dataBlock = handle_->romData[static_cast<std::size_t>(block_)];
    // The pilot and sync pulses pass, the level changing as they would: a .pzx pilot block
    // ends where its data block begins; a .tzx block reads its data once the edge pending
    // is its last sync edge.
    const bool pzx = blocks_[static_cast<std::size_t>(block_)].kind == TapeBlockKind::PulseSequence;
    for (std::size_t steps = 0;; ++steps) {
        if (pzx && block_ == dataBlock) break;
        if (!pzx && lib().libspectrum_tape_state(handle_->tape) == LIBSPECTRUM_TAPE_STATE_DATA1) {
            apply(pending_);
            break;
        }
        if (steps > 100000 || !stepWithoutTime()) {
            playing_ = wasPlaying && !ended_;
            if (playing_) edgeAt_ = now + pending_.delay;
            return std::nullopt;
        }
    }
    // The data's first edge comes after its own time from now.
    if (!havePending_) {
        pending_ = fetch();
        havePending_ = true;
    }
    playing_ = true;
    edgeAt_ = now + pending_.delay;
    return dataBlock;
}

void Tape::pastStandardData(std::uint64_t now) {
    const std::size_t b = static_cast<std::size_t>(block_);
    if (b < blocks_.size() && blocks_[b].kind == TapeBlockKind::DataBlock) {
        // A .pzx block: on to the next block, whose pulses set their own levels.
        if (b + 1 >= blocks_.size() ||
            lib().libspectrum_tape_nth_block(handle_->tape, block_ + 1) != LIBSPECTRUM_ERROR_NONE) {
            ended_ = true;
            playing_ = false;
            return;
        }
        noteBlock();
    } else {
        lib().libspectrum_tape_set_state(handle_->tape, LIBSPECTRUM_TAPE_STATE_PAUSE);
        inBlock_ = blocks_[b].tstates - blocks_[b].pauseMs * TSTATES_PER_MS;
    }
    pending_ = fetch();
    havePending_ = true;
    playing_ = true;
    edgeAt_ = now + pending_.delay;
}

}  // namespace qelt
