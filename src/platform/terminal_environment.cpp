/*
 * Turns environment variables and the terminal's device attributes reply into settings for the
 * terminal backend. Variables are read through the lookup passed in, and nothing is kept between
 * calls. When pictureProtocolFromEnvironment returns nullopt, TerminalBackend::pictureProtocol
 * queries the terminal, and deviceAttributesOfferSixel then judges the answer found.
 */
#include "platform/terminal_environment.h"

#include <algorithm>

namespace qelt {

std::optional<PictureProtocol> pictureProtocolFromEnvironment(const char* (*getenv)(const char*)) {
    auto value = [&](const char* name) -> std::string_view {
        const char* v = getenv(name);
        return v ? std::string_view(v) : std::string_view();
    };
    // Comes first so that a forced protocol wins even inside tmux; an unknown value falls through
    // to the checks below.
    std::string_view forced = value("QELT_PICTURES");
    if (forced == "sixel") return PictureProtocol::Sixel;
    if (forced == "kitty") return PictureProtocol::Kitty;
    if (forced == "blocks") return PictureProtocol::HalfBlocks;
    // tmux passes neither protocol on reliably.
    if (!value("TMUX").empty()) return PictureProtocol::HalfBlocks;
    std::string_view program = value("TERM_PROGRAM");
    if (value("TERM") == "xterm-kitty" || program == "WezTerm" || program == "ghostty" ||
        !value("KITTY_WINDOW_ID").empty())
        return PictureProtocol::Kitty;
    return std::nullopt;
}

bool deviceAttributesOfferSixel(std::string_view reply) {
    std::size_t q = reply.find('?');
    if (q != std::string_view::npos) reply.remove_prefix(q + 1);
    int value = -1;
    for (char c : reply) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // The cap keeps the next step, at most 100000 * 10 + 9, within int however many digits
            // come.
            if (value > 100000) value = 100000;
            continue;
        }
        // Tested before the break, so a 4 closed by the final c counts too: in ?62;4;22c the 62 is
        // passed over and the 4 matches at its semicolon.
        if (value == 4) return true;
        value = -1;
        if (c != ';') break;
    }
    return value == 4;
}

int escapeWaitFromEnvironment(const char* (*getenv)(const char*)) {
    const char* v = getenv("ESCDELAY");
    std::string_view value = v ? std::string_view(v) : std::string_view();
    // Nine digits, at most 999999999, fit in an int; a longer run of digits gives the longest wait
    // without being converted.
    if (value.empty() || value.size() > 9) {
        if (value.size() > 9 && value.find_first_not_of("0123456789") == std::string_view::npos)
            return LONGEST_ESCAPE_WAIT_MS;
        return DEFAULT_ESCAPE_WAIT_MS;
    }
    int ms = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return DEFAULT_ESCAPE_WAIT_MS;
        ms = ms * 10 + (c - '0');
    }
    return std::min(ms, LONGEST_ESCAPE_WAIT_MS);
}

std::string picturesVariableWarning(const char* (*getenv)(const char*)) {
    const char* v = getenv("QELT_PICTURES");
    const std::string_view value = v ? std::string_view(v) : std::string_view();
    if (value.empty() || value == "sixel" || value == "kitty" || value == "blocks") return "";
    return "QELT_PICTURES=" + std::string(value) + " is not sixel, kitty or blocks; the terminal decides";
}

bool metaModeFromEnvironment(const char* (*getenv)(const char*)) {
    const char* version = getenv("XTERM_VERSION");
    const char* kitty = getenv("KITTY_WINDOW_ID");
    const char* term = getenv("TERM");
    // XTERM_VERSION can be inherited by a kitty started from an xterm, so kitty's own variables
    // overrule it.
    return version && *version && !(kitty && *kitty) && !(term && std::string_view(term) == "xterm-kitty");
}

bool mouseFromEnvironment(const char* (*getenv)(const char*)) {
    const char* v = getenv("QELT_MOUSE");
    return !(v && std::string_view(v) == "0");
}

ColourMode colourModeFromEnvironment(const char* (*getenv)(const char*)) {
    const char* v = getenv("COLORTERM");
    std::string_view value = v ? std::string_view(v) : std::string_view();
    return value == "truecolor" || value == "24bit" ? ColourMode::TrueColour : ColourMode::Ansi16;
}

}  // namespace qelt
