#pragma once

#include "win32/UniqueHandle.h"

#include <string>

// The application object: it holds the title in the text of a hidden window that lives as long as the run.
// The title starts as the executable's name and is replaced by the tool's own at the end of the run.
class Application {
public:
    Application();

    // The title as it stands now, read back from the hidden window.
    [[nodiscard]] std::string Title() const;
    void SetTitle(const std::string& title);
    [[nodiscard]] HWND Window() const noexcept { return m_window.Get(); }

    // The message loop runs only while a main window exists; the tools never create one, so it returns at
    // once.
    void Run() const noexcept {}

private:
    UniqueWindow m_window;
};

// The executable's name as a title: resapply.exe gives resapply, ResApply.EXE gives Resapply.
std::string DefaultTitle();
