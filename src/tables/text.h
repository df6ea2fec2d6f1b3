// Text helpers shared by every screen and by the report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tables/hex.h"

namespace qelt {

// The column at which a text of `length` characters starts when centred on the screen:
// 40 - length / 2, halves rounded to the even neighbour.
int centreColumn(int length);
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);
std::string trim(std::string_view text);
std::string trimRight(std::string_view text);
// The text cut or filled with blanks to exactly `width` characters.
std::string padRight(std::string_view text, std::size_t width);

// The stand-in shown for a control code (0-31) of a label or description: such texts come
// from description files written elsewhere and may hold any byte.
inline constexpr char CONTROL_STAND_IN = '?';
// The text with every control code replaced by CONTROL_STAND_IN, appended to `out`.
void appendPrintable(std::string& out, std::string_view text);
std::string printable(std::string_view text);

}  // namespace qelt
