#pragma once

#include "ScreenArea.h"

// Readings taken at most before the last one is used as it is.
inline constexpr int kMaxScreenSizeReadings = 8;

// The screen's size from `readOnce`, which asks for the width and then the height. Another program may switch
// the display between those two questions, and the pair would then mix two modes (the width of one, the
// height of the other), a size the display never had. So the size is read again until two readings in a row
// agree; after kMaxScreenSizeReadings readings the last one is taken.
template <typename ReadOnce> ScreenArea SteadyScreenSize(ReadOnce readOnce) {
    ScreenArea last = readOnce();
    for (int reading = 2; reading <= kMaxScreenSizeReadings; ++reading) {
        const ScreenArea next = readOnce();
        if (next == last) break;
        last = next;
    }
    return last;
}
