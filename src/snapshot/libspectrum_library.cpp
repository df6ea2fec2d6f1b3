/*
 * Opens libspectrum on first use, routes its error reports into one kept message and initialises
 * it a single time, so later calls reuse the first outcome.
 */
#include "snapshot/libspectrum_library.h"

#include <cstdarg>
#include <cstdio>

namespace qelt {

namespace {

const OpenedLibrary<Libspectrum>& opened() {
    static const OpenedLibrary<Libspectrum> once(
        LIBSPECTRUM_FILE, [](SharedLibrary& library, Libspectrum& f) { QELT_LIBSPECTRUM_FUNCTIONS(QELT_LIBRARY_FIND) });
    return once;
}

libspectrum_error keepMessage(libspectrum_error error, const char* format, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, ap);
    std::string message = text;
    // "libspectrum_sna_read_data: SP invalid (0x2000)": the function's name is no use to a user.
    auto colon = message.find(": ");
    // A space before the colon means ordinary words, not a function name: "bad block: 3" stays
    // whole.
    if (colon != std::string::npos && message.find(' ') > colon) message.erase(0, colon + 2);
    // Warnings are not kept, so they cannot replace the error that came before them.
    if (error != LIBSPECTRUM_ERROR_WARNING) lastLibspectrumMessage() = message;
    return error;
}

}  // namespace

const Libspectrum& lib() { return *opened().get(); }

std::string& lastLibspectrumMessage() {
    static std::string message;
    return message;
}

bool initLibspectrum(std::string* problem) {
    static const bool ready = [] {
        if (!opened().get()) return false;
        *lib().libspectrum_error_function = keepMessage;
        lib().libspectrum_init();
        return true;
    }();
    // The lambda runs only once, so each failing call asks for the reason again.
    if (!ready) opened().get(problem);
    return ready;
}

}  // namespace qelt
