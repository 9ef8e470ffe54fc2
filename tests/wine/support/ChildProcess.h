#pragma once

#include "WindowInspection.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Called once for each visible top-level window the child shows, after the child has become idle with it
// open; it is expected to close the window somehow.
using WindowHandler = std::function<void(const WindowSnapshot& window, HANDLE process)>;

struct ChildOptions {
    std::string program;
    std::wstring wideProgram;     // in place of `program`: a path the ANSI code page cannot spell
    std::string arguments;        // appended after the quoted program path
    std::string workingDirectory; // empty: the program's own directory
    DWORD timeoutMilliseconds = 60000;
    WindowHandler onWindow; // empty: windows are asked to close (WM_CLOSE)
    bool readFonts = false; // each label's and button's font into the window's snapshot (ControlSnapshot::font)
};

// Stands for the exit code of a program that never started, so that no check of "exit code 0" passes then.
inline constexpr DWORD kNoExitCode = 0xFFFFFFFF;

struct ChildResult {
    bool started = false;
    bool exited = false; // false: it was still running at the timeout and has been ended
    DWORD exitCode = kNoExitCode;
    std::vector<WindowSnapshot> windows; // every window it showed, in order of appearance
};

// Starts the program and waits for it to end, handing each window it shows to `onWindow`.
ChildResult RunChild(const ChildOptions& options);

// Creates every program suspended, lets them all go at once and waits for all of them, each handled as
// RunChild handles one. The results come in the order of `options`.
std::vector<ChildResult> RunChildrenTogether(const std::vector<ChildOptions>& options);
