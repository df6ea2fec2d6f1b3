// The main screen: frame, help panel, file name and the 21 data rows of a page.
#pragma once

#include <cstdint>

#include "screens/app_state.h"

namespace qelt {

void drawMainFrame(AppState& app);
void renderPage(AppState& app);
// The address shown on a data row, read back from columns 2-5 (blanks count 0).
std::int32_t rowAddress(const Console& console, int row);
// The two characters at (row, column) and (row, column + 1) as one hex number.
int rowByteValue(const Console& console, int row, int column);
// True when columns 2-5 of the row are not blank.
bool rowShowsAddress(const Console& console, int row);
// The mode prompt of key V; sets viewMode.
void chooseViewMode(AppState& app);

}  // namespace qelt
