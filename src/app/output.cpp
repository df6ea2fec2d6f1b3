/*
 * Hands out one shared Output per standard stream, built on first use.
 */
#include "app/output.h"

namespace qelt {

Output& standardOutput() {
    static StdioOutput out(stdout);
    return out;
}

Output& standardError() {
    static StdioOutput err(stderr);
    return err;
}

}  // namespace qelt
