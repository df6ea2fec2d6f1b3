// The grid of snapshot files of a folder, chosen with the cursor keys.
#pragma once

#include <optional>
#include <string>

#include "platform/console.h"

namespace qelt {

// Lists the files of `folder` whose names end in `extension` (".SNA" or ".Z80", any case),
// sorted by character codes. Returns the chosen file's name as it stands on disk, or nullopt
// when the user leaves with Esc or there is none to choose.
std::optional<std::string> pickFile(Console& console, const std::string& extension,
                                    const std::string& folder = ".");

}  // namespace qelt
