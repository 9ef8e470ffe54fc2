#include "Screen.h"

#include <windows.h>

ScreenArea PrimaryDisplaySize() {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    return {width, height};
}
