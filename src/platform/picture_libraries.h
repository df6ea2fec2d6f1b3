// libpng (and with it zlib), loaded the first time a picture needs it. Most runs of the program
// (the text screens, the report, the listings) never draw a picture, and a program that
// maps no library at all starts noticeably faster.
#pragma once

#include <png.h>

namespace qelt {

// The libpng functions the PNG writer calls. Every pointer is set, or the table is not
// given out at all.
struct LibPng {
    decltype(&png_create_write_struct) createWriteStruct;
    decltype(&png_create_info_struct) createInfoStruct;
    decltype(&png_destroy_write_struct) destroyWriteStruct;
    decltype(&png_set_longjmp_fn) setLongjmpFn;
    decltype(&png_longjmp) longJump;
    decltype(&png_get_io_ptr) getIoPtr;
    decltype(&png_get_error_ptr) getErrorPtr;
    decltype(&png_set_write_fn) setWriteFn;
    decltype(&png_set_IHDR) setIHDR;
    decltype(&png_set_PLTE) setPLTE;
    decltype(&png_write_info) writeInfo;
    decltype(&png_write_row) writeRow;
    decltype(&png_write_end) writeEnd;
};

// The loaded library, or nullptr when it is not installed (or lacks a function); the
// answer is found once and kept.
const LibPng* libPng();

// The file name libPng() loads, for messages.
const char* libPngName();

}  // namespace qelt
