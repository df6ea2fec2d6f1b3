/*
 * Loads libbz2 on the first call and answers later calls from the same static object.
 */
#include "files/libbz2_library.h"

namespace qelt {

const LibBz2* libBz2(std::string* problem) {
    static const OpenedLibrary<LibBz2> opened(
        LIBBZ2_FILE, [](SharedLibrary& library, LibBz2& f) { QELT_LIBBZ2_FUNCTIONS(QELT_LIBRARY_FIND) });
    return opened.get(problem);
}

}  // namespace qelt
