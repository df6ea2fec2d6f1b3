#include "snapshot/libspectrum_library.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <type_traits>

namespace qelt {

namespace {

// The loaded library, or nullptr when it is not installed or lacks a name used here.
const Libspectrum* loadLibspectrum() {
    static const Libspectrum* const loaded = []() -> const Libspectrum* {
        static Libspectrum lib{};
        void* handle = ::dlopen(LIBSPECTRUM_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        bool complete = true;
        auto resolve = [&](auto& pointer, const std::string& name) {
            void* symbol = ::dlsym(handle, name.c_str());
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
            complete = complete && symbol != nullptr;
        };
#define QELT_LIBSPECTRUM_RESOLVE(name) resolve(lib.name, "libspectrum_" #name);
        QELT_LIBSPECTRUM_FUNCTIONS(QELT_LIBSPECTRUM_RESOLVE)
#undef QELT_LIBSPECTRUM_RESOLVE
        resolve(lib.error_function, "libspectrum_error_function");
        resolve(lib.capability128Memory, "LIBSPECTRUM_MACHINE_CAPABILITY_128_MEMORY");
        resolve(lib.capabilityPent1024Memory, "LIBSPECTRUM_MACHINE_CAPABILITY_PENT1024_MEMORY");
        resolve(lib.capabilityPent512Memory, "LIBSPECTRUM_MACHINE_CAPABILITY_PENT512_MEMORY");
        resolve(lib.capabilityPlus3Memory, "LIBSPECTRUM_MACHINE_CAPABILITY_PLUS3_MEMORY");
        resolve(lib.capabilityScorpMemory, "LIBSPECTRUM_MACHINE_CAPABILITY_SCORP_MEMORY");
        const bool required = complete;
        resolve(lib.bzBuffToBuffDecompress, "BZ2_bzBuffToBuffDecompress");
        resolve(lib.zlibInflateInit2, "inflateInit2_");
        resolve(lib.zlibInflate, "inflate");
        resolve(lib.zlibInflateEnd, "inflateEnd");
        return required ? &lib : nullptr;
    }();
    return loaded;
}

libspectrum_error keepMessage(libspectrum_error error, const char* format, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, ap);
    std::string message = text;
    // "libspectrum_sna_read_data: SP invalid (0x2000)": the function's name is no use to a user.
    auto colon = message.find(": ");
    if (colon != std::string::npos && message.find(' ') > colon) message.erase(0, colon + 2);
    if (error != LIBSPECTRUM_ERROR_WARNING) lastLibspectrumMessage() = message;
    return error;
}

}  // namespace

const Libspectrum& lib() { return *loadLibspectrum(); }

std::string& lastLibspectrumMessage() {
    static std::string message;
    return message;
}

bool initLibspectrum() {
    static const bool ready = [] {
        if (!loadLibspectrum()) return false;
        *lib().error_function = keepMessage;
        lib().init();
        return true;
    }();
    return ready;
}

}  // namespace qelt
