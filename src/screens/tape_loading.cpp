#include "screens/tape_loading.h"

#include "files/files.h"
#include "tui/boxes.h"

namespace qelt {

namespace {

// Esc is looked for every so many frames: a fifth of a second of the machine's time, a few
// milliseconds of ours.
constexpr std::uint64_t KEY_FRAMES = 10;

}  // namespace

std::optional<TapeLoadResult> loadTapeOnScreen(Console& console, Tape& tape, const RomImage& rom,
                                               const std::string& file) {
    const std::string title = "Loading " + screenName(file) + " (Esc stops)";
    std::string shown;
    auto draw = [&](const std::string& progress) {
        if (progress == shown) return;
        shown = progress;
        showWaitBox(console, title, progress);
        console.flush();
    };
    draw("starting the Spectrum");
    TapeLoadResult loaded = loadTape(tape, rom, {}, [&](const TapeLoadProgress& p) {
        draw(tapeProgressText(p));
        return p.frame % KEY_FRAMES != 0 || console.checkKey() != key::ESC;
    });
    if (loaded.end == TapeLoadEnd::Stopped) return std::nullopt;
    return loaded;
}

}  // namespace qelt
