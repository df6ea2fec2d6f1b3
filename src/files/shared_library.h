// Shared libraries that only some commands need (libspectrum for the import, libpng for
// pictures), opened the first time one of them runs, so that every other run maps nothing
// for them.
//
// Each such library has one file pair of its own, beside the code that uses it, in one shape:
//
//   #define QELT_LIBPNG_FUNCTIONS(X) X(png_create_write_struct) X(png_write_row) ...
//   struct LibPng { QELT_LIBPNG_FUNCTIONS(QELT_LIBRARY_POINTER) };
//   // nullptr when it cannot be opened; `problem` then says what the dynamic loader said
//   const LibPng* libPng(std::string* problem = nullptr);
//
// defined as
//
//   const LibPng* libPng(std::string* problem) {
//       static const OpenedLibrary<LibPng> opened(LIBPNG_FILE, [](SharedLibrary& library, LibPng& f) {
//           QELT_LIBPNG_FUNCTIONS(QELT_LIBRARY_FIND)
//       });
//       return opened.get(problem);
//   }
//
// The pointers keep the library's own names (lib.png_write_row(...)); using one more function
// is adding its name to the list.
#pragma once

#include <string>

namespace qelt {

class SharedLibrary {
public:
    // Opens `file` (a file name such as "libpng16.so.16", found where the dynamic loader
    // looks, or a path) with the libraries it needs. It stays open until the program ends.
    explicit SharedLibrary(const char* file);

    // Sets `pointer` to the function or variable `name` of the library; nullptr when it is
    // not there, and then, when `required`, the library counts as unusable and problem()
    // says which name is missing.
    template <typename T>
    void find(T*& pointer, const char* name, bool required = true) {
        pointer = reinterpret_cast<T*>(lookUp(name, required));
    }

    // "" when the library opened and every required name was found; else the dynamic
    // loader's own words, which name the library really missing ("libz.so.1: cannot open
    // shared object file: No such file or directory").
    const std::string& problem() const { return problem_; }

private:
    void* lookUp(const char* name, bool required);

    void* handle_ = nullptr;
    std::string problem_;
};

// A library's functions, found once, on first use.
template <typename Functions>
class OpenedLibrary {
public:
    // `find(library, functions)` finds every name of the list into `functions`.
    template <typename Find>
    OpenedLibrary(const char* file, Find find) : library_(file) {
        find(library_, functions_);
    }

    // The functions, or nullptr with the loader's message in `problem`.
    const Functions* get(std::string* problem = nullptr) const {
        if (problem) *problem = library_.problem();
        return library_.problem().empty() ? &functions_ : nullptr;
    }

private:
    SharedLibrary library_;
    Functions functions_{};
};

// What a command says when a library it needs cannot be opened: "FILE cannot be loaded: "
// and the loader's words, with the Debian package that holds FILE when those words are
// about FILE itself (and not about a library it needs in turn).
std::string cannotLoad(const char* file, const char* package, const std::string& problem);

}  // namespace qelt

// One pointer of a library's struct, typed and named as the library declares it.
#define QELT_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
// Finding one of them, inside the `find` of OpenedLibrary (its parameters `library`, `f`).
#define QELT_LIBRARY_FIND(name) library.find(f.name, #name);
