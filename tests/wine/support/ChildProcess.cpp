#include "ChildProcess.h"

#include <algorithm>

namespace {

std::string DirectoryOf(const std::string& path) {
    return path.substr(0, path.find_last_of('\\') + 1);
}

bool Seen(const std::vector<WindowSnapshot>& windows, HWND window) {
    return std::any_of(windows.begin(), windows.end(), [window](const auto& w) { return w.window == window; });
}

} // namespace

ChildResult RunChild(const ChildOptions& options) {
    ChildResult result;
    std::string commandLine = "\"" + options.program + "\"";
    if (!options.arguments.empty()) commandLine += " " + options.arguments;
    const std::string directory =
        options.workingDirectory.empty() ? DirectoryOf(options.program) : options.workingDirectory;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(options.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          directory.c_str(), &startup, &process))
        return result;
    result.started = true;
    ::CloseHandle(process.hThread);

    const ULONGLONG deadline = ::GetTickCount64() + options.timeoutMilliseconds;
    for (;;) {
        if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
            result.exited = true;
            break;
        }
        if (::GetTickCount64() > deadline) break;
        for (HWND window : VisibleWindowsOf(process.dwProcessId)) {
            if (Seen(result.windows, window)) continue;
            // A sent message returns once the window's thread pumps messages again: its modal loop runs, the
            // controls exist and keys reach it.
            ::WaitForInputIdle(process.hProcess, 5000);
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
            result.windows.push_back(Inspect(window));
            if (options.onWindow)
                options.onWindow(result.windows.back(), process.hProcess);
            else
                ::PostMessageA(window, WM_CLOSE, 0, 0);
        }
    }
    if (!result.exited) {
        ::TerminateProcess(process.hProcess, 255);
        ::WaitForSingleObject(process.hProcess, 10000);
    }
    ::GetExitCodeProcess(process.hProcess, &result.exitCode);
    ::CloseHandle(process.hProcess);
    return result;
}
