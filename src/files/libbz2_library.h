// libbz2, opened the first time a bzip2 file is unpacked: only an import of a packed file
// needs it. Opened in the shape of files/shared_library.h.
#pragma once

#include <bzlib.h>

#include <string>

#include "files/shared_library.h"

namespace qelt {

// The file the dynamic loader opens, and the Debian package that holds it.
inline constexpr const char* LIBBZ2_FILE = "libbz2.so.1.0";
inline constexpr const char* LIBBZ2_PACKAGE = "libbz2-1.0";

// The libbz2 functions the bzip2 reader calls.
#define QELT_LIBBZ2_FUNCTIONS(X) \
    X(BZ2_bzDecompressInit)      \
    X(BZ2_bzDecompress)          \
    X(BZ2_bzDecompressEnd)

struct LibBz2 {
    QELT_LIBBZ2_FUNCTIONS(QELT_LIBRARY_POINTER)
};

// The library, or nullptr when it cannot be opened (or lacks a function), with the loader's
// message in `problem`; found once and kept.
const LibBz2* libBz2(std::string* problem = nullptr);

}  // namespace qelt
