#include "files/shared_library.h"

#include <dlfcn.h>

#include <string_view>

namespace qelt {

namespace {

std::string loaderMessage() {
    const char* e = ::dlerror();
    return e ? std::string(e) : std::string("unknown failure");
}

}  // namespace

SharedLibrary::SharedLibrary(const char* file) {
    ::dlerror();
    // Bound lazily, as a program linked with the library is: binding all of libspectrum's
    // libraries at once (libstdc++ among them) took a tenth of a millisecond of every import.
    handle_ = ::dlopen(file, RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) problem_ = loaderMessage();
}

void* SharedLibrary::lookUp(const char* name, bool required) {
    if (!handle_) return nullptr;
    ::dlerror();
    void* symbol = ::dlsym(handle_, name);
    if (!symbol && required && problem_.empty()) problem_ = loaderMessage();
    return symbol;
}

std::string cannotLoad(const char* file, const char* package, const std::string& problem) {
    const std::string own = std::string(file) + ":";
    const bool itself = std::string_view(problem).substr(0, own.size()) == own;
    return std::string(file) + (itself ? std::string(" (Debian package ") + package + ")" : "") +
           " cannot be loaded: " + problem;
}

}  // namespace qelt
