// The state every screen receives: the open snapshot, the console it is shown on and the
// main screen's place in it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <span>
#include <vector>

#include "platform/console.h"
#include "annotations/document.h"
#include "machine/trace.h"
#include "z80/format.h"

namespace qelt {

enum class ViewMode { Assembly = 1, Hex = 2, Dump = 3 };

// The data rows of the main screen's page: screen rows 4-24.
inline constexpr int FIRST_DATA_ROW = 4;
inline constexpr int LAST_DATA_ROW = 24;
inline constexpr int PAGE_ROWS = LAST_DATA_ROW - FIRST_DATA_ROW + 1;

struct BrowserState {
    std::int32_t topAddress = MEMORY_START;
    ViewMode viewMode = ViewMode::Assembly;
    bool dumpFilter = false;
    std::vector<std::uint8_t> searchTerm;  // the bytes of the current match while searching
    std::int32_t searchMatchAddress = 0;
    // Full decoding (key I, --iy): FD prefixes as IY instructions, displacements signed.
    // A setting of the user's: loading another snapshot keeps it.
    bool fullDecoding = false;
    // Where Enter came from, the latest last: Backspace goes back (at most HISTORY_LIMIT).
    struct Place {
        std::int32_t topAddress;
        ViewMode viewMode;
    };
    std::vector<Place> history;
    static constexpr std::size_t HISTORY_LIMIT = 64;
    // The address each data row of the page shows, NO_ADDRESS where it shows none: filled
    // when the page is drawn (renderPage), and what moves, clicks and pokes go by.
    static constexpr std::int32_t NO_ADDRESS = -1;
    std::array<std::int32_t, PAGE_ROWS> rowAddresses = [] {
        std::array<std::int32_t, PAGE_ROWS> none;
        none.fill(NO_ADDRESS);
        return none;
    }();
    // The address that screen row `row` (4-24) shows, or nullopt.
    std::optional<std::int32_t> rowAddress(int row) const {
        if (row < FIRST_DATA_ROW || row > LAST_DATA_ROW) return std::nullopt;
        const std::int32_t a = rowAddresses[static_cast<std::size_t>(row - FIRST_DATA_ROW)];
        if (a == NO_ADDRESS) return std::nullopt;
        return a;
    }

    DecodeOptions decodeOptions() const { return {.fullIndex = fullDecoding}; }
    FormatStyle formatStyle(bool romNames = false) const {
        return {.romNames = romNames, .signedDisplacements = fullDecoding};
    }
};

struct MainKey;

struct AppState {
    explicit AppState(Console& c) : console(c) {}
    Document document;  // the snapshot open, with its annotations
    Console& console;
    BrowserState browser;
    // The keys of the main screen, the main loop's table (app/main_loop.h, mainKeys()): the
    // help panel is drawn from it, and is empty without it.
    std::span<const MainKey> mainKeys;
    // The description file as it was last read or written here (nullopt: there was none), so
    // that a save notices when another program has changed it since.
    std::optional<std::vector<std::uint8_t>> descriptionAsRead;
    // The trace key T made of the snapshot as it was loaded, while its marks are shown.
    std::unique_ptr<TraceRun> trace;
    // The ROM image the trace runs (--rom), else the one installed.
    std::optional<std::string> romFile;
};

}  // namespace qelt
