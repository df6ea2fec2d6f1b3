// The grid of snapshot files of a folder, chosen with the cursor keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace qelt {

// Lists the files of `folder` whose names end in `extension` (".SNA" or ".Z80", any case),
// sorted by character codes. Returns the chosen file's name as it stands on disk, or nullopt
// when the user leaves with Esc or there is none to choose.
std::optional<std::string> pickFile(Console& console, const std::string& extension,
                                    const std::string& folder = ".");
// The same for names ending in any of `extensions` (the run's own and those the import
// reads), all in one grid sorted by character codes.
std::optional<std::string> pickFile(Console& console, const std::vector<std::string_view>& extensions,
                                    const std::string& folder = ".");

}  // namespace qelt
