#pragma once

#include "logic/ScreenArea.h"

#include <string>

// Creates or replaces the file at `path` so that it holds `area` in the screen-area form. Raises
// EFCreateError when the file cannot be created and EWriteError when it is not written in full.
void WriteScreenArea(const std::wstring& path, ScreenArea area);

// Reads a screen area from the file at `path`, no further than its second line. Raises EFOpenError,
// EReadError, EStringListError or EConvertError. The file is closed before any line is converted.
ScreenArea ReadScreenArea(const std::wstring& path);
