/*
 * Opens libpng at run time with dlopen and fills a table of function pointers through dlsym. One
 * Resolver carries the outcome across all the lookups, and libPng asks it for the verdict at the
 * end.
 */
#include "platform/picture_libraries.h"

#include <dlfcn.h>

// Two steps are needed: # does not expand its operand, so one alone would put the macro's name
// into LIBPNG_FILE instead of its number.
#define QELT_STRINGIFY2(x) #x
#define QELT_STRINGIFY(x) QELT_STRINGIFY2(x)

namespace qelt {

namespace {

// Resolves each named function of an opened library into its pointer; false when one is
// missing.
class Resolver {
public:
    explicit Resolver(const char* file) : handle_(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
    bool opened() const { return handle_ != nullptr; }
    template <typename F>
    void operator()(F& pointer, const char* name) {
        // On glibc dlsym takes a null handle as RTLD_DEFAULT and would search what is already
        // loaded.
        void* symbol = handle_ ? ::dlsym(handle_, name) : nullptr;
        pointer = reinterpret_cast<F>(symbol);
        complete_ = complete_ && symbol != nullptr;
    }
    bool complete() const { return opened() && complete_; }

private:
    // Not closed, since the pointers in the table are used after the Resolver is gone.
    void* handle_;
    bool complete_ = true;
};

constexpr const char* LIBPNG_FILE =
    "libpng" QELT_STRINGIFY(PNG_LIBPNG_VER_DLLNUM) ".so." QELT_STRINGIFY(PNG_LIBPNG_VER_SONUM);

}  // namespace

const char* libPngName() { return LIBPNG_FILE; }

const LibPng* libPng() {
    static const LibPng* const loaded = [] {
        // Static, because its address outlives the lambda.
        static LibPng lib{};
        Resolver r(LIBPNG_FILE);
        r(lib.createWriteStruct, "png_create_write_struct");
        r(lib.createInfoStruct, "png_create_info_struct");
        r(lib.destroyWriteStruct, "png_destroy_write_struct");
        r(lib.setLongjmpFn, "png_set_longjmp_fn");
        r(lib.longJump, "png_longjmp");
        r(lib.getIoPtr, "png_get_io_ptr");
        r(lib.getErrorPtr, "png_get_error_ptr");
        r(lib.setWriteFn, "png_set_write_fn");
        r(lib.setIHDR, "png_set_IHDR");
        r(lib.setPLTE, "png_set_PLTE");
        r(lib.writeInfo, "png_write_info");
        r(lib.writeRow, "png_write_row");
        r(lib.writeEnd, "png_write_end");
        return r.complete() ? &lib : nullptr;
    }();
    return loaded;
}

}  // namespace qelt
