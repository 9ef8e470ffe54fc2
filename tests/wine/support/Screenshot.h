#pragma once

#include <string>

// When the environment variable SCREENSHOT_DIR names a directory, saves the whole screen there as
// `<name>.bmp` (24-bit) for the documentation; otherwise does nothing. Returns false only when saving failed.
bool SaveScreenshotIfRequested(const std::string& name);
