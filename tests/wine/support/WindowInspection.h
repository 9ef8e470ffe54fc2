#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// One control of such a window: a text label or a button.
struct ControlSnapshot {
    HWND window = nullptr;
    std::string text;
    RECT bounds{};                // in the client coordinates of the window it belongs to
    std::optional<LOGFONTA> font; // what it draws its text with, when the fonts were read
    std::string fontFailure;      // why the font could not be read, when it was asked for and could not
};

// What a test can see of another process's top-level window, taken while it is open.
struct WindowSnapshot {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::string className;
    std::string caption;
    std::vector<ControlSnapshot> labels; // text statics, in child order; icon and picture statics left out
    std::vector<ControlSnapshot> buttons;
    bool hasIcon = false; // an SS_ICON static that holds an icon
    RECT bounds{};
    RECT client{};              // the client area, in its own coordinates: from (0, 0)
    std::string messageBoxText; // a MessageBoxA's text: its STATIC with id 65535
};

// How long a window of another process may take to answer a message before the test counts it as hung. Only a
// hung program reaches it: a slow machine makes the answer late, never wrong.
inline constexpr UINT kWindowAnswerTimeout = 60000;

// Sends `message` to another process's window and waits for the answer; 0 when none came.
LRESULT AskWindow(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Visible top-level windows whose thread belongs to process `processId`.
std::vector<HWND> VisibleWindowsOf(DWORD processId);

// Everything above, the controls' fonts only when `fontsOf` is the process that owns the window (see
// ControlFontReader); null leaves them out.
WindowSnapshot Inspect(HWND window, HANDLE fontsOf = nullptr);

// The control's window text, read without sending it a message, so it works across processes.
std::string WindowText(HWND window);
