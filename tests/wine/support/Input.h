#pragma once

#include <windows.h>

// Makes `window` the foreground window; false when it never became so.
bool BringToForeground(HWND window);

// Makes `window` the foreground window and presses and releases one key there, as a user would.
bool PressKey(HWND window, WORD virtualKey);

// Clicks the left mouse button on the window's close box, found by asking the window where it is.
bool ClickCloseBox(HWND window);

// Clicks the left mouse button in the middle of `control`, another process's button for example, once the
// pointer is over it; false when it never got there (a button of no height, say).
bool ClickCentreOf(HWND control);

// Presses a MessageBoxA's OK button (id 1) without needing the foreground.
void PressOk(HWND messageBox);
