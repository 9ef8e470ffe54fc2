#pragma once

#include "ScreenArea.h"

#include <string>
#include <string_view>

// The file form of a screen size: width CR LF height CR LF, each as plain decimal text.
std::string FormatScreenArea(ScreenArea area);

// Width from the first line, height from the second; the height is converted first, so when both lines are
// bad the failure quotes the second. Fewer than two lines raise EStringListError.
ScreenArea ParseScreenArea(std::string_view bytes);
