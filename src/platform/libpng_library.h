// libpng, opened the first time a picture needs it (a PNG file, a kitty image): most runs of
// the program never draw one. Opened in the shape of files/shared_library.h.
#pragma once

#include <png.h>

#include <string>

#include "files/shared_library.h"

#define QELT_STRINGIFY2(x) #x
#define QELT_STRINGIFY(x) QELT_STRINGIFY2(x)

namespace qelt {

// The file the dynamic loader opens, and the Debian package that holds it.
inline constexpr const char* LIBPNG_FILE =
    "libpng" QELT_STRINGIFY(PNG_LIBPNG_VER_DLLNUM) ".so." QELT_STRINGIFY(PNG_LIBPNG_VER_SONUM);
inline constexpr const char* LIBPNG_PACKAGE = "libpng16-16";

// The libpng functions the PNG writer calls.
#define QELT_LIBPNG_FUNCTIONS(X) \
    X(png_create_write_struct)   \
    X(png_create_info_struct)    \
    X(png_destroy_write_struct)  \
    X(png_set_longjmp_fn)        \
    X(png_longjmp)               \
    X(png_get_io_ptr)            \
    X(png_get_error_ptr)         \
    X(png_set_write_fn)          \
    X(png_set_IHDR)              \
    X(png_set_PLTE)              \
    X(png_write_info)            \
    X(png_write_row)             \
    X(png_write_end)

struct LibPng {
    QELT_LIBPNG_FUNCTIONS(QELT_LIBRARY_POINTER)
};

// The library, or nullptr when it cannot be opened (or lacks a function), with the loader's
// message in `problem`; found once and kept.
const LibPng* libPng(std::string* problem = nullptr);

}  // namespace qelt
