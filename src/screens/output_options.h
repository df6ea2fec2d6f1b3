// The output options screen of key O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "screens/app_state.h"

namespace qelt {

// What F10 on the options panel did: the report's file, and its size once written or the
// reason it could not be.
struct ReportOutcome {
    std::string path;
    std::string error;  // "" when the report was written
    std::uintmax_t bytes = 0;
};

// Key O: the options panel over the key help; F10 writes the report beside the snapshot, H
// the same as a web page (NAME.html), Esc leaves (nullopt). A report that cannot be written is reported in a
// message box.
std::optional<ReportOutcome> showOutputOptions(AppState& app);

}  // namespace qelt
