// libspectrum, opened the first time a file is imported: it brings a dozen libraries of its
// own (glib, gcrypt, audio codecs), which every other run of the program would map at start
// for nothing. Only the declarations of its header are used; the import is the one user.
#pragma once

#include <libspectrum.h>
#include <zlib.h>

#include <string>

namespace qelt {

// The functions of libspectrum the import calls.
#define QELT_LIBSPECTRUM_FUNCTIONS(X) \
    X(identify_file_with_class)       \
    X(init)                           \
    X(machine_capabilities)           \
    X(machine_name)                   \
    X(snap_a)                         \
    X(snap_a_)                        \
    X(snap_alloc)                     \
    X(snap_bc)                        \
    X(snap_bc_)                       \
    X(snap_de)                        \
    X(snap_de_)                       \
    X(snap_f)                         \
    X(snap_f_)                        \
    X(snap_free)                      \
    X(snap_hl)                        \
    X(snap_hl_)                       \
    X(snap_i)                         \
    X(snap_iff1)                      \
    X(snap_iff2)                      \
    X(snap_im)                        \
    X(snap_ix)                        \
    X(snap_iy)                        \
    X(snap_machine)                   \
    X(snap_out_128_memoryport)        \
    X(snap_out_plus3_memoryport)      \
    X(snap_out_ula)                   \
    X(snap_pages)                     \
    X(snap_pc)                        \
    X(snap_r)                         \
    X(snap_read)                      \
    X(snap_sp)                        \
    X(snap_tstates)

struct Libspectrum {
#define QELT_LIBSPECTRUM_POINTER(name) decltype(&::libspectrum_##name) name;
    QELT_LIBSPECTRUM_FUNCTIONS(QELT_LIBSPECTRUM_POINTER)
#undef QELT_LIBSPECTRUM_POINTER
    libspectrum_error_function_t* error_function;
    const int* capability128Memory;
    const int* capabilityPent1024Memory;
    const int* capabilityPent512Memory;
    const int* capabilityPlus3Memory;
    const int* capabilityScorpMemory;
    // libbz2's one-call decompressor, which libspectrum brings with it (nullptr without it).
    int (*bzBuffToBuffDecompress)(char* dest, unsigned* destLength, char* source, unsigned sourceLength,
                                  int small, int verbosity);
    // zlib's inflate, which libspectrum brings with it too (nullptr without it).
    int (*zlibInflateInit2)(z_streamp stream, int windowBits, const char* version, int streamSize);
    int (*zlibInflate)(z_streamp stream, int flush);
    int (*zlibInflateEnd)(z_streamp stream);
};

inline constexpr const char* LIBSPECTRUM_FILE = "libspectrum.so.8";

// False when libspectrum is not there to be used; otherwise it is ready, its messages kept
// by lastLibspectrumMessage().
bool initLibspectrum();

// The library's functions, once initLibspectrum has found it loaded.
const Libspectrum& lib();

// libspectrum reports failures through one global function; the last message of the call
// in progress is kept here. The program is single-threaded.
std::string& lastLibspectrumMessage();

}  // namespace qelt
