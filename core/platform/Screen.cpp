/*
 * Gives SteadyScreenSize a reader that asks the system anew at each call, so a repeated reading
 * can see a changed mode.
 */
#include "Screen.h"

#include "logic/ScreenArea.h"
#include "logic/SteadyScreenSize.h"

#include <windows.h>

ScreenArea PrimaryDisplaySize() {
    return SteadyScreenSize([] {
        const int width = ::GetSystemMetrics(SM_CXSCREEN);
        const int height = ::GetSystemMetrics(SM_CYSCREEN);
        return ScreenArea{.width = width, .height = height};
    });
}
