// The terminal presenter's input side: keys read from the terminal (and the wake-up pipe)
// into the key decoder, and the device attributes query.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/terminal.h"
#include "platform/terminal_modes.h"

namespace qelt {

namespace {

// Rounded up, so that a wait until `t` never ends just before it (and spins).
int millisecondsUntil(std::chrono::steady_clock::time_point t) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - std::chrono::steady_clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1'000'000));
}

// Finds "ESC [ ? digits;... c" in `bytes`; returns its start and length.
bool findDeviceAttributes(const std::string& bytes, std::size_t& start, std::size_t& length) {
    for (std::size_t p = bytes.find("\x1b[?"); p != std::string::npos; p = bytes.find("\x1b[?", p + 1)) {
        std::size_t i = p + 3;
        while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
        if (i < bytes.size() && bytes[i] == 'c') {
            start = p;
            length = i + 1 - p;
            return true;
        }
    }
    return false;
}
}  // namespace

void TerminalBackend::readInput(int timeoutMs) {
    pollfd p[2] = {{options_.input, POLLIN, 0}, {terminalWakeDescriptor(), POLLIN, 0}};
    int r = ::poll(p, 2, timeoutMs);
    if (r > 0) {
        bool lost = false;
        if (p[0].revents & POLLIN) {
            char buffer[4096];
            ssize_t n = ::read(options_.input, buffer, sizeof buffer);
            if (n > 0) {
                decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
                lastInput_ = Clock::now();
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                lost = true;
            }
        } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            lost = true;
        }
        if (lost) {
            // The terminal went away (its window was closed): end as a hangup does.
            close();
            endAsHangup();
        }
    }
    if (decoder_.partial() && Clock::now() - lastInput_ >= std::chrono::milliseconds(options_.escapeWaitMs))
        decoder_.expire();
}

Key TerminalBackend::takeKey() {
    if (tooSmall()) {
        // Keys pressed while the screen cannot be seen are dropped.
        while (decoder_.hasKey()) decoder_.next();
        return {};
    }
    return decoder_.next();
}

Key TerminalBackend::pollKey(const Console& console) {
    if (!open_) return {};
    present(console);
    if (!decoder_.hasKey()) {
        // Blocks until a key or a signal comes; only a sequence half read has a time limit.
        int wait = options_.pollWaitMs;
        if (decoder_.partial()) {
            int rest = millisecondsUntil(lastInput_ + std::chrono::milliseconds(options_.escapeWaitMs));
            wait = wait < 0 ? rest : std::min(wait, rest);
        }
        readInput(wait);
    }
    return takeKey();
}

void TerminalBackend::discardWaitingKey() {
    if (!open_) return;
    if (!decoder_.hasKey()) readInput(0);
    decoder_.next();
}

Key TerminalBackend::keyDuringWork(const Console& console) {
    if (!open_) return {};
    present(console);
    if (!decoder_.hasKey()) readInput(0);
    return takeKey();
}

void TerminalBackend::pause(const Console& console, int seconds) {
    present(console);
    auto until = Clock::now() + std::chrono::seconds(std::max(0, seconds));
    for (int left = millisecondsUntil(until); left > 0; left = millisecondsUntil(until)) {
        readInput(left);
        present(console);
    }
}

PictureProtocol TerminalBackend::queryPictureSupport() {
    write("\x1b[c");
    std::string bytes;
    auto until = Clock::now() + std::chrono::milliseconds(options_.replyWaitMs);
    PictureProtocol result = PictureProtocol::HalfBlocks;
    for (;;) {
        std::size_t start = 0;
        std::size_t length = 0;
        if (findDeviceAttributes(bytes, start, length)) {
            if (deviceAttributesOfferSixel(std::string_view(bytes).substr(start, length)))
                result = PictureProtocol::Sixel;
            bytes.erase(start, length);
            break;
        }
        int left = millisecondsUntil(until);
        if (left <= 0) break;
        pollfd p{options_.input, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0 || !(p.revents & POLLIN)) continue;
        char buffer[256];
        ssize_t n = ::read(options_.input, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    // Keys typed while waiting keep their place; an answer that comes later still decodes as
    // a reply, which the decoder drops.
    if (!bytes.empty()) {
        decoder_.feed(bytes);
        lastInput_ = Clock::now();
    }
    return result;
}

}  // namespace qelt
