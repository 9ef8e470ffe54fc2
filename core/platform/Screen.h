#pragma once

#include "logic/ScreenArea.h"

// The primary display's size in pixels in its current mode, width read first; a size read while another program
// switches the display is read again (SteadyScreenSize).
ScreenArea PrimaryDisplaySize();
