/*
 * Looks up libz80ex's functions on the first call and answers later calls from that result.
 */
#include "machine/libz80ex_library.h"

namespace qelt {

const LibZ80ex* libZ80ex(std::string* problem) {
    static const OpenedLibrary<LibZ80ex> opened(LIBZ80EX_FILE, [](SharedLibrary& library, LibZ80ex& f) {
        QELT_LIBZ80EX_FUNCTIONS(QELT_LIBRARY_FIND)
    });
    return opened.get(problem);
}

}  // namespace qelt
