#pragma once

#include <ostream>

struct DisplaySize {
    int width;
    int height;

    friend bool operator==(const DisplaySize&, const DisplaySize&) = default;
    friend std::ostream& operator<<(std::ostream& out, const DisplaySize& size) {
        return out << size.width << " x " << size.height;
    }
};

// The size every display test starts from and the program leaves behind: the virtual desktop's own. Smaller
// sizes left at exit can hang Wine's desktop.
inline constexpr DisplaySize kStartDisplaySize{1024, 768};

// The primary display's size as GetSystemMetrics reports it in this process.
DisplaySize CurrentDisplaySize();

// Switches the display with ChangeDisplaySettingsA (width and height only, flags 0); true when it took effect.
bool SwitchDisplay(DisplaySize size);
