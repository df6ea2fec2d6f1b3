// zlib, opened the first time gzip or zip data is unpacked (a console font, a packed
// snapshot): loading it with the program cost every start a tenth of a millisecond, as much
// as the rest of what `qelt --version` does. Opened in the shape of files/shared_library.h.
#pragma once

#include <zlib.h>

#include <string>

#include "files/shared_library.h"

namespace qelt {

// The file the dynamic loader opens, and the Debian package that holds it.
inline constexpr const char* LIBZ_FILE = "libz.so.1";
inline constexpr const char* LIBZ_PACKAGE = "zlib1g";

// The zlib functions the gzip and zip readers call.
#define QELT_LIBZ_FUNCTIONS(X) \
    X(inflateInit2_)           \
    X(inflate)                 \
    X(inflateEnd)              \
    X(crc32)

struct LibZ {
    QELT_LIBZ_FUNCTIONS(QELT_LIBRARY_POINTER)

    // zlib's inflateInit2, a macro that names the version and stream size built against.
    int startInflate(z_stream* stream, int windowBits) const {
        return inflateInit2_(stream, windowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    }
};

// The library, or nullptr when it cannot be opened (or lacks a function), with the loader's
// message in `problem`; found once and kept.
const LibZ* libZ(std::string* problem = nullptr);

}  // namespace qelt
