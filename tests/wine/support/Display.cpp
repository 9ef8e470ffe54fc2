/*
 * Reads and sets the primary display's size; a switch counts as done only when the call succeeds
 * and the metrics then show the requested size.
 */
#include "Display.h"

#include <windows.h>

DisplaySize CurrentDisplaySize() {
    return {.width = ::GetSystemMetrics(SM_CXSCREEN), .height = ::GetSystemMetrics(SM_CYSCREEN)};
}

bool SwitchDisplay(DisplaySize size) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = static_cast<DWORD>(size.width);
    mode.dmPelsHeight = static_cast<DWORD>(size.height);
    return ::ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL && CurrentDisplaySize() == size;
}
