// A tape loaded from the browser: the wait box with the tape's name and its progress, the
// load it gives, and Esc stopping it.
#include "screens/tape_loading.h"

#include <gtest/gtest.h>

#include "fixtures/pasmo.h"
#include "fixtures/scripted.h"
#include "fixtures/tapes.h"

using namespace qelt;

namespace {

struct Loading {
    Tape tape;
    RomImage rom;
};

// Builds a new tape on each call, or gives nothing unless a ROM whose path holds "48.rom", the
// BASIC loader blocks and pasmo are all at hand. The dereferences further down rely on that check
// coming first.
std::optional<Loading> gameTape() {
    const RomLoading rom = loadRomImage(std::nullopt);
    const auto basic = fx::basicLoaderBlocks();
    if (!rom.rom || rom.rom->path.find("48.rom") == std::string::npos || !basic || !pasmo::havePasmo())
        return std::nullopt;
    // The program jumps to itself at 8000h, so once the loader has started it the PC stays at
    // 0x8000, the value the test looks for.
    const auto code = pasmo::assemble("org 8000h\ndone: jr done\n", nullptr);
    TapeOpenResult t = openTape(fx::loaderThenCode(*basic, *code).bytes(), "game.tzx");
    return Loading{std::move(*t.tape), *rom.rom};
}

}  // namespace

TEST(TapeLoading, TheWaitBoxShowsTheProgressAndEscStops) {
    auto loading = gameTape();
    if (!loading) GTEST_SKIP() << "needs the 48K ROM, zmakebas and pasmo";
    ScriptedBackend backend;
    Console con{backend};
    const std::optional<TapeLoadResult> r =
        loadTapeOnScreen(con, loading->tape, loading->rom, "dir/game.tzx");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->registers.pc, 0x8000);
    EXPECT_NE(con.rowText(12).find("Loading GAME.TZX (Esc stops)"), std::string::npos);
    EXPECT_NE(con.rowText(14).find("block 4 of 4, 100% played"), std::string::npos) << con.rowText(14);
    EXPECT_EQ(con.cellAt(12, 40).background, 3);

    // The first load played its tape to the end, so this one needs a new tape. Esc waits in the
    // queue before the load begins, which is why the box stops at 0% in block 1.
    auto again = gameTape();
    ScriptedBackend withEsc;
    withEsc.push(key::ESC);
    Console con2{withEsc};
    EXPECT_FALSE(loadTapeOnScreen(con2, again->tape, again->rom, "game.tzx"));
    EXPECT_NE(con2.rowText(14).find("block 1 of 4, 0% played"), std::string::npos) << con2.rowText(14);
    EXPECT_EQ(withEsc.pending(), 0u);
}
