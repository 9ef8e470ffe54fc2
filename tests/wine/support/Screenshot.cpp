#include "Screenshot.h"

#include "Files.h"
#include "Input.h"
#include "WindowInspection.h"

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <string>

namespace {

// The whole primary display, bottom-up, as the body of a .bmp file: headers, then the rows.
std::string ScreenBitmapFile() {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT);
    ::SelectObject(memory, previous);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const auto stride = static_cast<std::size_t>(((width * 3) + 3) & ~3);
    std::string rows(stride * static_cast<std::size_t>(height), '\0');
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), rows.data(), reinterpret_cast<BITMAPINFO*>(&info),
                DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42; // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = static_cast<DWORD>(header.bfOffBits + rows.size());
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) +
           std::string(reinterpret_cast<const char*>(&info), sizeof info) + rows;
}

} // namespace

bool SaveScreenshotIfRequested(const std::string& name, HWND window) {
    const char* directory = std::getenv("SCREENSHOT_DIR");
    if (directory == nullptr || *directory == '\0') return true;
    // Wine's virtual desktop on an X server without a window manager never has the X focus, so it paints every
    // caption as inactive, the foreground window's too: the window is told that it is active.
    BringToForeground(window);
    AskWindow(window, WM_NCACTIVATE, TRUE);
    // Windows paints the window after it becomes ready for input; give it that moment.
    ::Sleep(500);
    std::string path = directory;
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    try {
        WriteFileBytes(path + name + ".bmp", ScreenBitmapFile());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
