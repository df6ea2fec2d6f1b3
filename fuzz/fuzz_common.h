// Shared piece of the fuzz targets that drive screens: an AppState over the tests' scripted
// console, which has no keys.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "fixtures/scripted.h"
#include "screens/app_state.h"

namespace qelt::fuzz {

struct Harness {
    ScriptedBackend backend;
    Console console{backend};
    AppState app{console};
};

}  // namespace qelt::fuzz
