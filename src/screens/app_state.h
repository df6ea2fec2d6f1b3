// The state every screen receives: the open snapshot, the console it is shown on and the
// main screen's place in it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/console.h"
#include "snapshot/state.h"

namespace qelt {

enum class ViewMode { Assembly = 1, Hex = 2, Dump = 3 };

struct BrowserState {
    std::int32_t topAddress = MEMORY_START;
    ViewMode viewMode = ViewMode::Assembly;
    bool dumpFilter = false;
    std::vector<std::uint8_t> searchTerm;  // the bytes of the current match while searching
    std::int32_t searchMatchAddress = 0;
};

struct AppState : Document {
    explicit AppState(Console& c) : console(c) {}
    Console& console;
    BrowserState browser;
};

}  // namespace qelt
