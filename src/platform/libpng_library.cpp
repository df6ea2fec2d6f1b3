/*
 * Opens libpng on the first call and keeps the outcome, success or failure, for later calls.
 */
#include "platform/libpng_library.h"

namespace qelt {

const LibPng* libPng(std::string* problem) {
    static const OpenedLibrary<LibPng> opened(
        LIBPNG_FILE, [](SharedLibrary& library, LibPng& f) { QELT_LIBPNG_FUNCTIONS(QELT_LIBRARY_FIND) });
    return opened.get(problem);
}

}  // namespace qelt
