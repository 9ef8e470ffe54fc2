#pragma once

#include <windows.h>

// What a test asks of control_font_probe.dll, loaded into another process: the font that one of that process's
// controls draws its text with. The test writes `control` into that process's memory and runs the export
// kReadControlFontExport there on a thread of its own, with the request's address; the export fills in `font`
// and returns TRUE, or FALSE when it could not.
struct ControlFontRequest {
    HWND control;
    LOGFONTA font;
};

inline constexpr const char* kReadControlFontExport = "ReadControlFont";
