#include "ChildProcess.h"

#include "Files.h"
#include "WindowInspection.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring DirectoryOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool Seen(const std::vector<WindowSnapshot>& windows, HWND window) {
    return std::ranges::any_of(windows, [window](const auto& w) { return w.window == window; });
}

// One child from its creation, suspended, to its end.
struct RunningChild {
    const ChildOptions* options = nullptr;
    PROCESS_INFORMATION process{};
    ChildResult result;
    ULONGLONG deadline = 0;
    bool closed = false; // its exit code taken and its handle closed

    [[nodiscard]] bool Waiting() const { return result.started && !result.exited && !closed; }
};

bool CreateSuspended(RunningChild& child) {
    const ChildOptions& options = *child.options;
    const std::wstring program = options.wideProgram.empty() ? Widen(options.program) : options.wideProgram;
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!options.arguments.empty()) commandLine += L" " + Widen(options.arguments);
    const std::wstring directory =
        options.workingDirectory.empty() ? DirectoryOf(program) : Widen(options.workingDirectory);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                            directory.c_str(), &startup, &child.process) != FALSE;
}

// Hands each window the child shows for the first time to its handler.
void HandleNewWindows(RunningChild& child) {
    for (HWND window : VisibleWindowsOf(child.process.dwProcessId)) {
        if (Seen(child.result.windows, window)) continue;
        // A sent message returns once the window's thread pumps messages again: its modal loop runs, the
        // controls exist and keys reach it. However long that takes, short of a hung program.
        ::WaitForInputIdle(child.process.hProcess, kWindowAnswerTimeout);
        AskWindow(window, WM_NULL);
        child.result.windows.push_back(Inspect(window, child.options->readFonts ? child.process.hProcess : nullptr));
        if (child.options->onWindow)
            child.options->onWindow(child.result.windows.back(), child.process.hProcess);
        else
            ::PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

// Ends a child still running at its deadline, then takes its exit code.
void Finish(RunningChild& child) {
    if (!child.result.started || child.closed) return;
    child.closed = true;
    if (!child.result.exited) {
        ::TerminateProcess(child.process.hProcess, 255);
        ::WaitForSingleObject(child.process.hProcess, 10000);
    }
    ::GetExitCodeProcess(child.process.hProcess, &child.result.exitCode);
    ::CloseHandle(child.process.hProcess);
}

} // namespace

ChildResult RunChild(const ChildOptions& options) {
    return RunChildrenTogether({options}).front();
}

std::vector<ChildResult> RunChildrenTogether(const std::vector<ChildOptions>& options) {
    std::vector<RunningChild> children(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        children[i].options = &options[i];
        children[i].result.started = CreateSuspended(children[i]);
    }
    // Every process exists before the first one runs a single instruction of its own.
    const ULONGLONG start = ::GetTickCount64();
    for (RunningChild& child : children) {
        if (!child.result.started) continue;
        child.deadline = start + child.options->timeoutMilliseconds;
        ::ResumeThread(child.process.hThread);
        ::CloseHandle(child.process.hThread);
    }

    for (;;) {
        std::vector<HANDLE> waiting;
        for (const RunningChild& child : children)
            if (child.Waiting()) waiting.push_back(child.process.hProcess);
        if (waiting.empty()) break;
        ::WaitForMultipleObjects(static_cast<DWORD>(waiting.size()), waiting.data(), FALSE, 50);
        for (RunningChild& child : children) {
            if (!child.Waiting()) continue;
            if (::WaitForSingleObject(child.process.hProcess, 0) == WAIT_OBJECT_0) {
                child.result.exited = true;
                continue;
            }
            if (::GetTickCount64() > child.deadline) {
                Finish(child);
                continue;
            }
            HandleNewWindows(child);
        }
    }

    std::vector<ChildResult> results;
    for (RunningChild& child : children) {
        Finish(child);
        results.push_back(std::move(child.result));
    }
    return results;
}
