#pragma once

#include <windows.h>

#include <string>

// When the environment variable SCREENSHOT_DIR names a directory, saves the whole screen there as
// `<name>.bmp` (24-bit) for the documentation, with `window` brought to the front and its caption painted
// active, as a user who has just clicked it sees it; otherwise does nothing. Returns false only when saving
// failed.
bool SaveScreenshotIfRequested(const std::string& name, HWND window);
