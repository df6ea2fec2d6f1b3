// A tape (.tap, .tzx, .pzx and the other tape files libspectrum reads) in the cassette
// deck of the Spectrum inside: what its blocks hold, and the signal it plays on EAR, edge by
// edge at the T-states libspectrum gives, with its pauses and stops. A standard block can be
// taken whole for the ROM's loader and the tape moved on past it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qelt {

// The blocks as libspectrum keeps them (its numbers are the .tzx block IDs, and beyond).
enum class TapeBlockKind {
    Standard,
    Turbo,
    PureTone,
    Pulses,
    PureData,
    DirectRecording,
    GeneralisedData,
    Pause,
    GroupStart,
    GroupEnd,
    Jump,
    LoopStart,
    LoopEnd,
    Select,
    Stop48,
    SignalLevel,
    Comment,
    Message,
    ArchiveInfo,
    Hardware,
    CustomInfo,
    RlePulses,      // a .csw recording
    PulseSequence,  // .pzx PULS
    DataBlock,      // .pzx DATA
    Other,
};

// "standard", "turbo", "pure tone" ...: how the program names a kind of block.
std::string tapeBlockKindName(TapeBlockKind kind);

// A 17-byte header block of the ROM (flag 0): what it says the next block holds.
struct TapeHeader {
    int type = 0;      // 0 program, 1 number array, 2 character array, 3 bytes
    std::string name;  // the ten characters, blanks at the end removed
    int length = 0;
    int parameter1 = 0;  // a program's LINE (32768 and more: none); the address of bytes
    int parameter2 = 0;  // a program's length without its variables
};

struct TapeBlock {
    TapeBlockKind kind = TapeBlockKind::Other;
    std::uint64_t tstates = 0;         // the time it plays, pause included
    std::vector<std::uint8_t> data;    // the bytes of a data block (flag and parity byte too)
    bool romTimings = false;           // a data block the ROM's loader reads as a standard one
    std::optional<TapeHeader> header;  // a standard header block
    std::uint32_t pauseMs = 0;         // the pause after a data block, or a pause block's length
    bool stops = false;                // a pause of 0, which stops the tape
    std::string text;                  // a comment, message or group name
};

struct TapeOpenResult;
struct GuardedFile;

class Tape {
public:
    ~Tape();
    Tape(Tape&&) noexcept;
    Tape& operator=(Tape&&) noexcept;

    const std::vector<TapeBlock>& blocks() const { return blocks_; }
    std::uint64_t length() const { return length_; }  // the T-states of every block, each once
    // The reason a hardware-type block gives for calling it a tape for the 128K machines
    // only, or "".
    const std::string& needs128K() const { return needs128K_; }

    // The deck. Time is the machine's T-state count. The tape starts stopped; `play` starts
    // it (again) at `now`. It stops by itself at a stop-the-tape block, at a stop for 48K
    // machines (this is one) and when it has played out.
    void play(std::uint64_t now);
    bool playing() const { return playing_; }
    bool ended() const { return ended_; }
    // The EAR level at `now`, which the tape reaches first; `now` never goes back.
    bool level(std::uint64_t now);
    // The block playing (or next to play), counted from 0, and the share of the tape's time
    // played so far (0 to 1).
    int block() const { return block_; }
    double played() const;
    // "" while libspectrum plays the tape as it should; else what went wrong (the tape then
    // counts as ended).
    const std::string& fault() const { return fault_; }
    // How many stop-the-tape blocks stopped it, and the last that did (-1: none).
    int stops() const { return stops_; }
    int stoppedAt() const { return stoppedAt_; }
    // For each block: the tape has played some of it (or passed it, one that plays nothing).
    const std::vector<bool>& passed() const { return passed_; }

    // The ROM's loader at `now`: when what comes next on the tape, past pauses and blocks
    // that play nothing, is a block with the ROM's timings at its start or in its pilot tone,
    // moves the tape to where that block's data begins and gives the block's index (the level
    // the loader will see then is `level`); else moves nothing and gives nullopt.
    std::optional<int> toStandardData(std::uint64_t now);
    // After toStandardData: the data done with at `now`, the tape moves to the silence after
    // it (the block's pause).
    void pastStandardData(std::uint64_t now);
    // The T-states of silence that follow the data of block `index` before the next edge.
    std::uint64_t silenceAfter(int index) const;

private:
    friend TapeOpenResult openTape(const GuardedFile&);
    Tape() = default;
    struct Edge {
        std::uint32_t delay = 0;
        int flags = 0;
    };
    Edge fetch();
    void apply(const Edge& e);
    bool stepWithoutTime();
    void noteBlock();

    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::vector<TapeBlock> blocks_;
    std::vector<std::uint64_t> startOf_;  // each block's start in the tape's time
    std::uint64_t length_ = 0;
    std::string needs128K_;

    bool playing_ = false;
    bool ended_ = false;
    bool level_ = false;
    int block_ = 0;
    int stops_ = 0;
    int stoppedAt_ = -1;
    std::vector<bool> passed_;
    std::string fault_;
    Edge pending_;  // the next edge, fetched
    bool havePending_ = false;
    std::uint64_t edgeAt_ = 0;   // when the pending edge comes, while playing
    std::uint64_t inBlock_ = 0;  // T-states played of the current block
};

struct TapeOpenResult {
    std::optional<Tape> tape;
    std::string error;      // why there is none
    bool notATape = false;  // libspectrum reads it as something else (or not at all)
};

// The largest tape file read: far more than any tape holds but a long direct recording.
inline constexpr std::size_t MAX_TAPE_FILE = 16u << 20;

// Reads a tape file (`name` helps libspectrum tell its format). A file that holds no
// blocks that play is refused.
TapeOpenResult openTape(std::span<const std::uint8_t> data, const std::string& name);
// The same for a file guardedFile (snapshot/import_guards.h) has looked at already, with
// libspectrum ready: a caller that reads it as a snapshot when it is not a tape does not read
// it again.
TapeOpenResult openTape(const GuardedFile& file);
// The same for a file on disk (as far as MAX_TAPE_FILE); a file that cannot be read gives
// its reason.
TapeOpenResult openTapeFile(const std::string& path);

}  // namespace qelt
