/*
 * Finds and reads the 48K ROM image, giving back either the image or an error text. The first
 * loadRomImage checks that libz80ex loads before any file is opened, then hands over to the second
 * with the installed paths. Both ways of choosing a file go through readRom, which puts the path
 * in front of its errors.
 */
#include "machine/rom.h"

#include <algorithm>

#include "files/files.h"
#include "machine/libz80ex_library.h"

namespace qelt {

namespace {

std::optional<RomImage> readRom(const std::string& path, std::string& error) {
    auto data = readFile(path, &error, MAX_INPUT_FILE);
    if (!data) {
        error = path + ": " + error;
        return std::nullopt;
    }
    if (data->size() != ROM_SIZE) {
        error = path + ": a 48K ROM image holds 16384 bytes, this file " + std::to_string(data->size());
        return std::nullopt;
    }
    RomImage rom;
    std::copy(data->begin(), data->end(), rom.bytes.begin());
    rom.path = path;
    return rom;
}

}  // namespace

RomLoading loadRomImage(const std::optional<std::string>& path) {
    // A machine needs libz80ex as well as its ROM: a run that could not make one says so
    // before it starts.
    if (std::string problem; !libZ80ex(&problem))
        return {std::nullopt, cannotLoad(LIBZ80EX_FILE, LIBZ80EX_PACKAGE, problem)};
    return loadRomImage(path, INSTALLED_ROMS);
}

RomLoading loadRomImage(const std::optional<std::string>& path, std::span<const std::string_view> installed) {
    RomLoading r;
    // A named file is the only one tried: if it fails, its error is returned and no installed
    // image takes its place.
    if (path) {
        std::string error;
        r.rom = readRom(*path, error);
        if (!r.rom) r.error = error;
        return r;
    }
    // The first candidate that reads wins, so list order is preference; the errors of the others
    // are dropped.
    for (std::string_view candidate : installed) {
        std::string error;
        if ((r.rom = readRom(std::string(candidate), error))) return r;
    }
    r.error =
        "no 48K ROM image is installed: install the Debian package spectrum-roms (or opense-basic), "
        "or name an image with --rom FILE";
    return r;
}

}  // namespace qelt
