// A program that is not DPI-aware (no SetProcessDPIAware, no manifest that says so), as most programs are: it
// writes the screen's size as GetSystemMetrics gives it to such a program, "<width> <height>", into the file
// its command line names, and ends with 0, or with 1 when the file could not be written. At a scale above
// 100 % the system gives it the size scaled down, where the tools, which are DPI-aware, see true pixels.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR commandLine, int /*show*/) {
    std::FILE* out = std::fopen(commandLine, "wb");
    if (out == nullptr) return 1;
    const int written = std::fprintf(out, "%d %d", ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    return std::fclose(out) == 0 && written > 0 ? 0 : 1;
}
