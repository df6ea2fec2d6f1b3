// What the environment says about the terminal: the wait after ESC, the picture protocol,
// the mouse and the colours, each from its variables (looked up through a function, so that
// tests give their own), and the terminal's answer about sixel graphics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics_output.h"

namespace qelt {

inline constexpr int DEFAULT_ESCAPE_WAIT_MS = 300;
inline constexpr int LONGEST_ESCAPE_WAIT_MS = 10000;

// The wait after ESC from the ESCDELAY variable (milliseconds, as curses programs read it):
// its value when it is a number (at most LONGEST_ESCAPE_WAIT_MS), else the default.
int escapeWaitFromEnvironment(const char* (*getenv)(const char*));

// The protocol that the environment fixes, or nullopt when the terminal must be asked:
// QELT_PICTURES=sixel|kitty|blocks forces one; inside tmux half blocks; kitty where the
// terminal names itself (TERM=xterm-kitty, TERM_PROGRAM=WezTerm or ghostty,
// KITTY_WINDOW_ID set). `getenv` looks up one variable (nullptr when unset).
std::optional<PictureProtocol> pictureProtocolFromEnvironment(const char* (*getenv)(const char*));

// True when a primary device attributes answer ("ESC [ ? 62 ; 4 ; 22 c") announces sixel
// graphics (parameter 4).
bool deviceAttributesOfferSixel(std::string_view reply);

// A warning for a QELT_PICTURES that names no protocol ("" when it is unset, empty or one of
// sixel, kitty and blocks): the value is then left aside and the terminal decides.
std::string picturesVariableWarning(const char* (*getenv)(const char*));

// Whether to ask for xterm's meta mode (Alt sends ESC, mode 1036): only of a terminal that
// says it is xterm (XTERM_VERSION, which xterm sets for its programs). Other terminals send
// ESC for Alt as they are, and some log every mode they do not know (kitty).
bool metaModeFromEnvironment(const char* (*getenv)(const char*));

// The mouse is taken unless QELT_MOUSE is "0".
bool mouseFromEnvironment(const char* (*getenv)(const char*));

// TrueColour when the terminal says it takes 24-bit colour (COLORTERM is "truecolor" or
// "24bit"), else Ansi16.
ColourMode colourModeFromEnvironment(const char* (*getenv)(const char*));

}  // namespace qelt
