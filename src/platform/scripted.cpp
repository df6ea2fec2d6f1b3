/*
 * Serves queued keys in pushed order, with optional idle answers before the throw.
 */
#include "platform/scripted.h"

namespace qelt {

std::string ScriptedBackend::pollKey(const Console&) {
    if (keys_.empty()) {
        // With a limit of 2, the third empty poll throws.
        if (emptyPolls_ < emptyPollsBeforeEnd) {
            ++emptyPolls_;
            return "";
        }
        throw ScriptEnded{};
    }
    std::string k = keys_.front();
    keys_.pop_front();
    ++keysRead;
    return k;
}

}  // namespace qelt
