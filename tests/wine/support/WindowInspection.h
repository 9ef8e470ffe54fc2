#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What a test can see of another process's top-level window, taken while it is open.
struct WindowSnapshot {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::string className;
    std::string caption;
    std::vector<std::string> staticTexts; // text labels, in child order; icon and picture statics left out
    std::vector<std::string> buttonTexts;
    bool hasIcon = false; // an SS_ICON static that holds an icon
    RECT bounds{};
    std::string messageBoxText; // a MessageBoxA's text: its STATIC with id 65535
};

// Visible top-level windows whose thread belongs to process `processId`.
std::vector<HWND> VisibleWindowsOf(DWORD processId);

WindowSnapshot Inspect(HWND window);

// The control's window text, read without sending it a message, so it works across processes.
std::string WindowText(HWND window);
