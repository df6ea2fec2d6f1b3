#include "platform/graphics_output.h"

namespace qelt {

// Until pictures are presented, a graphics screen shows as a cleared terminal.
std::string renderGraphicsScreen(const Console&, PictureProtocol, const TerminalGeometry&) { return {}; }

}  // namespace qelt
