// Shared pieces of the fuzz targets: an AppState over a console that has no keys, and a
// file of the input's bytes for readers that take a path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/scripted.h"
#include "screens/app_state.h"

namespace qelt::fuzz {

struct Harness {
    ScriptedBackend backend;
    Console console{backend};
    AppState app{console};
};

// Writes the bytes to a file of this process with the given extension; returns its path.
inline std::string writeInput(const std::uint8_t* data, std::size_t size, const char* extension) {
    std::string path = "/tmp/qelt-fuzz-" + std::to_string(::getpid()) + extension;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace qelt::fuzz
