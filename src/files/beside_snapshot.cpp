/*
 * Derives the names of companion files from a snapshot's or an import's path by text alone; the
 * disk is not looked at. Most go through fileBesideSnapshot.
 */
#include "files/beside_snapshot.h"

#include <algorithm>

#include "files/files.h"

namespace qelt {

// Leading blanks stay here, unlike in the other names: " GAME.SNA" gives " GAME.dsc" but
// "GAME.dis".
std::string descriptionFileName(const std::string& snapshotFileName) {
    return withExtension(snapshotFileName, "dsc");
}

std::string fileBesideSnapshot(const std::string& snapshotFileName, std::string_view extension) {
    // A name of blanks alone makes the search return npos, at which substr would throw; the
    // smaller value, the size, gives an empty name instead.
    std::string name =
        snapshotFileName.substr(std::min(snapshotFileName.find_first_not_of(' '), snapshotFileName.size()));
    return withExtension(name, extension);
}

std::string reportFileName(const std::string& snapshotFileName) {
    return fileBesideSnapshot(snapshotFileName, "dis");
}

std::string assemblerFileName(const std::string& snapshotFileName) {
    return fileBesideSnapshot(snapshotFileName, "asm");
}

std::string mapFileName(const std::string& snapshotFileName) { return fileBesideSnapshot(snapshotFileName, "map"); }

std::string controlFileName(const std::string& snapshotFileName) {
    return fileBesideSnapshot(snapshotFileName, "ctl");
}

std::string htmlFileName(const std::string& snapshotFileName) {
    return fileBesideSnapshot(snapshotFileName, "html");
}

std::string importOutputName(const std::string& path) {
    const std::size_t nameStart =
        path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    const std::size_t dot = path.find_last_of('.');
    // The dot must come after the name's first character: "a.b/game" and ".game" have no extension
    // and get .Z80 appended whole.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot + 1) : "";
    // One capital is enough for .Z80: game.tap gives game.z80, game.Tap gives game.Z80.
    const bool lower = !extension.empty() && std::none_of(extension.begin(), extension.end(),
                                                          [](char c) { return c >= 'A' && c <= 'Z'; });
    return stem + (lower ? ".z80" : ".Z80");
}

}  // namespace qelt
