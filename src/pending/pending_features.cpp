// Stand-ins for screens whose code has not arrived yet: each does nothing.
#include "annotations/annotations.h"

namespace qelt {
}  // namespace qelt
