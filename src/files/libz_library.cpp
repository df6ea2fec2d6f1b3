/*
 * Loads zlib on the first call; a failed load is kept too, not retried.
 */
#include "files/libz_library.h"

namespace qelt {

const LibZ* libZ(std::string* problem) {
    static const OpenedLibrary<LibZ> opened(
        LIBZ_FILE, [](SharedLibrary& library, LibZ& f) { QELT_LIBZ_FUNCTIONS(QELT_LIBRARY_FIND) });
    return opened.get(problem);
}

}  // namespace qelt
