// libspectrum, opened the first time a file is imported: it brings a dozen libraries of its
// own (glib, gcrypt, audio codecs), which every other run of the program would map at start
// for nothing. Opened in the shape of files/shared_library.h. The import and the machine's
// tapes use it.
#pragma once

#include <libspectrum.h>

#include <string>

#include "files/shared_library.h"

namespace qelt {

// The file the dynamic loader opens, and the Debian package that holds it.
inline constexpr const char* LIBSPECTRUM_FILE = "libspectrum.so.8";
inline constexpr const char* LIBSPECTRUM_PACKAGE = "libspectrum8";

// The functions and variables of libspectrum the import and the tapes use.
#define QELT_LIBSPECTRUM_FUNCTIONS(X)                 \
    X(libspectrum_identify_file_with_class)           \
    X(libspectrum_init)                               \
    X(libspectrum_machine_capabilities)               \
    X(libspectrum_machine_name)                       \
    X(libspectrum_snap_a)                             \
    X(libspectrum_snap_a_)                            \
    X(libspectrum_snap_alloc)                         \
    X(libspectrum_snap_bc)                            \
    X(libspectrum_snap_bc_)                           \
    X(libspectrum_snap_de)                            \
    X(libspectrum_snap_de_)                           \
    X(libspectrum_snap_f)                             \
    X(libspectrum_snap_f_)                            \
    X(libspectrum_snap_free)                          \
    X(libspectrum_snap_hl)                            \
    X(libspectrum_snap_hl_)                           \
    X(libspectrum_snap_i)                             \
    X(libspectrum_snap_iff1)                          \
    X(libspectrum_snap_iff2)                          \
    X(libspectrum_snap_im)                            \
    X(libspectrum_snap_ix)                            \
    X(libspectrum_snap_iy)                            \
    X(libspectrum_snap_machine)                       \
    X(libspectrum_snap_out_128_memoryport)            \
    X(libspectrum_snap_out_plus3_memoryport)          \
    X(libspectrum_snap_out_ula)                       \
    X(libspectrum_snap_pages)                         \
    X(libspectrum_snap_pc)                            \
    X(libspectrum_snap_r)                             \
    X(libspectrum_snap_read)                          \
    X(libspectrum_snap_sp)                            \
    X(libspectrum_snap_tstates)                       \
    X(libspectrum_error_function)                     \
    X(LIBSPECTRUM_MACHINE_CAPABILITY_128_MEMORY)      \
    X(LIBSPECTRUM_MACHINE_CAPABILITY_PENT1024_MEMORY) \
    X(LIBSPECTRUM_MACHINE_CAPABILITY_PENT512_MEMORY)  \
    X(LIBSPECTRUM_MACHINE_CAPABILITY_PLUS3_MEMORY)    \
    X(LIBSPECTRUM_MACHINE_CAPABILITY_SCORP_MEMORY)    \
    X(libspectrum_tape_alloc)                         \
    X(libspectrum_tape_free)                          \
    X(libspectrum_tape_read)                          \
    X(libspectrum_tape_get_next_edge)                 \
    X(libspectrum_tape_position)                      \
    X(libspectrum_tape_nth_block)                     \
    X(libspectrum_tape_state)                         \
    X(libspectrum_tape_set_state)                     \
    X(libspectrum_tape_current_block)                 \
    X(libspectrum_tape_iterator_init)                 \
    X(libspectrum_tape_iterator_next)                 \
    X(libspectrum_tape_block_type)                    \
    X(libspectrum_tape_block_length)                  \
    X(libspectrum_tape_block_data)                    \
    X(libspectrum_tape_block_data_length)             \
    X(libspectrum_tape_block_pause)                   \
    X(libspectrum_tape_block_pilot_length)            \
    X(libspectrum_tape_block_pilot_pulses)            \
    X(libspectrum_tape_block_sync1_length)            \
    X(libspectrum_tape_block_sync2_length)            \
    X(libspectrum_tape_block_bit0_length)             \
    X(libspectrum_tape_block_bit1_length)             \
    X(libspectrum_tape_block_bits_in_last_byte)       \
    X(libspectrum_tape_block_count)                   \
    X(libspectrum_tape_block_pulse_lengths)           \
    X(libspectrum_tape_block_pulse_repeats)           \
    X(libspectrum_tape_block_bit0_pulse_count)        \
    X(libspectrum_tape_block_bit1_pulse_count)        \
    X(libspectrum_tape_block_bit0_pulses)             \
    X(libspectrum_tape_block_bit1_pulses)             \
    X(libspectrum_tape_block_text)                    \
    X(libspectrum_tape_block_types)                   \
    X(libspectrum_tape_block_ids)                     \
    X(libspectrum_tape_block_values)                  \
    X(LIBSPECTRUM_TAPE_FLAGS_BLOCK)                   \
    X(LIBSPECTRUM_TAPE_FLAGS_STOP)                    \
    X(LIBSPECTRUM_TAPE_FLAGS_STOP48)                  \
    X(LIBSPECTRUM_TAPE_FLAGS_NO_EDGE)                 \
    X(LIBSPECTRUM_TAPE_FLAGS_LEVEL_LOW)               \
    X(LIBSPECTRUM_TAPE_FLAGS_LEVEL_HIGH)              \
    X(LIBSPECTRUM_TAPE_FLAGS_TAPE)

struct Libspectrum {
    QELT_LIBSPECTRUM_FUNCTIONS(QELT_LIBRARY_POINTER)
};

// False, with what the loader said in `problem`, when libspectrum cannot be used; otherwise
// it is ready, its messages kept by lastLibspectrumMessage().
bool initLibspectrum(std::string* problem = nullptr);

// The library's functions, once initLibspectrum has found it loaded.
const Libspectrum& lib();

// libspectrum reports failures through one global function; the last message of the call
// in progress is kept here. The program is single-threaded.
std::string& lastLibspectrumMessage();

}  // namespace qelt
