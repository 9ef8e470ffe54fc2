#pragma once

#include "ScreenArea.h"

// The primary display's size in pixels in its current mode, width read first.
ScreenArea PrimaryDisplaySize();
