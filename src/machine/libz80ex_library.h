// libz80ex, the Z80 the machine runs on, opened the first time a machine is made (a trace, a
// tape played, key T): most runs of the program never start one. Opened in the shape of
// files/shared_library.h.
#pragma once

#include <z80ex/z80ex.h>

#include <string>

#include "files/shared_library.h"

namespace qelt {

// The file the dynamic loader opens, and the Debian package that holds it.
inline constexpr const char* LIBZ80EX_FILE = "libz80ex.so.1";
inline constexpr const char* LIBZ80EX_PACKAGE = "libz80ex1";

// The libz80ex functions the machine calls.
#define QELT_LIBZ80EX_FUNCTIONS(X) \
    X(z80ex_create)                \
    X(z80ex_destroy)               \
    X(z80ex_reset)                 \
    X(z80ex_step)                  \
    X(z80ex_int)                   \
    X(z80ex_get_reg)               \
    X(z80ex_set_reg)               \
    X(z80ex_op_tstate)             \
    X(z80ex_set_memread_callback)  \
    X(z80ex_set_memwrite_callback)

struct LibZ80ex {
    QELT_LIBZ80EX_FUNCTIONS(QELT_LIBRARY_POINTER)
};

// The library, or nullptr when it cannot be opened (or lacks a function), with the loader's
// message in `problem`; found once and kept.
const LibZ80ex* libZ80ex(std::string* problem = nullptr);

}  // namespace qelt
